// The view transform's variables, the RAW scale-down factor and the reset of angles and pan.
// Owns View (Zoom, ZoomOld, ZoomReal, ZoomStep, the offsets and the angles); leans on the object's bounds.
#include "model/viewtransform.h"

#include <algorithm>

#include "model/objekt.h"

ViewState View;

void ZoomRealFaktor(Longint Grenze) {
  auto betrag = [](Longint v) { return v < 0 ? -int64_t(v) : int64_t(v); };
  int64_t m = std::max({betrag(Xmin), betrag(Ymin), betrag(Zmin), int64_t(Xmax), int64_t(Ymax), int64_t(Zmax)});
  ZoomReal = m > Grenze ? double(m) / Grenze : 1.0;
}

void WinkelNull() {
  WinkelX = WinkelY = WinkelZ = 0;
  ZOffsetX2 = ZOffsetY2 = 0;
  Zoom = ZoomOld;
  ZoomStep = 0;
}
