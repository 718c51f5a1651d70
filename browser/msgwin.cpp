// The message window below the object list: its corners, the centred one- and two-line texts,
// and every fixed help line, question, progress and error text of the browser and conversion.
// Owns WinX1..WinY2, TextX, TextY; leans on the graphics surface, the beep and the console delay.
#include "browser/msgwin.h"

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "input/getkeyg.h"
#include "model/objekt.h"
#include "platform/console.h"
#include "render/graph.h"
#include "platform/cp437.h"

Integer WinX1 = 0, WinY1 = 0, WinX2 = 0, WinY2 = 0;
Integer TextX = 0, TextY = 0;

void PlaceBrowserWindow() {
  WinX1 = 0;
  // With YMaxB = 767 the window covers rows 691 to 767, and DirNeuaufbau then gives the list 767 -
  // 76 - 3 = 688. It must therefore run before the list is laid out.
  WinY1 = Integer(YMaxB - YMaxB / 10);
  WinX2 = XMaxB;
  WinY2 = YMaxB;
}

void SetWin() {
  // The empty fill wipes the previous text; the print routines erase nothing themselves, so SetWin
  // comes before each of them.
  SetFillStyle(EmptyFill, GetMaxColor());
  Bar(WinX1, WinY1, WinX2, WinY2);
  SetColor(15);
  Rectangle(WinX1, WinY1, WinX2, WinY2);
}

void PrintWinTextCenter(const std::string& Zeile) {
  SetColor(15);
  TextX = Integer(XMaxB / 2 - TextWidth(Zeile) / 2);
  TextY = Integer(WinY1 + (WinY2 - WinY1) / 2 - 10);
  OutTextXY(TextX, TextY, Zeile);
  // Moved past the text because the name prompts step back nine blanks from here to place their
  // input field.
  TextX = Integer(TextX + TextWidth(Zeile));
}

void PrintWinText(const std::string& Zeile1, const std::string& Zeile2) {
  SetColor(15);
  // Middle row of the window. With m = 729 and text 8 high, the lines start at 711 and 727, one
  // text height apart.
  int m = WinY1 + (WinY2 - WinY1) / 2;
  OutTextXY(Integer(XMaxB / 2 - TextWidth(Zeile1) / 2), Integer(m - TextHeight(Zeile1) - 10), Zeile1);
  OutTextXY(Integer(XMaxB / 2 - TextWidth(Zeile2) / 2), Integer(m + TextHeight(Zeile2) - 10), Zeile2);
}

void VerzeichnisModeInfo() {
  SetWin();
  PrintWinText("TAB =Dateimodus  A-Z  =Schnellsuche  1-9 =Objektansicht",
               "POS1 ,ENDE ,BILD AUF/AB ,SHIFT BILD AUF/AB =bewegen");
}

void DateiModeInfo() {
  SetWin();
  // "Umbennen" is the program's own spelling; it stays.
  PrintWinText("TAB =Verzeichnismodus  A-Z  =Schnellsuche  1-9 =markieren",
               "F4 =Konvertieren    F6  =Umbennen     F8 =L\x94schen");
}

void KonvertModeInfo() {
  SetWin();
  PrintWinText("SPACE =Verzeichnismodus ", "F1 =OBT     F2 =RAW    F3 =POV    F4 =Vivid    F5 =DXF");
}

void RenameModeInfo() {
  SetWin();
  PrintWinTextCenter(StrW(MarkAnz, 3) + "  markierte Objekte umbenennen  ( J/N ) ?");
}

void DeleteModeInfo() {
  SetWin();
  PrintWinTextCenter(StrW(MarkAnz, 3) + "  markierte Objekte wirklich L\x99SCHEN  ( J/N ) ?");
}

void KonvertModeInfoOBT(OTyp ZielTyp) { KonvertModeInfoExt(KonvArr[ZielTyp].Ext); }

void KonvertModeInfoExt(const std::string& Ext) {
  SetWin();
  PrintWinTextCenter(StrW(MarkAnz, 3) + "  markierte Objekte ins \" " + Ext + " \" Format konvertieren ( J/N ) ?");
}

void KonvertModeStatus(const std::string& Objekt) {
  SetWin();
  // Converted before it is limited, so that 79 counts code-page characters of one byte each and no
  // UTF-8 sequence is split.
  PrintWinTextCenter("Objekt -> " + Cap(Utf8ToCp437(Objekt), 79) + " <- wird konvertiert !");
}

void FehlerOBTKonvert(const std::string& Objekt) {
  SetWin();
  PrintWinTextCenter("Objekt -> " + Cap(Utf8ToCp437(Objekt), 79) + " <- kann nicht konvertiert werden !");
  Beep();
  // A batch run goes straight on to the next object, whose status wipes this message; the wait is
  // what keeps it readable.
  ConDelay(5000);
}

void Fehler2() {
  Beep();
  // Replaces the refused key, so DirPrint's inner loop reads another one without rebuilding the
  // screen.
  Ch = ChErledigt;
}

void Fehler3() {
  Beep();
  // The one value that makes KonvertObjekte read again; ChErledigt here would close the menu.
  Ch = ChNochmal;
}

void FehlerDatei(const std::string& Meldung) {
  SetWin();
  // Drawn as given, so callers pass code-page text.
  PrintWinTextCenter(Meldung);
  Beep();
  ConDelay(2000);
}
