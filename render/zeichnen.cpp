// Object drawing: walks the page store page by page through the working frames and draws every
// triangle as three lines in its ColorMap colour. Owns PrintObjekt; leans on the projection,
// the page store (model/objekt.h) and the graphics surface.
#include "render/zeichnen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "platform/process.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/zoom.h"

PrintProc PrintObjekt = PrintOBT;

void ChooseDrawer(OTyp Typ) {
  if (Typ == OBT) PrintObjekt = PunktAnz > PunktMaxFrame ? PrintOBTBig : PrintOBT;
  else if (Typ == RAW) PrintObjekt = PrintRAW;
}

namespace {

// The readers deliver colour numbers 0..7; anything else would index past the ColorMap row,
// so it folds back into the object colours.
inline Word Farbe(Byte n) { return ColorMap[ColorMode][n < 8 ? n : n % 8]; }

// A RAW coordinate in store units: divided by ZoomReal, truncated toward zero. The reader keeps
// the quotient within 16 bits; the clamp only guards against a ZoomReal that was never set.
inline Integer Geteilt(Longint v) {
  const double q = v / ZoomReal;
  if (!(q > -32768.0)) return q != q ? 0 : -32768;
  return q < 32767.0 ? Integer(q) : Integer(32767);
}

// Geteilt without a division for a drawing's many corners: the product with the reciprocal
// lies within 2^-37 of the quotient, so where it is farther than Rand from every integer both
// truncate alike; the rare rest (and a ZoomReal of 1, whose quotients are whole) divide.
struct Teiler {
  double Kehrwert;
  bool Eins;
};
constexpr double Rand = 1e-9;

inline Teiler TeilerFuer(double z) { return {1.0 / z, z == 1.0}; }

inline Integer GeteiltSchnell(const Teiler& T, Longint v) {
  if (T.Eins) return v <= -32768 ? Integer(-32768) : v >= 32767 ? Integer(32767) : Integer(v);
  const double q = double(v) * T.Kehrwert;
  // Held to +-32766 so that the conversion is defined; a q beyond lies more than 1 from t and
  // divides.
  double qc = q > -32766.0 ? q : -32766.0;
  qc = qc < 32766.0 ? qc : 32766.0;
  const int64_t t = int64_t(qc);
  const double a = std::fabs(q - double(t));
  if ((a > Rand) & (a < 1.0 - Rand)) return Integer(t);
  return Geteilt(v);
}

// The three coordinates of the RAW points R[Slot[k]] into X, Y, Z of P[k], k = von..bis-1, in
// one tight loop; Farbe and dummy of P[k] are left undefined. With SSE2 two points at a time,
// their six tests side by side without a branch each: the sign of q - t is as good as random to
// a predictor. Each record is read as 16 bytes, its 13 and 3 more, which the page always has (its
// last record ends 6 bytes before the page does).
void Teile(const Teiler& T, const RAWRec* R, const int* Slot, PunktRec* P, int von, int bis) {
  int k = von;
#ifdef __SSE2__
  auto lade = [R](int slot) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(R + slot)); };
  // X, Y, Z as 16-bit values; the pack holds each to -32768..32767 as Geteilt does.
  auto lege = [P](int i, __m128i xyz) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(P + i), _mm_packs_epi32(xyz, xyz));
  };
  if (T.Eins) {   // whole quotients
    for (; k < bis; ++k) lege(k, lade(Slot[k]));
    return;
  }
  const __m128d kw = _mm_set1_pd(T.Kehrwert);
  const __m128d lo = _mm_set1_pd(-32766.0), hi = _mm_set1_pd(32766.0);
  const __m128d betrag = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d r0 = _mm_set1_pd(Rand), r1 = _mm_set1_pd(1.0 - Rand);
  // The truncated quotients of two values and whether both lie clear of every whole number.
  auto zwei = [&](__m128i v, __m128i& t) {
    const __m128d q = _mm_mul_pd(_mm_cvtepi32_pd(v), kw);
    t = _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(q, lo), hi));
    const __m128d a = _mm_and_pd(_mm_sub_pd(q, _mm_cvtepi32_pd(t)), betrag);
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(a, r0), _mm_cmplt_pd(a, r1)));
  };
  for (; k + 2 <= bis; k += 2) {
    const __m128i v0 = lade(Slot[k]), v1 = lade(Slot[k + 1]);
    __m128i t0, t1, tz;
    const int ok = zwei(v0, t0) & zwei(v1, t1) & zwei(_mm_unpackhi_epi32(v0, v1), tz);
    if (ok == 3) {
      lege(k, _mm_unpacklo_epi64(t0, tz));                          // X0 Y0 Z0 Z1
      lege(k + 1, _mm_unpacklo_epi64(t1, _mm_srli_si128(tz, 4)));   // X1 Y1 Z1 0
    } else {
      for (int i = k; i < k + 2; ++i) {
        const RAWRec& Q = R[Slot[i]];
        P[i].X = Geteilt(Q.X);
        P[i].Y = Geteilt(Q.Y);
        P[i].Z = Geteilt(Q.Z);
      }
    }
  }
