// View fitting: owns the view transform (scale, model offsets, pan, angles) and fits the loaded
// object's bounding box to the drawing area given by XMaxB2, YMaxB2. Leans on the bounds of the
// page store, the view settings and the projection's depth factor.
#include "render/zoom.h"

#include <algorithm>
#include <cmath>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "render/projektion.h"

double Zoom = 1.0, ZoomOld = 1.0, ZoomReal = 1.0;
Integer ZoomStep = 0;
Longint ZOffsetX = 0, ZOffsetY = 0, ZOffsetZ = 0;
Longint ZOffsetX2 = 0, ZOffsetY2 = 0;
Longint ZOffsetX3 = 0, ZOffsetY3 = 0;
Integer WinkelX = 0, WinkelY = 0, WinkelZ = 0;
Integer XMaxB2Old = 0, YMaxB2Old = 0;

// An object without points never set its bounds (min above max): it is fitted as a single
// point at the origin.
static void Achse(Longint mn, Longint mx, int64_t& lo, int64_t& hi) {
  if (mn > mx) mn = mx = 0;
  lo = mn;
  hi = mx;
}

static Longint HalbeNeg(double v) { return Longint(-std::trunc(v / 2)); }

void ZoomFakt() {
  int64_t x0, x1, y0, y1, z0, z1;
  Achse(Xmin, Xmax, x0, x1);
  Achse(Ymin, Ymax, y0, y1);
  Achse(Zmin, Zmax, z0, z1);
  const double sX = double(x1 - x0), sY = double(y1 - y0), sZ = double(z1 - z0);
  const double h = XMaxB2, v = YMaxB2, k = D3Faktor;

  double a, b, c, d;
  if (D3on) {
    if (Ansicht == Vorne) {
      a = h / (sX + k * sY + 1);
      b = v / (sZ + k * sY + 1);
    } else {
      a = h / (sX + k * sZ + 1);
      b = v / (sZ + k * sX + 1);
    }
    c = v / (sY + k * sZ + 1);
    d = h / (sY + k * sX + 1);
  } else {
    a = h / (sX + 1);
    b = v / (sZ + 1);
    c = v / (sY + 1);
    d = h / (sY + 1);
  }

  switch (Ansicht) {
    case Vorne: Zoom = b <= a ? b : a; break;
    case Oben: Zoom = c <= a ? c : a; break;
    case Rechts: Zoom = b <= d ? b : d; break;
    case Keine: break;
  }
  // The margin applies to Keine too, so each such fit scales Zoom once more.
  Zoom = Zoom * (Rotation ? 1.2 : 1.8);

  if (D3on) {
    switch (Ansicht) {
      case Vorne:
        ZOffsetX = HalbeNeg(double(x1 + x0) + k * sY);
        ZOffsetZ = HalbeNeg(double(z1 + z0) - k * sY);
        break;
      case Oben:
        ZOffsetX = HalbeNeg(double(x1 + x0) + k * sZ);
        ZOffsetY = HalbeNeg(double(y1 + y0) - k * sZ);
        break;
      case Rechts:
        ZOffsetY = HalbeNeg(double(y1 + y0) + k * sX);
        ZOffsetZ = HalbeNeg(double(z1 + z0) - k * sX);
        break;
      case Keine: break;
    }
  } else {
    ZOffsetX = Longint(-((x1 + x0) / 2));
    ZOffsetY = Longint(-((y1 + y0) / 2));
    ZOffsetZ = Longint(-((z1 + z0) / 2));
  }
  ZoomOld = Zoom;
}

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
