// The RAW reader (nine reals per triangle, name lines, texture names) and ReadObjekt, which loads
// any directory row for viewing and has the drawing layer choose its drawer (ChooseDrawer). Owns
// RAWKomma2, MaxRAWFarbe, RAWFarbe and the texture table. Leans on the page store, the shared
// scanner, the OBT reader and the view transform.
#include "model/readraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/textscan.h"
#include "model/viewtransform.h"

Longint RAWKomma2 = -RAWKomma;
Word MaxRAWFarbe = 8;
Word RAWFarbe = 0;
DrawerChoice ChooseDrawer = nullptr;

// The texture table: names in order of first appearance, each cut to 40 characters.
constexpr size_t TexturNameMax = 40;
constexpr size_t TexturMax = 80;   // characters of a line's texture name that are read
struct TexturEintrag {
  char Name[TexturNameMax];
  size_t Len;
};
static TexturEintrag TexturTab[100];
static Word TexturAnz = 0;

static Word TexturFarbe(const char* s, size_t n) {
  for (Word k = 0; k < TexturAnz; ++k)
    if (TexturTab[k].Len == n && std::memcmp(TexturTab[k].Name, s, n) == 0) return k;
  // A name longer than 40 characters is kept cut and so never matches itself again: every
  // occurrence takes a new entry.
  Word k = TexturAnz < MaxRAWFarbe ? TexturAnz++ : Word(MaxRAWFarbe - 1);
  TexturTab[k].Len = std::min(n, TexturNameMax);
  std::memcpy(TexturTab[k].Name, s, TexturTab[k].Len);
  return k;
}

void SetMinMaxRAW() {
  if (PunktCount > RAWPunktMaxFrame) {
    StorePunktPage(PPageCount);
    ++PPageCount;
    PPageAnz = PPageCount;
    PunktCount = 1;
  }
  RAWRec& p = RRec[PunktCount - 1];
  p.X = P1;
  p.Y = P2;
  p.Z = P3;
  if (Xmax < P1) Xmax = P1;
  if (Xmin > P1) Xmin = P1;
  if (Ymax < P2) Ymax = P2;
  if (Ymin > P2) Ymin = P2;
  if (Zmax < P3) Zmax = P3;
  if (Zmin > P3) Zmin = P3;
}

// r times factor, truncated toward zero; false when the product has no 32-bit value.
static bool Produkt(double r, double factor, Longint& out) {
  double t = std::trunc(r * factor);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  out = Longint(t);
  return true;
}

void ReadPunkteRAW() {
  PunktCount = 0;
  PunktAnz = 0;
  PPageCount = 0;
  Longint step = 1;
  RAWFarbe = 0;
  TexturAnz = 0;
  Longint zeile = 0;
  const double kXY = RAWKomma, kZ = RAWKomma2;
  char textur[TexturMax];

  while (!f.Eof()) {
    ++step;
    if (step <= ReadStep) {
      ScanSkipLine();
      continue;
    }
    // Blanks up to the end of the file are no line of data: a trailing empty line adds no
    // triangle at the origin.
    if (!ScanSkipBlanks()) break;
    double r[9] = {};
    bool ok = true;
    size_t texLen = 0;
    const char* rest;
    size_t restLen;
    if (ScanLineReals(r, 9, rest, restLen)) {
      texLen = std::min(restLen, TexturMax);
      std::memcpy(textur, rest, texLen);
    } else {
      for (int i = 0; i < 9 && ok; ++i) {
        ok = ScanReal(r[i]);
        if (!ok) r[i] = 0;
      }
      texLen = ok ? ScanRest(textur, TexturMax) : 0;
    }
    ScanSkipLine();
    ++zeile;

    Longint p[9];
    bool inRange = true;
    if (ok)
      for (int i = 0; i < 9; ++i) inRange = inRange && Produkt(r[i], i % 3 == 2 ? kZ : kXY, p[i]);
    if ((!ok && r[0] != 0) || !inRange) {
      PPageAnz = PPageCount;
      if (!FastRead) FatalEnde("Konvert Fehler in Zeilennr: " + StrW(zeile, 10));
      ReadError = true;
      FreeHandle();
      f.Close();
      return;
    }
    if (!ok) {
      // A name line starts the next object in the next colour. It leaves no triangle: a phantom
      // one at the origin would stretch the bounding box and the counts.
      RAWFarbe = RAWFarbe + 1 >= MaxRAWFarbe ? 0 : Word(RAWFarbe + 1);
      step = 1;
      continue;
    }
    if (!FastRead && texLen > 0) RAWFarbe = TexturFarbe(textur, texLen);

    for (int j = 0; j < 3; ++j) {
      ++PunktCount;
      P1 = p[3 * j];
      P2 = p[3 * j + 1];
      P3 = p[3 * j + 2];
      SetMinMaxRAW();
      RRec[PunktCount - 1].Farbe = Byte(RAWFarbe);
    }
    PunktAnz += PunktStep;
    step = 1;
  }
  PPageAnz = PPageCount;
  StorePunktPage(PPageCount);
  ++PPageCount;
  PPageAnz = PPageCount;
  DEckAnz = PunktAnz / 3;
}

