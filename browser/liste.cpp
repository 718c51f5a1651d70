// The object list: nine cells over the list area, laid out like a numeric keypad (cell 0, key 1,
// bottom left), each with name line, count line and a small picture; marking all rows and the
// quick search. Keeps no state; draws from the directory table through the readers and drawers.
#include "browser/liste.h"

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "input/getkeyg.h"
#include "model/objekt.h"
#include "viewer/einzel.h"
#include "render/graph.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "platform/cp437.h"

namespace {

// A cell's row of the grid from the top: cells 6..8 are the top row, 0..2 the bottom row.
int ZeileVonOben(Integer Zelle) { return 2 - Zelle / 3; }

Integer ZelleX(Integer Zelle) { return Integer((XMaxB / 3) * (Zelle % 3)); }

Integer NamenY(Integer Zelle) { return Integer((DirYMaxB / 3) * ZeileVonOben(Zelle) + 3); }

Integer ZahlenY(Integer Zelle, Integer h) {
  int unten = ZeileVonOben(Zelle) == 2 ? DirYMaxB : (DirYMaxB / 3) * (ZeileVonOben(Zelle) + 1);
  return Integer(unten - h - 5);
}

Integer BildX(Integer Zelle) {
  switch (Zelle % 3) {
    case 0: return Integer(XMaxB2Old / 3);
    case 1: return XMaxB2Old;
    default: return Integer(XMaxB - XMaxB2Old / 3);
  }
}

Integer BildY(Integer Zelle) {
  switch (ZeileVonOben(Zelle)) {
    case 0: return Integer(YMaxB2Old / 3);
    case 1: return YMaxB2Old;
    default: return Integer(DirYMaxB - YMaxB2Old / 3);
  }
}

Word TextFarbe() { return ColorMap[ColorMode][9]; }

}  // namespace

DirInfoTexte DirInfoTexteVon(const DirRec& row) {
  DirInfoTexte t;
  t.Name = " " + Utf8ToCp437(row.Name) + "  V. " + Cap(row.Version, 3);
  if (row.OBTTyp != Fehler)
    t.Zahlen = " P: " + Cap(StrW(row.PunktAnz, 6), 10) + "  D: " + Cap(StrW(row.DEckAnz, 6), 10);
  return t;
}

void DirInfoLine(Integer Zelle) {
  int r = AktDirPos + Zelle;
  // The callers promise a valid row; a wrong one must not read outside the table.
  if (Zelle < 0 || Zelle > 8 || r < 1 || r > DirZeilen()) {
    SetColor(7);
    return;
  }
  DirInfoZelle(Zelle, OBTDir[r]);
}

void DirInfoZelle(Integer Zelle, const DirRec& row) {
  Word alt = GetColor();
  const DirInfoTexte t = DirInfoTexteVon(row);
  const std::string balken = " " + std::string(25, '\xDB');

  Integer x = ZelleX(Zelle), y = NamenY(Zelle);
  SetColor(ColorMap[ColorMode][8]);
  OutTextXY(x, y, balken);
  // Cell 0 gets its erase bar twice, the second 5 pixels to the right, as the program always did.
  if (Zelle == 0) OutTextXY(Integer(x + 5), y, balken);
  SetColor(alt);
  OutTextXY(x, y, t.Name);
  // The count line is not erased: redrawing the same row only recolours it.
  OutTextXY(x, ZahlenY(Zelle, TextHeight(t.Zahlen)), t.Zahlen);
  SetColor(7);
}

void ReadBild(Integer Ab) {
  // The pictures are plain front views in quiet reading, so that a bad file marks its row
  // instead of ending the program. These settings stay; the browser restores the user's view.
  Ansicht = Vorne;
  D3on = S4on = Rotation = FastMode = false;
  FastRead = true;
  Word ColorMOld = ColorMode;
  if (ColorMode == 1) ColorMode = 2;
  for (Integer c = Ab < 0 ? Integer(0) : Ab; c <= 8; ++c) {
    int r = AktDirPos + c;
    if (r < 1 || r > MaxDirNamen) continue;
    ReadObjekt(Word(r));
    // The first cell is fitted with the centre the caller left (after a start, a single view or
    // a refused digit key in directory mode the screen's), the others with the list's: the first
    // picture can come out a little larger.
    ZoomFakt();
    Zoom = Zoom / 3.6;
    XMaxB2 = BildX(c);
    YMaxB2 = BildY(c);
    SetColor(OBTDir[r].Mark ? 4 : TextFarbe());
    DirInfoLine(c);
    if (OBTDir[r].OBTTyp == Fehler)
      PrintFehler();
    else
      PrintObjekt();
    FreeHandle();
    XMaxB2 = XMaxB2Old;
    YMaxB2 = YMaxB2Old;
  }
  ColorMode = ColorMOld;
  // The last drawer leaves its own colour; the list promises 7 to whoever draws next.
  SetColor(7);
}

void PrintFehler() {
  const std::string text = "* Fehler *";
  SetColor(15);
  OutTextXY(Integer(XMaxB2 - TextWidth(text) / 2), YMaxB2, text);
}

void MarkAlle(bool Wert) {
  Word anz = 0;
  for (int i = 1; i <= MaxDirNamen; ++i) {
    if (OBTDir[i].OBTTyp == Fehler) continue;
    ++anz;
    OBTDir[i].Mark = Wert;
    SetColor(Wert ? 4 : TextFarbe());
    if (AktDirPos <= i && i <= AktDirPos + 8) DirInfoLine(Integer(i - AktDirPos));
  }
  MarkAnz = Wert ? anz : 0;
  Ch = ChErledigt;
}

Word SuchNamen(char Buchstabe) {
  for (int i = 1; i <= MaxDirNamen; ++i) {
    const std::string& n = OBTDir[i].Name;
    if (!n.empty() && UpCaseStr(n.substr(0, 1))[0] == Buchstabe) return Word(i);
  }
  return 0;
}
