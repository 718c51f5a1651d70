// View fitting: the view transform that the projection applies to every point, and the fit of
// an object's bounding box to the drawing area.
#pragma once
#include "state/types.h"

extern double Zoom, ZoomOld, ZoomReal;
extern Integer ZoomStep;                 // -5..10
extern Longint ZOffsetX, ZOffsetY, ZOffsetZ;
extern Longint ZOffsetX2, ZOffsetY2;     // pan, pixels
extern Longint ZOffsetX3, ZOffsetY3;     // screen origin of the drawing in progress
extern Integer WinkelX, WinkelY, WinkelZ;
extern Integer XMaxB2Old, YMaxB2Old;
constexpr Integer WinkelXStep = 10, WinkelYStep = 10, WinkelZStep = 10;

void ZoomFakt();
void ZoomRealFaktor(Longint Grenze);
void WinkelNull();
