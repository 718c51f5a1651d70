// The view transform: scale, model offsets, pan, screen origin and angles that the projection
// applies to every point. Readers reset it (WinkelNull) and scale RAW coordinates down to 16 bits
// (ZoomRealFaktor); view fitting (render/zoom.h) sets it. Leans on the bounds of the page store.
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

void ZoomRealFaktor(Longint Grenze);
void WinkelNull();