#endif
  for (; k < bis; ++k) {
    const RAWRec& Q = R[Slot[k]];
    P[k].X = GeteiltSchnell(T, Q.X);
    P[k].Y = GeteiltSchnell(T, Q.Y);
    P[k].Z = GeteiltSchnell(T, Q.Z);
  }
}

void Anfang(bool raw) {
  WinkelNeu();
  ZOffsetX3 = Longint(XMaxB2) + ZOffsetX2;
  ZOffsetY3 = Longint(YMaxB2) + ZOffsetY2;
  if (!FastMode)
    FastStep = 1;
  else
    FastStep = raw ? Word(3 * FStep + 1) : FStep;
  switch (Ansicht) {
    case Vorne: Koordinaten = KoordinatenVorne; break;
    case Oben: Koordinaten = KoordinatenOben; break;
    case Rechts: Koordinaten = KoordinatenRechts; break;
    default: break;   // Keine: the projection of the previous drawing stays
  }
}

// Screen points of the OBT object's points for the drawing in progress: a point that several
// triangles share is fetched and projected once. Stamp n = Generation marks point n as done.
std::vector<Longint> ZwischenX, ZwischenY;
std::vector<uint32_t> Stempel;
uint32_t Generation = 0;

void NeueZeichnung(Longint punkte) {
  if (Stempel.size() < size_t(punkte)) {
    ZwischenX.resize(size_t(punkte));
    ZwischenY.resize(size_t(punkte));
    Stempel.resize(size_t(punkte), 0);
  }
  if (++Generation == 0) {   // after 2^32 drawings the old stamps could match again
    std::fill(Stempel.begin(), Stempel.end(), 0);
    Generation = 1;
  }
}

// The triangle walk of both OBT drawers. Hole fetches point n into a record; Gilt tells whether
// the triangle's point numbers can be fetched at all. Each drawn triangle gets the screen points
// Koordinaten would give it; the last one is projected through Koordinaten itself, so that
// PRec1..PRec3 and DEckPunkte are left as a drawing leaves them.
template <typename HoleFn, typename GiltFn>
void DreieckSeiten(HoleFn Hole, GiltFn Gilt) {
  // FastStep 0 would never move on; the readers never give FStep 0, but a stride of 1 is safe.
  const Longint Schritt = FastStep ? FastStep : 1;
  NeueZeichnung(PunktAnzOBT);
  bool Gezeichnet = false;
  DEckRec Letztes{};
  DEckAnz = DEckAnzObt;
  for (DPageCount = 0; DPageCount < DPageAnz; ++DPageCount) {
    ZoxCheckSignal();   // a page's drawing is short: between two the run can end in order
    LoadDEckPage(DPageCount, "Move Real DRec");
    DEckCount = 1;
    while (DEckAnz > 0 && DEckCount <= DreieckMaxFrame) {
      const DEckRec& T = DRec[DEckCount - 1];
      if (Gilt(T)) {
        SetColor(Farbe(T.Farbe));
        const Word n[3] = {T.DPunkt1, T.DPunkt2, T.DPunkt3};
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
          if (size_t(n[i]) >= Stempel.size()) ok = false;
          else if (Stempel[n[i]] != Generation) {
            PunktRec P;
            Hole(n[i], P);
            ok = ProjiziereEinzeln(P, ZwischenX[n[i]], ZwischenY[n[i]]);
            if (ok) Stempel[n[i]] = Generation;
          }
        }
        if (ok) {
          for (int i = 0; i < 3; ++i) {
            DEckPunkteL[i][0] = ZwischenX[n[i]];
            DEckPunkteL[i][1] = ZwischenY[n[i]];
          }
        } else {   // a projection of its own, or a point number beyond the count
          Hole(n[0], PRec1);
          Hole(n[1], PRec2);
          Hole(n[2], PRec3);
          Koordinaten();
        }
        PrintLine();
        Letztes = T;
        Gezeichnet = true;
      }
      DEckCount += Schritt;
      DEckAnz -= Schritt;
    }
  }
  if (Gezeichnet) {
    Hole(Letztes.DPunkt1, PRec1);
    Hole(Letztes.DPunkt2, PRec2);
    Hole(Letztes.DPunkt3, PRec3);
    Koordinaten();
  }
}

