// The OBT reader: reads one OBT file into the page store, completes its directory row, marks the
// row Fehler on a faulty file and hands the fault back; fills the request's mesh in the same scan.
// Leans on the page store (model/objekt.h), the shared scanner (model/textscan.h) and WinkelNull.
#include "model/readobt.h"

#include <algorithm>
#include <array>
#include <vector>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/meshdata.h"
#include "model/objekt.h"
#include "model/textscan.h"
#include "model/viewtransform.h"
#include "platform/cp437.h"

// The points of the file as written (Z not negated), kept while a mesh is being filled so that
// the triangles can take their corners.
static std::vector<std::array<Integer, 3>> MeshPunkte;

bool NurSpace(const std::string& Rest) { return Rest.find_first_not_of(' ') == std::string::npos; }

static bool NurSpace(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != ' ') return false;
  return true;
}

// A file that is not a valid object: the row marked, the fault in English with its line and the
// text the program ends with.
static void LeseFehler(ReadResult& e, DirRec& row, const std::string& Meldung, const char* fault, Longint line) {
  e.Fail(fault, line, Meldung);
  row.OBTTyp = Fehler;
  f.Close();
}

// A faulty point or triangle line, once the caller has counted the pages stored so far: the fault
// names the line by its real number in the file; ReadError set and those pages released. Returns
// false.
static bool FalscheZeile(ReadResult& e, bool schliessen, const char* fault) {
  e.Fail(fault, ScanZeile, "Fehler in  Zeilennr: " + StrW(ScanZeile, 5));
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

// Widens the bounding box by the n points from p, held in registers meanwhile.
static void Umfasse(const PunktRec* p, int n) {
  Longint x0 = Xmin, x1 = Xmax, y0 = Ymin, y1 = Ymax, z0 = Zmin, z1 = Zmax;
  for (int j = 0; j < n; ++j) {
    x0 = std::min<Longint>(x0, p[j].X), x1 = std::max<Longint>(x1, p[j].X);
    y0 = std::min<Longint>(y0, p[j].Y), y1 = std::max<Longint>(y1, p[j].Y);
    z0 = std::min<Longint>(z0, p[j].Z), z1 = std::max<Longint>(z1, p[j].Z);
  }
  Xmin = x0, Xmax = x1, Ymin = y0, Ymax = y1, Zmin = z0, Zmax = z1;
}

static void SetMinMaxOBT() { Umfasse(&PRec[PunktCount - 1], 1); }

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

// Lines read in one go at most.
constexpr int Stapel = 64;

static bool Is16(Longint v) { return v >= -32768 && v <= 32767; }

// Reads PunktAnz point lines into pages (and their corners for mesh, when there is one); false
// (ReadError set, the fault in e) after a faulty line.
static bool ReadPunkte(const Mesh* ziel, ReadResult& e) {
  // Points into the frame from slot PunktCount on; the caller widens the box.
  auto punkte = [mesh = ziel != nullptr](const Longint* v, int n) {
    PunktRec* p = &PRec[PunktCount - 1];
    for (int j = 0; j < n; ++j, v += 3) {
      if (mesh) MeshPunkte.push_back({Integer(v[0]), Integer(v[1]), Integer(v[2])});
      p[j].X = Integer(v[0]);
      p[j].Y = Integer(v[1]);
      // Z of -32768 has no negation in 16 bits: it is stored as 32767, the nearest value, rather
      // than wrapping back to -32768 on the wrong side of the object.
      p[j].Z = v[2] == -32768 ? Integer(32767) : Integer(-v[2]);
    }
  };
  static const Longint lo[3] = {-32768, -32768, -32768}, hi[3] = {32767, 32767, 32767};
  PPageAnz = PunktAnz / PunktMaxFrame + 1;
  for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
    PunktCount = 1;
    while (PunktAnz > 0 && PunktCount <= PunktMaxFrame) {
      // Runs of plain good lines in one go; any other line is read and judged one by one.
      Longint vs[3 * Stapel];
      const int n =
          ScanPlainLongs(vs, 3, lo, hi, int(std::min<Longint>({Stapel, PunktAnz, PunktMaxFrame - PunktCount + 1})));
      if (n > 0) {
        punkte(vs, n);
        Umfasse(&PRec[PunktCount - 1], n);
        PunktCount += n;
        PunktAnz -= n;
        continue;
      }
      Longint v[3];
      bool ok = ReadZeile(v, 3);
      ok = ok && Is16(v[0]) && Is16(v[1]) && Is16(v[2]);
      if (!ok) {
        PPageAnz = PPageCount;
        return FalscheZeile(e, true, "faulty point line");
      }
      ScanSkipLine();
      punkte(v, 1);
      SetMinMaxOBT();
      ++PunktCount;
      --PunktAnz;
    }
    StorePunktPage(PPageCount);
  }
  return true;
}

