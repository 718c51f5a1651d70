// The browser: the list of up to nine pictures above the message window, and the key loop with
// its two modes (directory mode views, file mode marks, converts, renames and deletes).
// Keeps the command-line view for every single view; leans on the list, the message window,
// the viewer, the conversion and rename/delete.
#include "browser/dirprint.h"

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "browser/msgwin.h"
#include "browser/renamedel.h"
#include "input/getkeyg.h"
#include "browser/konvert.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "render/zeichnen.h"
#include "viewer/einzel.h"
#include "render/zoom.h"

namespace {

// The view as the command line set it, restored before every single view.
ATyp AnsichtStart = Vorne;
bool D3onStart = false, S4onStart = false, FastModeStart = false;

Word TextFarbe() { return ColorMap[ColorMode][9]; }

}  // namespace

void DirNeuaufbau() {
  XMaxB2Old = XMaxB2;
  DirYMaxB = Integer(YMaxB - (WinY2 - WinY1) - 3);
  DirYMaxB2 = Integer(DirYMaxB / 2);
  YMaxB2Old = DirYMaxB2;
  if (DateiMode) {
    DateiModeInfo();
    SetColor(4);
  } else {
    VerzeichnisModeInfo();
    SetColor(7);
  }
  Gitter();
  ReadBild(0);
}

namespace {

// A page key: the new first row, kept within the list as the loop keeps it. Near the capacity
// the sum passes the 16-bit range of AktDirPos, so it is limited before it is stored.
void Blaettern(int schritt) {
  int neu = AktDirPos + schritt;
  if (neu > MaxDirNamen) neu = MaxDirNamen;
  if (neu < 1) neu = 1;
  AktDirPos = Integer(neu);
}

bool ShiftGehalten() { return KeyStatus(LShift, 0) || KeyStatus(RShift, 0); }

// The row behind digit key k, or 0 when it cannot be viewed or marked.
Word ZeileDerTaste(int k) {
  int r = AktDirPos + k - 1;
  DirPos = Word(r);
  if (r < 1 || r > MaxDirNamen || OBTDir[r].OBTTyp == Fehler) return 0;
  return Word(r);
}

void Einzelansicht(int k) {
  FastRead = false;
  Ansicht = AnsichtStart;
  D3on = D3onStart;
  S4on = S4onStart;
  FastMode = FastModeStart;
  XMaxB2 = Integer(XMaxB / 2);
  YMaxB2 = Integer(YMaxB / 2);
  // The first list picture can come out larger: the screen's centre is set before the row is
  // checked, so a refused key leaves it for the next list drawing.
  if (ZeileDerTaste(k) == 0) {
    Fehler2();
    return;
  }
  ClearDevice();
  ViewRow();   // returns with Ch = Space (back to the list) or ESC
}

void MarkeUmschalten(int k) {
  Word r = ZeileDerTaste(k);
  if (r == 0) {
    Fehler2();
    return;
  }
  DirRec& row = OBTDir[r];
  row.Mark = !row.Mark;
  if (row.Mark) {
    ++MarkAnz;
    SetColor(4);
  } else {
    --MarkAnz;
    SetColor(TextFarbe());
  }
  DirInfoLine(Integer(k - 1));
  Ch = ChErledigt;
}

void ModusWechseln() {
  DateiMode = !DateiMode;
  Ch = ChErledigt;
  MarkAnz = 0;
  if (DateiMode) {
    DateiModeInfo();
    SetColor(4);
  } else {
    for (int i = 1; i <= MaxDirNamen; ++i) OBTDir[i].Mark = false;
    for (Integer c = 0; c <= 8; ++c) {
      if (AktDirPos + c > MaxDirNamen) break;
      SetColor(TextFarbe());
      DirInfoLine(c);
    }
    VerzeichnisModeInfo();
    SetColor(7);
  }
  Gitter();
}

bool JaGesagt() { return UpCaseStr(std::string(1, GetCharG(JNSet(), false))) == "J"; }

// The rename and the delete question: on J the action, then the help lines.
void Frage(void (*frage)(), void (*aktion)()) {
  frage();
  if (JaGesagt()) {
    aktion();
    VerzeichnisModeInfo();
  }
  // The file-mode help lines win: the browser stays in file mode.
  DateiModeInfo();
  Ch = ChErledigt;
}

void Konvertieren() {
  KonvertObjekte();
  // The menu leaves its own texts in the window; the browser is still in file mode.
  DateiModeInfo();
  Ch = ChErledigt;
}

void Taste() {
  const Byte c = ChByte();
  if (Ch == BildHoch) {
    Blaettern(ShiftGehalten() ? 3 : 9);
  } else if (Ch == BildRunter) {
    Blaettern(ShiftGehalten() ? -3 : -9);
  } else if (Ch == Pos1) {
    AktDirPos = 1;
  } else if (Ch == Ende) {
    AktDirPos = Integer(MaxDirNamen);
  } else if (c >= 'A' && c <= 'Z') {
    Word r = SuchNamen(Ch);
    if (r > 0)
      AktDirPos = Integer(r);
    else
      Fehler2();
  } else if (c >= '1' && c <= '9') {
    if (DateiMode)
      MarkeUmschalten(c - '0');
    else
      Einzelansicht(c - '0');
  } else if (Ch == Tab) {
    ModusWechseln();
  } else if (Ch == ESC) {
    // leaves the browser
  } else if (!DateiMode) {
    Fehler2();
  } else if (Ch == Plus) {
    MarkAlle(true);
  } else if (Ch == Minus) {
    MarkAlle(false);
  } else if ((Ch == F4 || Ch == F6 || Ch == F8) && MarkAnz == 0) {
    Fehler2();
  } else if (Ch == F4) {
    Konvertieren();
  } else if (Ch == F6) {
    Frage(RenameModeInfo, RenameObjekte);
  } else if (Ch == F8) {
    Frage(DeleteModeInfo, DeleteObjekte);
  } else {
    Fehler2();
  }
}

}  // namespace

void DirPrint() {
  PlaceBrowserWindow();
  AktDirPos = 1;
  AnsichtStart = Ansicht;
  D3onStart = D3on;
  S4onStart = S4on;
  FastModeStart = FastMode;
  for (;;) {
    DirNeuaufbau();
    do {
      ReadCh();
      Taste();
    } while (Ch == ChErledigt);
    ClearDevice();
    if (AktDirPos > Integer(MaxDirNamen)) AktDirPos = Integer(MaxDirNamen);
    if (AktDirPos < 1) AktDirPos = 1;
    if (Ch == ESC) return;
  }
}