// The triangles a RAW page gives (and up to two corners of one begun on the page before):
// per corner the number of its point in P, the points to project (a corner equal to one of the
// triangle before reuses that one's point: in a mesh written triangle by triangle most corners
// repeat a neighbour's) with the page slot each comes from, the first corner's colour per
// triangle, and the screen points. Points from Ungeteilt on are still to be divided.
struct RAWStapel {
  PunktRec P[RAWPunktMaxFrame + 2];
  Longint SX[RAWPunktMaxFrame + 2], SY[RAWPunktMaxFrame + 2];
  int Q[RAWPunktMaxFrame + 2];
  int Slot[RAWPunktMaxFrame + 2];
  Word Farbe[RAWPunktMaxFrame / 3 + 1];
  int Punkte, Ecken, Dreiecke, Ungeteilt;
  bool Gezeichnet;
  PunktRec Letztes[3];
  Word LetzteFarbe;
};
RAWStapel Stapel;

// A RAW point's X, Y, Z as one key, compared at once; Keiner matches no point.
#ifdef __SSE2__
using Schluessel = __m128i;
// The 16 bytes from the record's start: the record's 13 and 3 more, which the page always has
// (its last record ends 6 bytes before the page does); the last four are masked off.
inline Schluessel SchluesselVon(const RAWRec& R) {
  return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&R)), _mm_set_epi32(0, -1, -1, -1));
}
inline bool Gleich(Schluessel a, Schluessel b) { return _mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF; }
inline Schluessel Keiner() { return _mm_set_epi32(1, 0, 0, 0); }
#else
struct Schluessel { Longint X, Y, Z, Frei; };
inline Schluessel SchluesselVon(const RAWRec& R) { return {R.X, R.Y, R.Z, 0}; }
inline bool Gleich(const Schluessel& a, const Schluessel& b) {
  return (a.X == b.X) & (a.Y == b.Y) & (a.Z == b.Z) & (a.Frei == b.Frei);
}
inline Schluessel Keiner() { return {0, 0, 0, 1}; }
#endif

// The corners of the triangle before and of the one being read, with their points in P.
struct Nachbar {
  Schluessel K;
  int Quelle;
};

// The point of the corner with key k among those of the triangle before, or -1.
[[gnu::always_inline]] inline int Quelle(const Schluessel& k, const Schluessel& k0, const Schluessel& k1,
                                         const Schluessel& k2, int q0, int q1, int q2) {
  int q = -1;
  q = Gleich(k, k0) ? q0 : q;
  q = Gleich(k, k1) ? q1 : q;
  q = Gleich(k, k2) ? q2 : q;
  return q;
}

// The point of the corner in page slot i: that of an equal corner of the triangle before, else
// a new one.
inline Nachbar EckeHolen(RAWStapel& S, const Nachbar (&Vor)[3], const RAWRec* Seite, int i) {
  const Schluessel k = SchluesselVon(Seite[i]);
  int q = Quelle(k, Vor[0].K, Vor[1].K, Vor[2].K, Vor[0].Quelle, Vor[1].Quelle, Vor[2].Quelle);
  if (q < 0) S.Slot[q = S.Punkte++] = i;
  return {k, q};
}

// A batch point into one of PRec1..PRec3: only the coordinates, as a drawing writes them.
inline void Lege(PunktRec& Ziel, const PunktRec& Q) {
  Ziel.X = Q.X;
  Ziel.Y = Q.Y;
  Ziel.Z = Q.Z;
}