// Reads DEckAnz triangle lines into pages (and mesh's last object, when there is one), skipping
// ReadStep - 1 lines before each.
static bool ReadDEcke(Mesh* mesh, ReadResult& e) {
  const Longint maxFarbe = KonvArr[OBT].MaxFarben - 1;
  // n triangles of four numbers each into the frame from slot DEckCount on. The counts are
  // kept locally: a colour's byte store could alias any variable.
  auto dreiecke = [mesh](const Longint* v, int n) {
    DEckRec* t = &DRec[DEckCount - 1];
    for (int j = 0; j < n; ++j, v += 4) {
      if (mesh) {
        MeshTriangle m;
        for (int k = 0; k < 3; ++k)
          for (int i = 0; i < 3; ++i) m.v[k][i] = MeshPunkte[Word(v[k])][i];
        m.material = Byte(v[3]);
        mesh->objects.back().triangles.push_back(m);
      }
      t[j].DPunkt1 = Word(v[0]);
      t[j].DPunkt2 = Word(v[1]);
      t[j].DPunkt3 = Word(v[2]);
      t[j].Farbe = Byte(v[3]);
    }
    DEckCount += n;
    DEckAnz -= n;
  };
  // The plain lines' range: numbers outside it may still be good by the 16- and 8-bit rule below.
  const Longint lo[4] = {0, 0, 0, 0}, hi[4] = {PunktAnzOBT - 1, PunktAnzOBT - 1, PunktAnzOBT - 1, maxFarbe};
  DPageAnz = Integer(DEckAnz / DreieckMaxFrame + 1);
  for (DPageCount = 0; DPageCount < DPageAnz; ++DPageCount) {
    DEckCount = 1;
    while (DEckAnz > 0 && DEckCount <= DreieckMaxFrame) {
      if (ReadStep == 1) {
        Longint vs[4 * Stapel];
        const int n =
            ScanPlainLongs(vs, 4, lo, hi, int(std::min<Longint>({Stapel, DEckAnz, DreieckMaxFrame - DEckCount + 1})));
        dreiecke(vs, n);
        if (n > 0) continue;
      }
      for (Word k = 1; k < ReadStep; ++k) ScanSkipLine();
      Longint v[4];
      bool ok = ReadZeile(v, 4);
      const Longint a = v[0], b = v[1], c = v[2], col = v[3];
      // Point numbers count modulo 65536 and colours modulo 256, as the file's 16-bit and
      // 8-bit fields would hold them.
      ok = ok && Word(a) < PunktAnzOBT && Word(b) < PunktAnzOBT && Word(c) < PunktAnzOBT && Byte(col) <= maxFarbe;
      if (!ok) {
        DPageAnz = Integer(DPageCount);
        return FalscheZeile(e, false, "faulty triangle line");   // ReadOBTDatei closes the file
      }
      ScanSkipLine();
      dreiecke(v, 1);
    }
    StoreDEckPage(DPageCount);
  }
  return true;
}

ReadResult ReadOBTDatei(const ReadRequest& q, DirRec& row) {
  ReadResult e;
  const std::string& path = q.path;
  Mesh* const mesh = q.mesh;
  LeseStart(-32768, 32767);
  MeshPunkte.clear();

  // A file gone since the scan, a directory of an object's name, or one without permission.
  if (!ScanOpen(path)) {
    LeseFehler(e, row, "Datei nicht lesbar: " + Utf8ToCp437(path), "cannot be opened", 0);
    return e;
  }

  ScanReadLine(row.Kennung, 20);
  if (row.Kennung != KonvArr[OBT].Kopf1) {
    LeseFehler(e, row, "Kein \"Highlight f\x81r Windows\" Objekt", "no HM_OBT identification", 1);
    return e;
  }
  ScanReadLine(row.Version, 20);

  Longint c;
  bool ok = ScanLong(c);
  Longint zeile = ScanZeile;
  ScanSkipLine();
  if (!ok || c < 0 || c > KonvArr[OBT].PunktMax) {
    LeseFehler(e, row, "Zuviele oder falsche Punktanzahl im Objekt", "point count not a number or above 60000", zeile);
    return e;
  }
  if (mesh) {
    mesh->objects.push_back({q.stem, {}});
    MeshPunkte.reserve(size_t(c));
  }
  PunktAnz = c;
  row.PunktAnz = c;
  if (!ReadPunkte(mesh, e)) {
    row.OBTTyp = Fehler;
    return e;
  }
  PunktAnz = row.PunktAnz;
  PunktAnzOBT = PunktAnz;

  Longint d;
  ok = ScanLong(d);
  zeile = ScanZeile;
  ScanSkipLine();
  if (!ok || d < 0 || d > KonvArr[OBT].DEckMax) {
    // The point pages stay for the caller to release.
    LeseFehler(e, row, "Zuviele oder falsche Dreieckanzahl im Objekt", "triangle count not a number or above 60000",
               zeile);
    return e;
  }
  if (mesh) mesh->objects.back().triangles.reserve(size_t(d));
  DEckAnzObt = d;
  row.DEckAnz = d;
  FStep = Word(d / 1500 + 1);
  if (q.quiet) {
    DEckAnzObt = d / FStep;
    ReadStep = FStep;
  } else {
    ReadStep = 1;
  }
  DEckAnz = DEckAnzObt;
  if (!ReadDEcke(mesh, e)) {
    row.OBTTyp = Fehler;
    FreeHandle();
  }
  f.Close();
  MeshPunkte = {};
  return e;
}
