// Graphics start-up: registers the linked font and driver, starts the chosen mode, loads the
// palette in the 256-colour modes, measures the screen and sets the text style.
#include "render/vgainit.h"

#include <cstdio>
#include <cstring>

#include "state/settings.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/process.h"
#include "render/graph.h"

ScreenState Bildschirm;

const Word ColorMap[3][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {4, 2, 1, 14, 15, 5, 7, 8, 0, 15},
    {15, 15, 15, 15, 15, 15, 15, 15, 0, 15},
};

Integer (*AutoDetect)() = nullptr;

// The SVGA driver's detection does not test the hardware: it starts the mode the user chose.
Integer DetectVGA() { return Integer(Vid + 1); }

void SetVGAPalette() {
  std::memset(PalBuf, 0, sizeof PalBuf);
  std::memcpy(PalBuf, EGAColors, sizeof EGAColors);
  SetColorRegisters(&PalBuf[0].RedVal, 0, 256);
}

void SetWeiss_SW() {
  EGAColors[15] = Weis;
  EGAColors[0] = SW;
}

void SetSW_Weiss() {
  EGAColors[0] = Weis;
  EGAColors[15] = SW;
}

// The system's text on the console; why no window opened, if that was it, on standard error.
[[noreturn]] static void StartFailed(const std::string& msg) {
  ConWriteLn(msg);
  if (!DisplayFailure().empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "zox: %s\n", DisplayFailure().c_str());
  }
  ZoxExit(1);
}

void VGAInit() {
  if (RegisterBGIfont(SmallFontProc) < 0)
    StartFailed("Error registering font: " + GraphErrorMsg(GraphResult()));
  if (EGAVGA) {
    if (RegisterBGIdriver(EgaVgaDriverProc) < 0) StartFailed(GraphErrorMsg(GraphResult()) + "  kein VGA erkannt");
    GraphDriver = 0;
    InitGraph(GraphDriver, GraphMode, "");
    Integer r = GraphResult();
    if (r != grOk) StartFailed(GraphErrorMsg(r) + "  kein VGA erkannt");
  } else {
    AutoDetect = DetectVGA;
    GraphDriver = InstallUserDriver("SVGA256", AutoDetect);
    if (RegisterBGIdriver(SVGA256) < 0) StartFailed("Error registering driver: " + GraphErrorMsg(GraphResult()));
    GraphDriver = 0;
    InitGraph(GraphDriver, GraphMode, "");
    Integer r = GraphResult();
    if (r != grOk) StartFailed(GraphErrorMsg(r) + "  kein SVGA erkannt");
    SetColor(7);
    if (ColorInvert) SetSW_Weiss();
    else SetWeiss_SW();
    SetVGAPalette();
  }
  XMaxB = GetMaxX();
  YMaxB = GetMaxY();
  XMaxB2 = XMaxB / 2;
  YMaxB2 = YMaxB / 2;
  SetTextStyle(SmallFont, HorizDir, 4);
  if (XMaxB > 640) SetTextStyle(SmallFont, HorizDir, 5);
  if (XMaxB > 800) SetTextStyle(SmallFont, HorizDir, 6);
  ClearDevice();
}