// Draws triangles t of points P (Q: three point numbers a triangle, Farbe: a colour each).
void ZeichneFeld(const PunktRec* P, int punkte, const int* Q, const Word* Farbe, int dreiecke) {
  RAWStapel& S = Stapel;
  if (ProjiziereFeld(P, size_t(punkte), S.SX, S.SY)) {
    TrianglesL(S.SX, S.SY, Q, Farbe, size_t(dreiecke));
  } else {   // a projection the batch does not know: corner by corner
    for (int t = 0, i = 0; t < dreiecke; ++t, i += 3) {
      SetColor(Farbe[t]);
      Lege(PRec1, P[Q[i]]);
      Lege(PRec2, P[Q[i + 1]]);
      Lege(PRec3, P[Q[i + 2]]);
      Koordinaten();
      PrintLine();
    }
  }
}

// Draws the whole triangles of the batch in order and keeps the corners of one begun.
void ZeichneStapel(RAWStapel& S) {
  const int n = 3 * S.Dreiecke;
  if (n == 0) return;
  ZeichneFeld(S.P, S.Punkte, S.Q, S.Farbe, S.Dreiecke);
  S.Gezeichnet = true;
  S.Letztes[0] = S.P[S.Q[n - 3]];
  S.Letztes[1] = S.P[S.Q[n - 2]];
  S.Letztes[2] = S.P[S.Q[n - 1]];
  S.LetzteFarbe = S.Farbe[S.Dreiecke - 1];
  const int rest = S.Ecken - n;
  PunktRec carry[2];
  for (int i = 0; i < rest; ++i) carry[i] = S.P[S.Q[n + i]];
  for (int i = 0; i < rest; ++i) {
    S.P[i] = carry[i];
    S.Q[i] = i;
  }
  S.Punkte = S.Ecken = S.Ungeteilt = rest;
  S.Farbe[0] = S.Farbe[S.Dreiecke];
  S.Dreiecke = 0;
}

// What a drawing of a large RAW object made of its pages, kept for the next drawing of the same
// pages at the same scale, stride and colours (rotation mode redraws with new angles only): per
// page the points found and divided and the triangles' point numbers and colours, and the state
// the drawing leaves. Projection and lines are done anew each time. About 40 bytes a triangle.
struct SeitenFeld {
  std::vector<PunktRec> P;
  std::vector<int> Q;
  std::vector<Word> Farbe;
};
struct RAWVorrat {
  bool Gueltig = false;
  uint32_t Stand = 0;
  double Zoom = 0;
  Longint Schritt = 0, Punkte = 0, Seiten = 0;
  Word Farben[8] = {};
  std::vector<SeitenFeld> Seite;
  Longint PunktCount = 0;
  RAWStapel Ende;   // only the fields the end of a drawing reads
};
RAWVorrat Vorrat;

// From this many pages on a drawing is kept: below, making it costs more than it saves. Up to
// 4M triangles (about 160 MB): a larger object is drawn from its pages each time, as the memory
// it would take is better left to the page store.
constexpr Longint VorratAb = 8;
constexpr Longint VorratBis = 3 * 4000000;

bool VorratPasst(double zoom, Longint schritt, const Word (&farben)[8]) {
  const RAWVorrat& V = Vorrat;
  return V.Gueltig && V.Stand == PunktSeitenStand && V.Zoom == zoom && V.Schritt == schritt &&
         V.Punkte == PunktAnzOBT && V.Seiten == PPageAnz && std::equal(farben, farben + 8, V.Farben);
}

void KopiereEnde(const RAWStapel& von, RAWStapel& nach) {
  nach.Gezeichnet = von.Gezeichnet;
  nach.Ecken = von.Ecken;
  for (int i = 0; i < 3; ++i) nach.Letztes[i] = von.Letztes[i];
  nach.LetzteFarbe = von.LetzteFarbe;
  for (int i = 0; i < von.Ecken; ++i) {
    nach.P[i] = von.P[von.Q[i]];
    nach.Q[i] = i;
  }
  nach.Farbe[0] = von.Farbe[0];
}

