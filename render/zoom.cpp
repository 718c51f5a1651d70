// View fitting: fits the loaded object's bounding box to the drawing area given by XMaxB2, YMaxB2
// by setting the view transform (model/viewtransform.h). Leans on the bounds of the page store,
// the view settings and the projection's depth factor.
#include "render/zoom.h"

#include <algorithm>
#include <cmath>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "render/projektion.h"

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
