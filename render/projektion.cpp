// Rotation and the three projections (front, top, right), each plain, pseudo-3D or rotated.
// Owns the sines and cosines, the screen points DEckPunkte / DEckPunkteL and Koordinaten.
// Leans on the view transform (viewer/zoom.h), the run flags and the object's bounds.
#include "render/projektion.h"

#include <cmath>
#include "app/settings.h"
#include "model/objekt.h"
#include "viewer/zoom.h"

double CosX, CosY, CosZ, SinX, SinY, SinZ;
PointType DEckPunkte[3];
Longint DEckPunkteL[3][2];
KoordiProc Koordinaten = KoordinatenVorne;

namespace {

// Screen points are kept within the 32 bits LineL takes; only a view zoomed tens of thousands
// of screens wide comes near the bound.
constexpr int64_t Weit = 2147483647;

inline int64_t Begrenzt(int64_t v) { return v < -Weit ? -Weit : (v > Weit ? Weit : v); }

// trunc toward zero, kept in range (an unfitted object may bring infinities or NaN here).
inline int64_t TruncL(double v) {
  if (!(v > -double(Weit))) return v != v ? 0 : -Weit;
  if (v > double(Weit)) return Weit;
  return int64_t(v);
}

// Narrowing to a 16-bit field. The DOS program kept the low 16 bits, which folds a point zoomed
// off the screen back onto it; we clamp, so a far point stays far.
inline Integer Eng(int64_t v) { return Integer(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

struct Rot { int64_t x, y, z; };

// The rotation of RotPunkt, with the results still wide.
inline Rot Drehe(const PunktRec& Q) {
  const double x = double(int64_t(Q.X) + ZOffsetX) * Zoom;
  const double y = double(int64_t(Q.Y) + ZOffsetY) * Zoom;
  const double z = double(int64_t(Q.Z) + ZOffsetZ) * Zoom;
  const double y1 = y * CosX - z * SinX;
  const double z1 = y * SinX + z * CosX;
  // The minus on the z term turns about Y against the right-handed sense, as the system always did.
  const double x2 = x * CosY - z1 * SinY;
  const double z2 = x * SinY + z1 * CosY;
  const double x3 = x2 * CosZ - y1 * SinZ;
  const double y3 = x2 * SinZ + y1 * CosZ;
  return {TruncL(x3), TruncL(y3), TruncL(z2)};
}

inline void Setze(int i, int64_t sx, int64_t sy) {
  sx = Begrenzt(sx + ZOffsetX3);
  sy = Begrenzt(sy + ZOffsetY3);
  DEckPunkteL[i][0] = Longint(sx);
  DEckPunkteL[i][1] = Longint(sy);
  DEckPunkte[i].X = Eng(sx);
  DEckPunkte[i].Y = Eng(sy);
}

// One view: H and V pick the object axes that go to screen x and y, T the depth axis of the
// pseudo-3D view; RH and RV pick the rotated axes.
enum Achse { AX, AY, AZ };

inline int64_t Wert(const PunktRec& P, Achse a) { return a == AX ? P.X : (a == AY ? P.Y : P.Z); }
inline int64_t Off(Achse a) { return a == AX ? ZOffsetX : (a == AY ? ZOffsetY : ZOffsetZ); }
inline int64_t Min(Achse a) { return a == AX ? Xmin : (a == AY ? Ymin : Zmin); }
inline int64_t RWert(const Rot& r, Achse a) { return a == AX ? r.x : (a == AY ? r.y : r.z); }

template <Achse H, Achse V, Achse T>
inline void Projiziere(PunktRec& P, int i) {
  if (D3on) {
    const double d = double(Wert(P, T) - Min(T)) * D3Faktor;
    Setze(i, TruncL((double(Wert(P, H) + Off(H)) + d) * Zoom),
          TruncL((double(Wert(P, V) + Off(V)) - d) * Zoom));
  } else if (Rotation) {
    const Rot r = Drehe(P);
    P.X = Eng(r.x);
    P.Y = Eng(r.y);
    P.Z = Eng(r.z);
    // The screen takes the wide values: the 16-bit fields would pile far points onto an edge.
    Setze(i, RWert(r, H), RWert(r, V));
  } else {
    Setze(i, TruncL(double(Wert(P, H) + Off(H)) * Zoom), TruncL(double(Wert(P, V) + Off(V)) * Zoom));
  }
}

template <Achse H, Achse V, Achse T>
inline void Dreieck() {
  Projiziere<H, V, T>(PRec1, 0);
  Projiziere<H, V, T>(PRec2, 1);
  Projiziere<H, V, T>(PRec3, 2);
}

}  // namespace

void WinkelNeu() {
  CosX = std::cos(WinkelX * Pi2Grad);
  CosY = std::cos(WinkelY * Pi2Grad);
  CosZ = std::cos(WinkelZ * Pi2Grad);
  SinX = std::sin(WinkelX * Pi2Grad);
  SinY = std::sin(WinkelY * Pi2Grad);
  SinZ = std::sin(WinkelZ * Pi2Grad);
}

void RotPunkt(PunktRec& Ziel, const PunktRec& Quelle) {
  const Rot r = Drehe(Quelle);
  Ziel.X = Eng(r.x);
  Ziel.Y = Eng(r.y);
  Ziel.Z = Eng(r.z);
}

void KoordinatenVorne() { Dreieck<AX, AZ, AY>(); }
void KoordinatenOben() { Dreieck<AX, AY, AZ>(); }
void KoordinatenRechts() { Dreieck<AY, AZ, AX>(); }
