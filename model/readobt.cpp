// The OBT reader: reads the object file of one directory row into the page store, completes the
// row, and ends the program on a faulty file or, in quiet reading, marks the row Fehler.
// Leans on the page store (model/objekt.h), the shared scanner (model/textscan.h) and WinkelNull.
#include "model/readobt.h"

#include <algorithm>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/textscan.h"
#include "model/viewtransform.h"

bool NurSpace(const std::string& Rest) { return Rest.find_first_not_of(' ') == std::string::npos; }

static bool NurSpace(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != ' ') return false;
  return true;
}

// A file that is not a valid object: quiet reading marks the row, anything else ends the program.
static void LeseFehler(Word Pos, const std::string& Meldung) {
  if (FastRead) {
    OBTDir[Pos].OBTTyp = Fehler;
    f.Close();
  } else {
    FatalEnde(Meldung);
  }
}

// The faulty line is named by its real line number in the file.
[[noreturn]] static void ZeilenFehler() { FatalEnde("Fehler in  Zeilennr: " + StrW(ScanZeile, 5)); }

// A faulty point or triangle line, once the caller has counted the pages stored so far: the end of
// the program, or in quiet reading ReadError and those pages released. Returns false.
static bool FalscheZeile(bool schliessen) {
  if (!FastRead) ZeilenFehler();
  ReadError = true;
  if (schliessen) f.Close();
  FreeHandle();
  return false;
}

void LeseStart(Longint untere, Longint obere) {
  Xmax = Ymax = Zmax = untere;
  Xmin = Ymin = Zmin = obere;
  PPageAnz = 0;
  DPageAnz = 0;
  ReadError = false;
  WinkelNull();
}

static void SetMinMaxOBT() {
  const PunktRec& p = PRec[PunktCount - 1];
  if (p.X > Xmax) Xmax = p.X;
  if (p.X < Xmin) Xmin = p.X;
  if (p.Y > Ymax) Ymax = p.Y;
  if (p.Y < Ymin) Ymin = p.Y;
  if (p.Z > Zmax) Zmax = p.Z;
  if (p.Z < Zmin) Zmin = p.Z;
}

// Reads count numbers and the rest of their line, whose first 5 characters must be spaces; the
// read position is then before the line end.
static bool ReadZeile(Longint* v, int count) {
  const char* rest;
  size_t n;
  if (ScanLineLongs(v, count, rest, n)) return NurSpace(rest, std::min<size_t>(n, 5));
  for (int i = 0; i < count; ++i)
    if (!ScanLong(v[i])) return false;
  char r[5];
  return NurSpace(r, ScanRest(r, 5));
}

static bool Is16(Longint v) { return v >= -32768 && v <= 32767; }

// Reads PunktAnz point lines into pages; false (ReadError set) after a faulty line in quiet reading.
static bool ReadPunkte() {
  PPageAnz = PunktAnz / PunktMaxFrame + 1;
  for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
    PunktCount = 1;
    while (PunktAnz > 0 && PunktCount <= PunktMaxFrame) {
      Longint v[3];
      bool ok = ReadZeile(v, 3);
      const Longint x = v[0], y = v[1], z = v[2];
      ok = ok && Is16(x) && Is16(y) && Is16(z);
      if (!ok) {
        PPageAnz = PPageCount;
        return FalscheZeile(true);
      }
      ScanSkipLine();
      PunktRec& p = PRec[PunktCount - 1];
      p.X = Integer(x);
      p.Y = Integer(y);
      // Z of -32768 has no negation in 16 bits: it is stored as 32767, the nearest value, rather
      // than wrapping back to -32768 on the wrong side of the object.
      p.Z = z == -32768 ? Integer(32767) : Integer(-z);
      SetMinMaxOBT();
      ++PunktCount;
      --PunktAnz;
    }
    StorePunktPage(PPageCount);
  }
  return true;
}

// Reads DEckAnz triangle lines into pages, skipping ReadStep - 1 lines before each.
static bool ReadDEcke() {
  const Longint maxFarbe = KonvArr[OBT].MaxFarben - 1;
  DPageAnz = Integer(DEckAnz / DreieckMaxFrame + 1);
  for (DPageCount = 0; DPageCount < DPageAnz; ++DPageCount) {
    DEckCount = 1;
    while (DEckAnz > 0 && DEckCount <= DreieckMaxFrame) {
      for (Word k = 1; k < ReadStep; ++k) ScanSkipLine();
      Longint v[4];
      bool ok = ReadZeile(v, 4);
      const Longint a = v[0], b = v[1], c = v[2], col = v[3];
      // Point numbers count modulo 65536 and colours modulo 256, as the file's 16-bit and
      // 8-bit fields would hold them.
      ok = ok && Word(a) < PunktAnzOBT && Word(b) < PunktAnzOBT && Word(c) < PunktAnzOBT && Byte(col) <= maxFarbe;
      if (!ok) {
        DPageAnz = Integer(DPageCount);
        return FalscheZeile(false);   // ReadOBT closes the file
      }
      ScanSkipLine();
      DEckRec& t = DRec[DEckCount - 1];
      t.DPunkt1 = Word(a);
      t.DPunkt2 = Word(b);
      t.DPunkt3 = Word(c);
      t.Farbe = Byte(col);
      ++DEckCount;
      --DEckAnz;
    }
    StoreDEckPage(DPageCount);
  }
  return true;
}

void ReadOBT(Word Pos) {
  DirRec& row = OBTDir[Pos];
  LeseStart(-32768, 32767);

  // A file gone since the scan, a directory of an object's name, or one without permission.
  if (!ScanOpen(OBTPath + row.Name)) {
    LeseFehler(Pos, "Datei nicht lesbar: " + OBTPath + row.Name);
    return;
  }

  ScanReadLine(row.Kennung, 20);
  if (row.Kennung != KonvArr[OBT].Kopf1) {
    LeseFehler(Pos, "Kein \"Highlight f\x81r Windows\" Objekt");
    return;
  }
  ScanReadLine(row.Version, 20);

  Longint c;
  bool ok = ScanLong(c);
  ScanSkipLine();
  if (!ok || c < 0 || c > KonvArr[OBT].PunktMax) {
    LeseFehler(Pos, "Zuviele oder falsche Punktanzahl im Objekt");
    return;
  }
  PunktAnz = c;
  row.PunktAnz = c;
  if (!ReadPunkte()) {
    row.OBTTyp = Fehler;
    return;
  }
  PunktAnz = row.PunktAnz;
  PunktAnzOBT = PunktAnz;

  Longint d;
  ok = ScanLong(d);
  ScanSkipLine();
  if (!ok || d < 0 || d > KonvArr[OBT].DEckMax) {
    // The point pages stay for the caller to release.
    LeseFehler(Pos, "Zuviele oder falsche Dreieckanzahl im Objekt");
    return;
  }
  DEckAnzObt = d;
  row.DEckAnz = d;
  FStep = Word(d / 1500 + 1);
  if (FastRead) {
    DEckAnzObt = d / FStep;
    ReadStep = FStep;
  } else {
    ReadStep = 1;
  }
  DEckAnz = DEckAnzObt;
  if (!ReadDEcke()) {
    row.OBTTyp = Fehler;
    FreeHandle();
  }
  f.Close();
}
