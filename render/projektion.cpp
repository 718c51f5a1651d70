// Rotation and the three projections (front, top, right), each plain, pseudo-3D or rotated.
// Owns the sines and cosines, the screen points DEckPunkte / DEckPunkteL and Koordinaten.
// Leans on the view transform (model/viewtransform.h), the run flags and the object's bounds.
#include "render/projektion.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "state/settings.h"
#include "model/objekt.h"
#include "model/viewtransform.h"
#include "platform/trig.h"

double CosX, CosY, CosZ, SinX, SinY, SinZ;
PointType DEckPunkte[3];
Longint DEckPunkteL[3][2];
KoordiProc Koordinaten = KoordinatenVorne;

namespace {

// Screen points are kept within the 32 bits LineL takes; only a view zoomed tens of thousands
// of screens wide comes near the bound.
constexpr int64_t Weit = 2147483647;

template <typename T>
inline T Klemme(T v, T lo, T hi) {
  v = v > lo ? v : lo;
  return v < hi ? v : hi;
}

// trunc toward zero. The clamp keeps the conversion defined; a NaN (from the fit of an object
// whose bounds were never set) lands on the lower bound, far off the screen.
inline int64_t TruncL(double v) {
#ifdef __SSE2__
  // maxsd/minsd: no branches in the innermost loop of every drawing.
  const __m128d k = _mm_min_sd(_mm_max_sd(_mm_set_sd(v), _mm_set_sd(-4.0e18)), _mm_set_sd(4.0e18));
  return _mm_cvttsd_si64(k);
#else
  return int64_t(Klemme(v, -4.0e18, 4.0e18));
#endif
}

// Narrowing to a 16-bit field. The DOS program kept the low 16 bits, which folds a point zoomed
// off the screen back onto it; we clamp, so a far point stays far.
inline Integer Eng(int64_t v) { return Integer(Klemme<int64_t>(v, -32768, 32767)); }

// The three rotations about X, then Y, then Z as one matrix, rows giving x3, y3, z2; built by
// WinkelNeu from the sines and cosines so that a point costs nine products instead of twelve.
double Dreh[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// The view transform of one triangle, read once from the program-wide variables.
struct Lage {
  double zoom, ox, oy, oz, xmin, ymin, zmin;
  int64_t x3, y3;
  bool d3, rot;
};

inline Lage Jetzt() {
  return {Zoom, double(ZOffsetX), double(ZOffsetY), double(ZOffsetZ), double(Xmin), double(Ymin), double(Zmin), ZOffsetX3, ZOffsetY3, D3on, Rotation};
}

struct Rot { int64_t x, y, z; };   // rotated and truncated, not yet narrowed

// Scale and rotation folded into one matrix, M * zoom, so that a point costs nine products;
// rebuilt when the angles or the scale change. The offsets are not folded in: RotPunkt adds them
// to the point in whole numbers first, and folding them in after the products lands just beside a
// whole number when the sum times the scale is one (-115 * 1.2 came out as -137.99...).
struct Affin {
  double a[3][3];
  double zoom;
  unsigned gen;
};
unsigned DrehGen = 1;   // counts WinkelNeu calls
Affin Affine = {};

inline const Affin& AffinFuer(const Lage& L) {
  Affin& A = Affine;
  if (A.gen != DrehGen || A.zoom != L.zoom) {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) A.a[r][k] = Dreh[r][k] * L.zoom;
    A.zoom = L.zoom;
    A.gen = DrehGen;
  }
  return A;
}

// The rotation of RotPunkt. The sums are whole numbers well inside a double's exact range, so
// they are exact as in 32 bits; with all angles 0 the matrix is the scale alone and each value
// is the plain view's product.
inline Rot Drehe(const Affin& A, const Lage& L, const PunktRec& Q) {
  const double x = Q.X + L.ox, y = Q.Y + L.oy, z = Q.Z + L.oz;
  return {TruncL(A.a[0][0] * x + A.a[0][1] * y + A.a[0][2] * z),
          TruncL(A.a[1][0] * x + A.a[1][1] * y + A.a[1][2] * z),
          TruncL(A.a[2][0] * x + A.a[2][1] * y + A.a[2][2] * z)};
}

// Screen point i from the truncated operands: plus the origin, kept within 32 bits for
// DEckPunkteL, narrowed to 16 bits for DEckPunkte.
inline void Setze(const Lage& L, int i, int64_t tx, int64_t ty) {
  const int64_t sx = Klemme(tx + L.x3, -Weit, Weit), sy = Klemme(ty + L.y3, -Weit, Weit);
  DEckPunkteL[i][0] = Longint(sx);
  DEckPunkteL[i][1] = Longint(sy);
  DEckPunkte[i].X = Eng(sx);
  DEckPunkte[i].Y = Eng(sy);
}

// One view: H and V pick the object axes that go to screen x and y, T the depth axis of the
// pseudo-3D view; the same letters pick the rotated axes.
enum Achse { AX, AY, AZ };

template <Achse a> inline double Wert(const PunktRec& P) { return a == AX ? P.X : (a == AY ? P.Y : P.Z); }
template <Achse a> inline double Off(const Lage& L) { return a == AX ? L.ox : (a == AY ? L.oy : L.oz); }
template <Achse a> inline double Min(const Lage& L) { return a == AX ? L.xmin : (a == AY ? L.ymin : L.zmin); }
template <Achse a> inline int64_t RWert(const Rot& r) { return a == AX ? r.x : (a == AY ? r.y : r.z); }

enum Weise { Flach, Pseudo3D, Gedreht };

template <Achse H, Achse V, Achse T, Weise W>
[[gnu::always_inline]] inline void Projiziere(const Lage& L, const Affin& A, PunktRec& P, int i) {
  if constexpr (W == Pseudo3D) {
    const double d = (Wert<T>(P) - Min<T>(L)) * D3Faktor;
    Setze(L, i, TruncL((Wert<H>(P) + Off<H>(L) + d) * L.zoom),
          TruncL((Wert<V>(P) + Off<V>(L) - d) * L.zoom));
  } else if constexpr (W == Gedreht) {
    const Rot r = Drehe(A, L, P);
    P.X = Eng(r.x);
    P.Y = Eng(r.y);
    P.Z = Eng(r.z);
    // The screen takes the wide values: the 16-bit fields would pile far points onto an edge.
    Setze(L, i, RWert<H>(r), RWert<V>(r));
  } else {
    Setze(L, i, TruncL((Wert<H>(P) + Off<H>(L)) * L.zoom), TruncL((Wert<V>(P) + Off<V>(L)) * L.zoom));
  }
}

// The pseudo-3D view is tested before rotation: with both set, the pseudo-3D view wins. The
// flags cannot change within a triangle, so they are tested once for its three corners.
template <Achse H, Achse V, Achse T>
inline void Dreieck() {
  const Lage L = Jetzt();
  if (L.d3) {
    Projiziere<H, V, T, Pseudo3D>(L, Affine, PRec1, 0);
    Projiziere<H, V, T, Pseudo3D>(L, Affine, PRec2, 1);
    Projiziere<H, V, T, Pseudo3D>(L, Affine, PRec3, 2);
  } else if (L.rot) {
    const Affin& A = AffinFuer(L);
    Projiziere<H, V, T, Gedreht>(L, A, PRec1, 0);
    Projiziere<H, V, T, Gedreht>(L, A, PRec2, 1);
    Projiziere<H, V, T, Gedreht>(L, A, PRec3, 2);
  } else {
    Projiziere<H, V, T, Flach>(L, Affine, PRec1, 0);
    Projiziere<H, V, T, Flach>(L, Affine, PRec2, 1);
    Projiziere<H, V, T, Flach>(L, Affine, PRec3, 2);
  }
}

// Many points, each as Projiziere would place it, straight into the caller's arrays: only
// the wide screen values; the records and DEckPunkte stay as they are.
template <Achse H, Achse V, Achse T, Weise W>
inline void FeldPunkt(const Lage& L, const Affin& A, const PunktRec& P, Longint& sx, Longint& sy) {
  int64_t tx, ty;
  if constexpr (W == Pseudo3D) {
    const double d = (Wert<T>(P) - Min<T>(L)) * D3Faktor;
    tx = TruncL((Wert<H>(P) + Off<H>(L) + d) * L.zoom);
    ty = TruncL((Wert<V>(P) + Off<V>(L) - d) * L.zoom);
  } else if constexpr (W == Gedreht) {
    const Rot r = Drehe(A, L, P);
    tx = RWert<H>(r);
    ty = RWert<V>(r);
  } else {
    tx = TruncL((Wert<H>(P) + Off<H>(L)) * L.zoom);
    ty = TruncL((Wert<V>(P) + Off<V>(L)) * L.zoom);
  }
  sx = Longint(Klemme(tx + L.x3, -Weit, Weit));
  sy = Longint(Klemme(ty + L.y3, -Weit, Weit));
}

#ifdef __SSE2__
template <Achse a> inline __m128d Paar(__m128d x, __m128d y, __m128d z) { return a == AX ? x : (a == AY ? y : z); }
template <Achse a> inline int Zeile() { return a == AX ? 0 : (a == AY ? 1 : 2); }
#endif

template <Achse H, Achse V, Achse T, Weise W>
void Feld(const Lage& L, const Affin& A, const PunktRec* P, size_t n, Longint* sx, Longint* sy) {
  size_t i = 0;
#ifdef __SSE2__
  // Two points at a time, each lane with the same operations in the same order as one point.
  // Where every operand lies within 2^30, and the origin too, the truncation fits 32 bits and
  // the sum with the origin needs no clamp; other pairs go one by one.
  constexpr double Nah = 1073741824.0;
  if (L.x3 > -Nah && L.x3 < Nah && L.y3 > -Nah && L.y3 < Nah) {
    const __m128i o = _mm_set_epi32(0, 0, int(L.y3), int(L.x3));
    const __m128i ox3 = _mm_shuffle_epi32(o, 0x00), oy3 = _mm_shuffle_epi32(o, 0x55);
    const __m128d betrag = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)), nah = _mm_set1_pd(Nah);
    const __m128d zoom = _mm_set1_pd(L.zoom);
    for (; i + 2 <= n; i += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);   // X0 Y0 Z0 F0
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);   // X1 Y1 Z1 F1
      const __m128i xy = _mm_unpacklo_epi32(lo, hi), zf = _mm_unpackhi_epi32(lo, hi);
      const __m128d x = _mm_cvtepi32_pd(xy), y = _mm_cvtepi32_pd(_mm_shuffle_epi32(xy, 0xEE));
      const __m128d z = _mm_cvtepi32_pd(zf);
      __m128d h, w;
      if constexpr (W == Pseudo3D) {
        const __m128d d =
            _mm_mul_pd(_mm_sub_pd(Paar<T>(x, y, z), _mm_set1_pd(Min<T>(L))), _mm_set1_pd(D3Faktor));
        h = _mm_mul_pd(_mm_add_pd(_mm_add_pd(Paar<H>(x, y, z), _mm_set1_pd(Off<H>(L))), d), zoom);
        w = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(Paar<V>(x, y, z), _mm_set1_pd(Off<V>(L))), d), zoom);
      } else if constexpr (W == Gedreht) {
        const __m128d xo = _mm_add_pd(x, _mm_set1_pd(L.ox)), yo = _mm_add_pd(y, _mm_set1_pd(L.oy));
        const __m128d zo = _mm_add_pd(z, _mm_set1_pd(L.oz));
        const double* const a = A.a[Zeile<H>()];
        const double* const b = A.a[Zeile<V>()];
        h = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(a[0]), xo), _mm_mul_pd(_mm_set1_pd(a[1]), yo)),
                       _mm_mul_pd(_mm_set1_pd(a[2]), zo));
        w = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(b[0]), xo), _mm_mul_pd(_mm_set1_pd(b[1]), yo)),
                       _mm_mul_pd(_mm_set1_pd(b[2]), zo));
      } else {
        h = _mm_mul_pd(_mm_add_pd(Paar<H>(x, y, z), _mm_set1_pd(Off<H>(L))), zoom);
        w = _mm_mul_pd(_mm_add_pd(Paar<V>(x, y, z), _mm_set1_pd(Off<V>(L))), zoom);
      }
      const int nahe = _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(h, betrag), nah)) &
                       _mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(w, betrag), nah));
      if (nahe == 3) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sx + i), _mm_add_epi32(_mm_cvttpd_epi32(h), ox3));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(sy + i), _mm_add_epi32(_mm_cvttpd_epi32(w), oy3));
      } else {
        FeldPunkt<H, V, T, W>(L, A, P[i], sx[i], sy[i]);
        FeldPunkt<H, V, T, W>(L, A, P[i + 1], sx[i + 1], sy[i + 1]);
      }
    }
  }