static Longint Saturiert(int64_t v) { return v > 2147483647 ? Longint(2147483647) : Longint(v); }

void ReadRAW(Word Pos, RTyp Modus) {
  DirRec& row = OBTDir[Pos];
  if (Modus == Lesen) {
    RAWKomma2 = -RAWKomma;
    MaxRAWFarbe = 8;
  } else {
    RAWKomma2 = RAWKomma;
    FastRead = false;
    MaxRAWFarbe = KonvArr[RAW].MaxFarben;
  }
  LeseStart(-2147483647, 2147483647);
  FStep = 1;

  if (!ScanOpen(OBTPath + row.Name)) {
    if (!FastRead) FatalEnde("Datei nicht lesbar: " + OBTPath + row.Name);
    ReadError = true;
    row.OBTTyp = Fehler;
    return;
  }

  if (FastRead && f.size > 50000) {
    std::string line;
    ScanReadLine(line, 0);
    int64_t len2 = int64_t(ScanReadLine(line, 0));
    // An empty line 2 gives no estimate: then every line is read.
    if (len2 > 0) FStep = Word(std::min<int64_t>(f.size / len2 / 1500 + 1, 65535));
  }
  ReadStep = FastRead ? FStep : 1;

  ReadPunkteRAW();
  if (ReadError) {
    row.OBTTyp = Fehler;
    FreeHandle();
    return;
  }

  ZoomRealFaktor(32767);
  Xmax = Longint(std::trunc(Xmax / ZoomReal));
  Xmin = Longint(std::trunc(Xmin / ZoomReal));
  Ymax = Longint(std::trunc(Ymax / ZoomReal));
  Ymin = Longint(std::trunc(Ymin / ZoomReal));
  Zmax = Longint(std::trunc(Zmax / ZoomReal));
  Zmin = Longint(std::trunc(Zmin / ZoomReal));

  row.PunktAnz = Saturiert(int64_t(PunktAnz) * ReadStep);
  PunktAnzOBT = PunktAnz;
  row.DEckAnz = Saturiert(int64_t(DEckAnz) * ReadStep);
  DEckAnzObt = DEckAnz;
  FStep = Word(std::min<Longint>(DEckAnzObt / 1500 + 1, 65535));
  row.Version = "";
  f.Close();
}

void ReadObjekt(Word Pos) {
  DirRec& row = OBTDir[Pos];
  std::unique_ptr<Byte[]> buf(new Byte[BufMax]);
  ReadBuf = buf.get();
  if (row.OBTTyp == OBT) {
    ReadOBT(Pos);
    if (ChooseDrawer) ChooseDrawer(OBT);
  } else if (row.OBTTyp == RAW) {
    ReadRAW(Pos, Lesen);
    if (ChooseDrawer) ChooseDrawer(RAW);
  }
  if (row.OBTTyp == Fehler && row.Mark) {
    row.Mark = false;
    --MarkAnz;
  }
  ReadBuf = nullptr;
}
