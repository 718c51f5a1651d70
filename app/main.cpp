// The main program: banner, help, the extended-memory check, options, working memory, the
// directory scan, graphics, then the single view or the browser, and the orderly end.
#include <string>

#include "state/settings.h"
#include "render/vgainit.h"
#include "browser/dirprint.h"
#include "model/dirtable.h"
#include "input/getkeyg.h"
#include "model/objekt.h"
#include "model/xms.h"
#include "platform/console.h"
#include "platform/dosfiles.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/sdlwindow.h"
#include "render/graph.h"
#include "viewer/einzel.h"

int main(int argc, char** argv) {
  // The two words a Linux user types first; a file of that name is still ./--help.
  const std::string first = argc > 1 ? argv[1] : "";
  if (first == "--version") {
    ConWriteLn("zox " ZOX_VERSION);
    ZoxExit(0);
  }
  for (int i = 1; i < argc; ++i) Params.emplace_back(argv[i]);
  ZoxInstallSignals();
  DisplaySetBackend(SdlWindowBackend());
  KbdInit();

  if (first != "--help") ConClrScr();
  ConWriteLn("          ZOX   V 2.1          Veltrano");
  ConWriteLn("           3D Objektfile Betrachter / Konverter");
  ConWriteLn("          Highlight f\x81r Windows und RAW -Objekte");
  ConWriteLn();
  if (first == "--help") {
    HilfeText();
    ZoxExit(0);
  }
  if (Params.empty()) {
    Hilfe();
    ZoxExit(0);
  }
  if (!XmsInstalled()) {
    ConWriteLn("Kein XMS vorhanden !");
    ZoxExit(1);
  }
  SetDefaults();
  ParseOptions();

  AllocFrames();
  AllocDirTable();

  std::string ext;
  SplitParameter(Params[0], OBTPath, OBTName, ext);
  // The extension is kept whole: a cut one could pick another type of file than the one named.
  Ext = UpCaseStr(ext);
  OBTTyp = Ext == ".OBT" ? OBT : Ext == ".RAW" ? RAW : Alle;

  if (!ReadOBTNamen(OBTPath + OBTName)) {
    ConWriteLn(" Datei(n) nicht gefunden ");
    FreeFrames();
    FreeDirTable();
    ZoxExit(1);
  }

  // The table keeps the first matches up to its capacity; the rest is named before graphics hides
  // the console.
  if (DirAusgelassen > 0)
    ConWriteLn(" Nur die ersten " + std::to_string(MaxNameDirArr) + " Objekte in der Liste, " +
               std::to_string(DirAusgelassen) + " ausgelassen ");

  VGAInit();

  if (MaxDirNamen == 1 || EinzelOBTMode) {
    DirPos = 1;
    FastRead = false;
    DirMode = false;
    ViewRow();
  } else {
    DirMode = true;
    DirPrint();
  }

  FreeFrames();
  FreeDirTable();
  CloseGraph();
  ZoxExit(0);
}