#endif
  for (; i < n; ++i) FeldPunkt<H, V, T, W>(L, A, P[i], sx[i], sy[i]);
}

template <Achse H, Achse V, Achse T>
void Felder(const PunktRec* P, size_t n, Longint* sx, Longint* sy) {
  const Lage L = Jetzt();
  if (L.d3) Feld<H, V, T, Pseudo3D>(L, Affine, P, n, sx, sy);
  else if (L.rot) Feld<H, V, T, Gedreht>(L, AffinFuer(L), P, n, sx, sy);
  else Feld<H, V, T, Flach>(L, Affine, P, n, sx, sy);
}

template <Achse H, Achse V, Achse T>
inline void Einzeln(PunktRec& P) {
  const Lage L = Jetzt();
  if (L.d3) Projiziere<H, V, T, Pseudo3D>(L, Affine, P, 0);
  else if (L.rot) Projiziere<H, V, T, Gedreht>(L, AffinFuer(L), P, 0);
  else Projiziere<H, V, T, Flach>(L, Affine, P, 0);
}

}  // namespace

void WinkelNeu() {
  SinCos(WinkelX * Pi2Grad, SinX, CosX);
  SinCos(WinkelY * Pi2Grad, SinY, CosY);
  SinCos(WinkelZ * Pi2Grad, SinZ, CosZ);
  // X: y1 = y cx - z sx, z1 = y sx + z cx. Y: x2 = x cy - z1 sy, z2 = x sy + z1 cy (the minus on
  // the z term turns about Y against the right-handed sense, as the system always did).
  // Z: x3 = x2 cz - y1 sz, y3 = x2 sz + y1 cz.
  const double cx = CosX, sx = SinX, cy = CosY, sy = SinY, cz = CosZ, sz = SinZ;
  Dreh[0][0] = cy * cz;
  Dreh[0][1] = -sx * sy * cz - cx * sz;
  Dreh[0][2] = -cx * sy * cz + sx * sz;
  Dreh[1][0] = cy * sz;
  Dreh[1][1] = -sx * sy * sz + cx * cz;
  Dreh[1][2] = -cx * sy * sz - sx * cz;
  Dreh[2][0] = sy;
  Dreh[2][1] = sx * cy;
  Dreh[2][2] = cx * cy;
  ++DrehGen;
}

