// Graphics start-up: the screen metrics, the palettes and the colour-role table ColorMap.
#pragma once
#include "state/types.h"

struct RGBRec {   // 6-bit intensities 0..63
  Byte RedVal, GreenVal, BlueVal;
  bool operator==(const RGBRec&) const = default;
};
constexpr RGBRec SW = {0, 0, 0};
constexpr RGBRec Weis = {63, 63, 63};

// The screen's metrics and palettes in one structure, so that a picture borrowing the screen
// saves and restores them whole.
struct ScreenState {
  Integer XMaxB = 0, YMaxB = 0, XMaxB2 = 0, YMaxB2 = 0, DirYMaxB = 0, DirYMaxB2 = 0;
  Integer GraphDriver = 0, GraphMode = 0;
  RGBRec EGAColors[16] = {
      {0, 0, 0},   {0, 0, 63},   {9, 63, 9},   {0, 63, 63}, {63, 5, 5},  {44, 0, 63},
      {28, 18, 0}, {49, 49, 49}, {13, 13, 13}, {0, 0, 28},  {0, 28, 0},  {0, 28, 28},
      {28, 0, 0},  {28, 0, 28},  {63, 63, 9},  {63, 63, 63},
  };
  RGBRec PalBuf[256] = {};
  bool operator==(const ScreenState&) const = default;
};
extern ScreenState Bildschirm;
inline Integer& XMaxB = Bildschirm.XMaxB;
inline Integer& YMaxB = Bildschirm.YMaxB;
inline Integer& XMaxB2 = Bildschirm.XMaxB2;
inline Integer& YMaxB2 = Bildschirm.YMaxB2;
inline Integer& DirYMaxB = Bildschirm.DirYMaxB;
inline Integer& DirYMaxB2 = Bildschirm.DirYMaxB2;
inline Integer& GraphDriver = Bildschirm.GraphDriver;
inline Integer& GraphMode = Bildschirm.GraphMode;
inline RGBRec (&EGAColors)[16] = Bildschirm.EGAColors;
inline RGBRec (&PalBuf)[256] = Bildschirm.PalBuf;

// ColorMap[row][entry]: rows 1 colour and 2 mono (row 0 unused); entries 0..7 object colours,
// 8 erase colour, 9 text colour.
extern const Word ColorMap[3][10];

extern Integer (*AutoDetect)();
Integer DetectVGA();
void SetVGAPalette();
void SetWeiss_SW();
void SetSW_Weiss();
// Starts graphics in the mode of Vid/EGAVGA or ends the program with the start-up failure text.
void VGAInit();