// The state a drawing corner by corner leaves: PRec1..PRec3 and DEckPunkte from the last
// triangle through Koordinaten, then the corners of a triangle begun and not finished, and the
// colour of the last triangle begun.
void RAWEnde(const RAWStapel& S) {
  PunktRec* const Ziel[3] = {&PRec1, &PRec2, &PRec3};
  if (S.Gezeichnet) {
    Lege(PRec1, S.Letztes[0]);
    Lege(PRec2, S.Letztes[1]);
    Lege(PRec3, S.Letztes[2]);
    Koordinaten();
  }
  for (int i = 0; i < S.Ecken; ++i) Lege(*Ziel[i], S.P[S.Q[i]]);
  if (S.Ecken > 0) SetColor(S.Farbe[0]);
  else if (S.Gezeichnet) SetColor(S.LetzteFarbe);
}

}  // namespace

void PrintLine() {
  LineL(DEckPunkteL[0][0], DEckPunkteL[0][1], DEckPunkteL[1][0], DEckPunkteL[1][1]);
  LineL(DEckPunkteL[1][0], DEckPunkteL[1][1], DEckPunkteL[2][0], DEckPunkteL[2][1]);
  LineL(DEckPunkteL[2][0], DEckPunkteL[2][1], DEckPunkteL[0][0], DEckPunkteL[0][1]);
}

void PrintOBT() {
  Anfang(false);
  LoadPunktPage(0, "Move Real PRec");
  DreieckSeiten([](Word n, PunktRec& P) { P = PRec[n]; },
                // The reader keeps point numbers below the count; a slot past the frame is never read.
                [](const DEckRec& T) {
                  return T.DPunkt1 < PunktMaxFrame && T.DPunkt2 < PunktMaxFrame && T.DPunkt3 < PunktMaxFrame;
                });
}

void PrintOBTBig() {
  Anfang(false);
  DreieckSeiten([](Word n, PunktRec& P) { GetPunktOffsetBig(n, P); }, [](const DEckRec&) { return true; });
}

