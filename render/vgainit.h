// Graphics start-up: the screen metrics, the palettes and the colour-role table ColorMap.
#pragma once
#include "state/types.h"

extern Integer XMaxB, YMaxB, XMaxB2, YMaxB2, DirYMaxB, DirYMaxB2;
extern Integer GraphDriver, GraphMode;

struct RGBRec { Byte RedVal, GreenVal, BlueVal; };   // 6-bit intensities 0..63
constexpr RGBRec SW = {0, 0, 0};
constexpr RGBRec Weis = {63, 63, 63};
extern RGBRec EGAColors[16];
extern RGBRec PalBuf[256];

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
