// The view transform: scale, model offsets, pan, screen origin and angles that the projection
// applies to every point. Readers reset it (WinkelNull) and scale RAW coordinates down to 16 bits
// (ZoomRealFaktor); view fitting (render/zoom.h) sets it. Leans on the bounds of the page store.
#pragma once
#include "state/types.h"

// One structure, so that whoever borrows the view (a picture) saves and restores it whole.
struct ViewState {
  double Zoom = 1.0, ZoomOld = 1.0, ZoomReal = 1.0;
  Integer ZoomStep = 0;                  // -5..10
  Longint ZOffsetX = 0, ZOffsetY = 0, ZOffsetZ = 0;
  Longint ZOffsetX2 = 0, ZOffsetY2 = 0;  // pan, pixels
  Longint ZOffsetX3 = 0, ZOffsetY3 = 0;  // screen origin of the drawing in progress
  Integer WinkelX = 0, WinkelY = 0, WinkelZ = 0;
  Integer XMaxB2Old = 0, YMaxB2Old = 0;
  bool operator==(const ViewState&) const = default;
};
extern ViewState View;
// The names the program uses, bound at compile time: the same code as plain variables.
inline double& Zoom = View.Zoom;
inline double& ZoomOld = View.ZoomOld;
inline double& ZoomReal = View.ZoomReal;
inline Integer& ZoomStep = View.ZoomStep;
inline Longint& ZOffsetX = View.ZOffsetX;
inline Longint& ZOffsetY = View.ZOffsetY;
inline Longint& ZOffsetZ = View.ZOffsetZ;
inline Longint& ZOffsetX2 = View.ZOffsetX2;
inline Longint& ZOffsetY2 = View.ZOffsetY2;
inline Longint& ZOffsetX3 = View.ZOffsetX3;
inline Longint& ZOffsetY3 = View.ZOffsetY3;
inline Integer& WinkelX = View.WinkelX;
inline Integer& WinkelY = View.WinkelY;
inline Integer& WinkelZ = View.WinkelZ;
inline Integer& XMaxB2Old = View.XMaxB2Old;
inline Integer& YMaxB2Old = View.YMaxB2Old;
constexpr Integer WinkelXStep = 10, WinkelYStep = 10, WinkelZStep = 10;

void ZoomRealFaktor(Longint Grenze);
void WinkelNull();
