// Object drawing: walks the page store page by page through the working frames and draws every
// triangle as three lines in its ColorMap colour. Owns PrintObjekt; leans on the projection,
// the page store (model/objekt.h) and the graphics surface.
#include "render/zeichnen.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/zoom.h"

PrintProc PrintObjekt = PrintOBT;

// ReadObjekt lies below the drawers and learns them through its hook, set wherever the drawers
// are linked in.
static void ChoosePrintObjekt(OTyp Typ) {
  if (Typ == OBT) PrintObjekt = PunktAnz > PunktMaxFrame ? PrintOBTBig : PrintOBT;
  else if (Typ == RAW) PrintObjekt = PrintRAW;
}
[[maybe_unused]] static const bool kDrawerChoiceSet = (ChooseDrawer = ChoosePrintObjekt, true);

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
  Longint Rest = PunktAnzOBT;
  Longint Start = 1;
  int Ecke = 0;
  PunktRec* const Ziel[3] = {&PRec1, &PRec2, &PRec3};
  for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
    LoadPunktPage(PPageCount, "Move Real PRec");
    PunktCount = Start;
    while (Rest > 0 && PunktCount <= RAWPunktMaxFrame) {
      const RAWRec& R = RRec[PunktCount - 1];
      PunktRec& P = *Ziel[Ecke];
      P.X = Geteilt(R.X);
      P.Y = Geteilt(R.Y);
      P.Z = Geteilt(R.Z);
      if (Ecke == 0) SetColor(Farbe(R.Farbe));
      if (++Ecke == 3) {
        Koordinaten();
        PrintLine();
        Ecke = 0;
        Rest -= Schritt;
        PunktCount += Schritt;
      } else {
        --Rest;
        ++PunktCount;
      }
    }
    // A stride that ran past the page end goes on at its place in the next page.
    Start = PunktCount - RAWPunktMaxFrame;
  }
}