void PrintRAW() {
  Anfang(true);
  // FastStep is 16 bits; 3 * FStep + 1 would wrap, and to 0 (FStep 21845) never move on.
  const Longint Schritt = FastMode ? 3 * Longint(FStep) + 1 : 1;
  const Teiler T = TeilerFuer(ZoomReal);
  RAWStapel& S = Stapel;
  S.Punkte = S.Ecken = S.Dreiecke = S.Ungeteilt = 0;
  S.Gezeichnet = false;
  Longint Rest = PunktAnzOBT;
  Longint Start = 1;
  bool imFrame = true;
  int Eckzahl = 0;   // corners of the triangle begun, = S.Ecken mod 3
  Word Farben[8];
  for (Byte n = 0; n < 8; ++n) Farben[n] = Farbe(n);
  if (PPageAnz >= VorratAb && VorratPasst(ZoomReal, Schritt, Farben)) {
    for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
      ZoxCheckSignal();
      const SeitenFeld& F = Vorrat.Seite[size_t(PPageCount)];
      if (!F.Farbe.empty())
        ZeichneFeld(F.P.data(), int(F.P.size()), F.Q.data(), F.Farbe.data(), int(F.Farbe.size()));
    }
    PunktCount = Vorrat.PunktCount;
    // The frame holds the last page, as after a drawing that fetched every page.
    LoadPunktPage(PPageAnz - 1, "Move Real PRec");
    KopiereEnde(Vorrat.Ende, S);
    RAWEnde(S);
    return;
  }
  // Kept in rotation mode, where every key redraws: the first picture of an object costs no more.
  bool behalten = PPageAnz >= VorratAb && PunktAnzOBT <= VorratBis && Rotation;
  Vorrat.Gueltig = false;
  Vorrat.Seite.clear();
  Vorrat.Seite.shrink_to_fit();
  // A page kept; without the memory for it the drawing goes on without keeping any.
  auto Behalte = [&behalten](const RAWStapel& S) {
    try {
      SeitenFeld F;
      if (S.Dreiecke > 0) {
        F.P.assign(S.P, S.P + S.Punkte);
        F.Q.assign(S.Q, S.Q + 3 * S.Dreiecke);
        F.Farbe.assign(S.Farbe, S.Farbe + S.Dreiecke);
      }
      Vorrat.Seite.push_back(std::move(F));
    } catch (const std::bad_alloc&) {
      behalten = false;
      std::vector<SeitenFeld>().swap(Vorrat.Seite);
    }
  };
  Nachbar Vor[3], Neu[3];
  for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
    ZoxCheckSignal();   // a page's drawing is short: between two the run can end in order
    const RAWRec* const Seite = reinterpret_cast<const RAWRec*>(ReadPunktPage(PPageCount, "Move Real PRec", imFrame));
    for (Nachbar& v : Vor) v = {Keiner(), -1};   // the points of the batch before are gone
    // The counters in locals: the batch's stores could alias the program-wide ones.
    Longint Zaehler = Start, Bleibt = Rest;
    // Whole triangles while one lies wholly in the page and in the count: what the corner by
    // corner walk below does for them, three corners at a time.
    if (Eckzahl == 0) {
      const Longint Weiter = 2 + Schritt;
      // The keys and points of the triangle before in registers: the batch's stores could
      // alias them in memory.
      Schluessel k0 = Vor[0].K, k1 = Vor[1].K, k2 = Vor[2].K;
      int q0 = Vor[0].Quelle, q1 = Vor[1].Quelle, q2 = Vor[2].Quelle;
      int Punkte = S.Punkte, Ecken = S.Ecken, Dreiecke = S.Dreiecke;
      while (Bleibt >= 3 && Zaehler + 2 <= RAWPunktMaxFrame) {
        const RAWRec* const R = Seite + (Zaehler - 1);
        S.Farbe[Dreiecke++] = Farben[R[0].Farbe & 7];
        const Schluessel a = SchluesselVon(R[0]), b = SchluesselVon(R[1]), c = SchluesselVon(R[2]);
        int qa = Quelle(a, k0, k1, k2, q0, q1, q2);
        int qb = Quelle(b, k0, k1, k2, q0, q1, q2);
        int qc = Quelle(c, k0, k1, k2, q0, q1, q2);
        const int i = int(Zaehler - 1);
        if (qa < 0) S.Slot[qa = Punkte++] = i;
        if (qb < 0) S.Slot[qb = Punkte++] = i + 1;
        if (qc < 0) S.Slot[qc = Punkte++] = i + 2;
        S.Q[Ecken] = qa;
        S.Q[Ecken + 1] = qb;
        S.Q[Ecken + 2] = qc;
        Ecken += 3;
        k0 = a, k1 = b, k2 = c;
        q0 = qa, q1 = qb, q2 = qc;
        Bleibt -= Weiter;
        Zaehler += Weiter;
      }
      S.Punkte = Punkte, S.Ecken = Ecken, S.Dreiecke = Dreiecke;
      Vor[0] = {k0, q0};
      Vor[1] = {k1, q1};
      Vor[2] = {k2, q2};
    }
    while (Bleibt > 0 && Zaehler <= RAWPunktMaxFrame) {
      const RAWRec& R = Seite[Zaehler - 1];
      Neu[Eckzahl] = EckeHolen(S, Vor, Seite, int(Zaehler - 1));
      S.Q[S.Ecken++] = Neu[Eckzahl].Quelle;
      if (Eckzahl == 0) S.Farbe[S.Dreiecke] = Farben[R.Farbe & 7];
      if (++Eckzahl == 3) {
        Eckzahl = 0;
        ++S.Dreiecke;
        Vor[0] = Neu[0];
        Vor[1] = Neu[1];
        Vor[2] = Neu[2];
        Bleibt -= Schritt;
        Zaehler += Schritt;
      } else {
        --Bleibt;
        ++Zaehler;
      }
    }
    PunktCount = Zaehler;
    Rest = Bleibt;
    Teile(T, Seite, S.Slot, S.P, S.Ungeteilt, S.Punkte);
    S.Ungeteilt = S.Punkte;
    if (behalten) Behalte(S);
    // What this page gave is on the screen before the next page is fetched, as a failed move
    // of that page finds it.
    ZeichneStapel(S);
    // A stride that ran past the page end goes on at its place in the next page.
    Start = PunktCount - RAWPunktMaxFrame;
  }
  if (!imFrame) LoadPunktPage(PPageAnz - 1, "Move Real PRec");
  if (behalten) {
    RAWVorrat& V = Vorrat;
    V.Gueltig = true;
    V.Stand = PunktSeitenStand;
    V.Zoom = ZoomReal;
    V.Schritt = Schritt;
    V.Punkte = PunktAnzOBT;
    V.Seiten = PPageAnz;
    std::copy(Farben, Farben + 8, V.Farben);
    V.PunktCount = PunktCount;
    KopiereEnde(S, V.Ende);
  }
  RAWEnde(S);
}
