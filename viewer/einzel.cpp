// The single-object view loop: reads keys into Ch, changes the run settings and the view
// transform, refits and redraws; the two-line status line; and ViewRow, the one way into the
// single view, with ReadObjekt, its read of a directory row. No state of its own; leans on the
// row readers (model/mesh.h), the fit (render/zoom.h), the drawers, the four-side view and the
// key reader.
#include "viewer/einzel.h"

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/mesh.h"
#include "input/getkeyg.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "platform/cp437.h"

namespace {

constexpr float ZoomFaktor = 1.5f;
constexpr Integer ZoomStepMax = 10, ZoomStepMin = -5;
constexpr Longint PanGrenze = 30000;

// The keys every mode knows. Returns the view flag.
bool AnsichtTaste() {
  switch (Ch) {
    case Back: ColorMode = ColorMode == 1 ? 2 : 1; return true;
    case F1: Ansicht = Vorne; S4on = false; return true;
    case F2: Ansicht = Oben; S4on = false; return true;
    case F3: Ansicht = Rechts; S4on = false; return true;
    case F4: D3on = !D3on; Rotation = false; S4on = false; return true;
    case F8: S4on = !S4on; D3on = false; Rotation = false; return true;
    case F9:
      D3on = false;
      S4on = false;
      Rotation = !Rotation;
      FastMode = true;
      if (!Rotation) WinkelNull();
      return true;
    case F10: FastMode = !FastMode; return true;
    case Space:
      if (!DirMode) return false;
      Ansicht = Keine;
      return true;
    case ESC: Ansicht = Keine; return true;
    default: return false;
  }
}

// The keys of rotation mode. A key stopped by its limit still counts: the picture is redrawn.
bool RotationsTaste() {
  const Longint Schritt = YMaxB2 / 5;
  switch (Ch) {
    case '0': WinkelNull(); return true;
    case '1': WinkelX = Integer(WinkelX - WinkelXStep); return true;
    case '7': WinkelX = Integer(WinkelX + WinkelXStep); return true;
    case '2': WinkelY = Integer(WinkelY - WinkelYStep); return true;
    case '8': WinkelY = Integer(WinkelY + WinkelYStep); return true;
    case '3': WinkelZ = Integer(WinkelZ - WinkelZStep); return true;
    case '9': WinkelZ = Integer(WinkelZ + WinkelZStep); return true;
    case CRechts: if (XMaxB + ZOffsetX2 < PanGrenze) ZOffsetX2 += Schritt; return true;
    case CLinks: if (XMaxB + ZOffsetX2 > -PanGrenze) ZOffsetX2 -= Schritt; return true;
    case CRunter: if (YMaxB + ZOffsetY2 < PanGrenze) ZOffsetY2 += Schritt; return true;
    case CHoch: if (YMaxB + ZOffsetY2 > -PanGrenze) ZOffsetY2 -= Schritt; return true;
    case F6:
      if (ZoomStep < ZoomStepMax) { Zoom = Zoom * ZoomFaktor; ++ZoomStep; }
      return true;
    case F7:
      if (ZoomStep > ZoomStepMin) { Zoom = Zoom / ZoomFaktor; --ZoomStep; }
      return true;
    default: return false;
  }
}

}  // namespace

void PrintEinzelOBT() {
  do {
    ReadCh();
    const bool Sicht = AnsichtTaste();
    const bool Dreh = Rotation && RotationsTaste();
    if (Ch != F6 && Ch != F7 && ZoomStep == 0 && ZOffsetX2 == 0 && ZOffsetY2 == 0) ZoomFakt();
    if (Sicht || Dreh) ClearDevice();
    StatusLine();
    if (Ch != ESC && Ch != Space && (Sicht || Dreh)) {
      if (S4on)
        PrintS4OBT();
      else
        PrintObjekt();
    }
  } while (!(Ch == ESC || (Ch == Space && DirMode)));
}

std::string StatusAnsichtZeile() {
  std::string s = "   Ansicht: ";
  switch (Ansicht) {
    case Vorne: s += "Vorne   "; break;
    case Oben: s += "Oben    "; break;
    case Rechts: s += "Rechts  "; break;
    default: break;
  }
  s += D3on ? "3D  " : "    ";
  if (S4on) s = "   Ansicht: 4-Seiten  ";
  s += Rotation ? "Rotation  " : "          ";
  s += FastMode ? "FastMode  " : "          ";
  return Cap(s, 80);
}

std::string StatusObjektZeile() {
  const DirRec& r = OBTDir[DirPos];
  // Names from the directory show in the program's letters, and the line is cut at 80 of them.
  return Cap("    Name: " + Utf8ToCp437(r.Name) + "     Punkte: " + StrW(r.PunktAnz, 6) + "     Dreiecke: " +
                 StrW(r.DEckAnz, 6),
             80);
}

void StatusLine() {
  const std::string Sicht = StatusAnsichtZeile();
  SetColor(ColorMap[ColorMode][9]);
  OutTextXY(0, Integer(YMaxB - TextHeight(Sicht) - 5), Sicht);
  OutTextXY(0, 0, StatusObjektZeile());
  SetColor(7);
}

void ReadObjekt(Word Pos) {
  const OTyp typ = OBTDir[Pos].OBTTyp;
  if (typ == OBT || typ == RAW) {
    if (typ == OBT) ReadOBT(Pos);
    else ReadRAW(Pos, Lesen);
    // The drawer is the view's business: chosen once the store holds the object.
    ChooseDrawer(typ);
  }
  DirRec& row = OBTDir[Pos];
  if (row.OBTTyp == Fehler && row.Mark) {
    row.Mark = false;
    --MarkAnz;
  }
}

void ViewRow() {
  ReadObjekt(DirPos);
  ZoomFakt();
  StatusLine();
  if (S4on)
    PrintS4OBT();
  else
    PrintObjekt();
  PrintEinzelOBT();
  FreeHandle();
}