void RotPunkt(PunktRec& Ziel, const PunktRec& Quelle) {
  const Lage L = Jetzt();
  const Rot r = Drehe(AffinFuer(L), L, Quelle);
  Ziel.X = Eng(r.x);
  Ziel.Y = Eng(r.y);
  Ziel.Z = Eng(r.z);
}

void KoordinatenVorne() { Dreieck<AX, AZ, AY>(); }
void KoordinatenOben() { Dreieck<AX, AY, AZ>(); }
void KoordinatenRechts() { Dreieck<AY, AZ, AX>(); }

bool ProjiziereEinzeln(PunktRec& P, Longint& sx, Longint& sy) {
  if (Koordinaten == KoordinatenVorne) Einzeln<AX, AZ, AY>(P);
  else if (Koordinaten == KoordinatenOben) Einzeln<AX, AY, AZ>(P);
  else if (Koordinaten == KoordinatenRechts) Einzeln<AY, AZ, AX>(P);
  else return false;
  sx = DEckPunkteL[0][0];
  sy = DEckPunkteL[0][1];
  return true;
}

bool ProjiziereFeld(const PunktRec* P, size_t n, Longint* sx, Longint* sy) {
  if (Koordinaten == KoordinatenVorne) Felder<AX, AZ, AY>(P, n, sx, sy);
  else if (Koordinaten == KoordinatenOben) Felder<AX, AY, AZ>(P, n, sx, sy);
  else if (Koordinaten == KoordinatenRechts) Felder<AY, AZ, AX>(P, n, sx, sy);
  else return false;
  return true;
}
