// The RAW reader (nine reals per triangle, name lines, texture names). Owns RAWKomma2, MaxRAWFarbe,
// RAWFarbe and the texture table; fills the request's mesh in the same scan.
// Leans on the page store, the shared scanner, the importer, the OBT reader and the view transform.
#include "model/readraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "state/settings.h"
#include "model/decimal.h"
#include "model/dirtable.h"
#include "model/import.h"
#include "model/meshdata.h"
#include "model/objekt.h"
#include "model/rawparallel.h"
#include "model/readobt.h"
#include "model/textscan.h"
#include "model/viewtransform.h"
#include "platform/cp437.h"
#include "platform/memory.h"
#include "platform/paths.h"

Longint RAWKomma2 = -RAWKomma;
Integer RAWStellen = 4;
Word MaxRAWFarbe = 8;
Word RAWFarbe = 0;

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

namespace {
// The reader's corners into the page store, SetMinMaxRAW for a whole file: the count and the
// bounds are held here while it is read, since the colour byte written into a page could stand for
// any program-wide variable and have them all read again at every corner. Zurueck hands them back.
struct RawEcken {
  Word pc = 0;
  Longint xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0;
  bool eine = false;   // a corner stored

  void Start() {
    pc = PunktCount;
    xmin = Xmin, xmax = Xmax, ymin = Ymin, ymax = Ymax, zmin = Zmin, zmax = Zmax;
    eine = false;
  }
  void Ecke(const Longint* e, Byte farbe) {
    if (++pc > RAWPunktMaxFrame) {
      PunktCount = pc;
      StorePunktPage(PPageCount);
      ++PPageCount;
      PPageAnz = PPageCount;
      pc = 1;
    }
    RAWRec& q = RRec[pc - 1];
    q.X = e[0];
    q.Y = e[1];
    q.Z = e[2];
    q.Farbe = farbe;
    xmin = std::min(xmin, e[0]), xmax = std::max(xmax, e[0]);
    ymin = std::min(ymin, e[1]), ymax = std::max(ymax, e[1]);
    zmin = std::min(zmin, e[2]), zmax = std::max(zmax, e[2]);
    eine = true;
  }
  // A triangle's three corners c (nine coordinates), counted in PunktAnz.
  void Dreieck(const Longint* c, Byte farbe) {
    Ecke(c + 0, farbe);
    Ecke(c + 3, farbe);
    Ecke(c + 6, farbe);
    PunktAnz += PunktStep;
  }
  // The count, the bounds and, in P1..P3, the last corner stored.
  void Zurueck() {
    PunktCount = pc;
    Xmin = xmin, Xmax = xmax, Ymin = ymin, Ymax = ymax, Zmin = zmin, Zmax = zmax;
    if (eine) P1 = RRec[pc - 1].X, P2 = RRec[pc - 1].Y, P3 = RRec[pc - 1].Z;
  }
};
}  // namespace

void SetMinMaxRAW() {
  RawEcken e;
  e.Start();
  --e.pc;   // the caller has counted the point already
  const Longint punkt[3] = {P1, P2, P3};
  e.Ecke(punkt, 0);   // the caller sets the point's colour
  e.Zurueck();
}

// The mesh side of one RAW read: the mesh and stem of the request, the object being filled, the
// materials by name and the current one.
namespace {
struct RawMesh {
  Mesh* mesh = nullptr;
  std::string stem;
  std::unordered_map<std::string, uint16_t> byName;
  int material = -1;   // none yet, or a name line came since
  bool object = false;  // an object has been started
  bool packed = false;  // objects pack their triangles
  bool ohneDreiecke = false;  // the triangles go to a sink: objects and materials only
  // Lines mostly repeat a name used just before: the last two names looked up, and the
  // material of each colour without a name, found without building a string or hashing.
  std::string recent[2];
  int recentMaterial[2] = {-1, -1};
  int byColour[256];

  void Reset(Mesh* m, const std::string& s, bool pack, bool keine) {
    mesh = m;
    stem = s;
    packed = pack;
    ohneDreiecke = keine;
    byName.clear();
    material = -1;
    object = false;
    recentMaterial[0] = recentMaterial[1] = -1;
    std::fill(std::begin(byColour), std::end(byColour), -1);
  }
  uint16_t Material(const std::string& name, Word farbe) {
    Mesh& m = *mesh;
    auto [it, neu] = byName.try_emplace(name, uint16_t(m.materials.size()));
    if (neu) m.materials.push_back(MeshColour(name, Byte(farbe)));
    return it->second;
  }
  int NamedMaterial(const char* s, size_t n, Word farbe) {
    for (int k = 0; k < 2; ++k)
      if (recentMaterial[k] >= 0 && recent[k].size() == n && std::memcmp(recent[k].data(), s, n) == 0) return recentMaterial[k];
    // The older one makes room.
    recent[1].swap(recent[0]);
    recentMaterial[1] = recentMaterial[0];
    recent[0].assign(s, n);
    return recentMaterial[0] = Material(recent[0], farbe);
  }
  int ColourMaterial(Word farbe) {
    int& k = byColour[farbe & 0xFF];
    if (k < 0 || farbe > 0xFF) k = Material("colour" + std::to_string(farbe), farbe);
    return k;
  }
  void Objekt(std::string name) {
    Mesh& m = *mesh;
    // The object before is complete: it gives back the room reserved for it.
    if (!m.objects.empty()) {
      auto& t = m.objects.back().triangles;
      if (t.capacity() > t.size() + t.size() / 2 + 64) t.shrink_to_fit();
    }
    m.objects.push_back({std::move(name), {}});
    if (packed) m.objects.back().triangles.PackExactly();
    // The first object has room for every triangle the rest of the file could hold (12 bytes a
    // line of twelve numbers, two triangles), up to a bound: no copies as it grows. Room that is
    // never filled is never touched, so it costs address space, not memory; large pages spare
    // the thousands of page faults of filling it.
    if (m.objects.size() == 1 && !ohneDreiecke) {
      auto& t = m.objects.back().triangles;
      t.reserve(size_t(std::min<int64_t>(f.size / 12, 1 << 22)));
      PreferLargePages(const_cast<void*>(t.Storage()), t.StorageBytes());
    }
    object = true;
    material = -1;
  }
  // The material of a data line's triangle, in its object: that of its texture name (blanks around
  // it are no part of it), or of the current colour when it has none.
  uint16_t DreiecksMaterial(const char* tex, size_t texLen) {
    if (!object) Objekt(stem);
    size_t a = 0, e = texLen;
    while (a < e && Blank(tex[a])) ++a;
    while (e > a && Blank(tex[e - 1])) --e;
    if (e > a) material = NamedMaterial(tex + a, e - a, RAWFarbe);
    else if (texLen > 0 || material < 0) material = ColourMaterial(RAWFarbe);
    return uint16_t(material);
  }
  // One data line's triangle: r as written, in its material.
  void Dreieck(const double* r, const char* tex, size_t texLen) {
    MeshTriangle t;
    t.material = DreiecksMaterial(tex, texLen);
    std::memcpy(t.v, r, sizeof t.v);
    mesh->objects.back().triangles.push_back(t);
  }
  static bool Blank(char c) { return uint8_t(c) <= 32; }
};
RawMesh Roh;

// The text of a name line: what was taken of it (start..read position, or across one refill) and
// the rest up to its end, which this takes; blanks around it are dropped.
std::string NamensZeile(const std::string& vorher, bool ganz, Longint fuellungen, size_t start) {
  std::string name;
  if (ScanRefills == fuellungen) name = vorher.substr(0, f.pos - start);
  else name = vorher + (ganz ? "" : std::string(reinterpret_cast<const char*>(f.buf), f.pos));
  std::string rest;
  ScanReadLine(rest, 255);
  name += rest;
  size_t a = name.find_first_not_of(" \t"), e = name.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : name.substr(a, e - a + 1);
}
}  // namespace

// r in the store's fixed point of RAWStellen decimal places, truncated toward zero; false when it
// has no 32-bit value. Powers of ten are exact doubles up to 1e22, so a coarser point divides by
// an exact power rather than multiplying by an inexact fraction. A product within (-2^31 - 1, 2^31)
// truncates to a 32-bit value, so the conversion itself truncates.
static inline bool Produkt(double r, double faktor, bool teilen, Longint& out) {
  const double x = teilen ? r / faktor : r * faktor;
  const bool passt = x > -2147483649.0 && x < 2147483648.0;
  out = passt ? Longint(x) : 0;
  return passt;
}

// The n coordinates of a line in fixed point, coordinate i by faktor[i]; false when one does not
// fit, and then p is of no use. The choice of dividing is made once a line, so that the usual
// multiplying never waits for a division, and the range is checked without a branch per number,
// two numbers at a time where the processor can: the same operations on each.
template <bool teilen, int n>
static inline bool Festpunkt(const double* r, const double* faktor, Longint* p) {
  bool passt = true;
  int i = 0;
#ifdef __SSE2__
  __m128d gut = _mm_castsi128_pd(_mm_set1_epi32(-1));
  for (; i + 2 <= n; i += 2) {
    const __m128d a = _mm_loadu_pd(r + i), k = _mm_loadu_pd(faktor + i);
    const __m128d x = teilen ? _mm_div_pd(a, k) : _mm_mul_pd(a, k);
    gut = _mm_and_pd(gut, _mm_and_pd(_mm_cmpgt_pd(x, _mm_set1_pd(-2147483649.0)),
                                     _mm_cmplt_pd(x, _mm_set1_pd(2147483648.0))));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm_cvttpd_epi32(x));
  }
  passt = _mm_movemask_pd(gut) == 3;
#endif
  for (; i < n; ++i) passt &= Produkt(r[i], faktor[i], teilen, p[i]);
  return passt;
}

template <int n>
static inline bool Festpunkt(bool teilen, const double* r, const double* faktor, Longint* p) {
  return teilen ? Festpunkt<true, n>(r, faktor, p) : Festpunkt<false, n>(r, faktor, p);
}

static double Zehnerpotenz(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// The fixed point of nine coordinates for the threads that read ahead.
namespace {
struct Umrechnung {
  bool teilen;
  const double* faktor;
};
}  // namespace
static bool Umrechnen(const double* r, const void* u, Longint* p) {
  const auto& k = *static_cast<const Umrechnung*>(u);
  return Festpunkt<9>(k.teilen, r, k.faktor, p);
}

// A line that starts with no number (after blanks): a name line, or one that is no data.
static bool NameLineAhead() {
  if (!ScanSkipBlanks()) return false;
  const uint8_t c = f.buf[f.pos];
  return !((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.');
}

// Lines read in one go at most.
constexpr int Stapel = 64;

// The characters after the ninth number that are read as its texture name.
constexpr size_t RestMax = 255;

// Set by ReadPunkteRAW when the file's coordinates did not fit RAWStellen: it has chosen fewer
// places, and the file must be read again.
static bool NochEinmal = false;

// The triangles the request's sink has had in this read: a second pass hands on only those after them.
static uint64_t Gesendet = 0;

void ReadPunkteRAW(const ReadRequest& q, ReadResult& e) {
  Mesh* const mesh = q.mesh;
  const bool quiet = q.quiet;
  PunktCount = 0;
  PunktAnz = 0;
  PPageCount = 0;
  Longint step = 1;
  RAWFarbe = 0;
  TexturAnz = 0;
  Longint zeile = 0;
  const bool teilen = RAWStellen < 0;
  const double kXY = Zehnerpotenz(teilen ? -RAWStellen : RAWStellen);
  const double kZ = RAWKomma2 < 0 ? -kXY : kXY;
  const double faktor[12] = {kXY, kXY, kZ, kXY, kXY, kZ, kXY, kXY, kZ, kXY, kXY, kZ};
  char zeilenRest[RestMax];
  const TriangleSink senke = q.sink;
  // The mesh's triangles go to the sink: the mesh keeps its objects and materials only.
  const bool senkeStattDreiecke = senke.put && mesh && senke.meshWithoutTriangles;
  if (mesh) {
    Roh.Reset(mesh, q.stem, q.packedMesh, senkeStattDreiecke);
    mesh->objects.clear();
    mesh->materials.clear();
  }
  std::string vorher;
  // After the first coordinate too large for the store: the largest magnitude of the file, and
  // nothing stored any more.
  bool zuGross = false;
  double groesste = 0;
  NochEinmal = false;
  int pause = 0;   // lines to read one by one before runs are tried again
  RawEcken ecken;
  ecken.Start();
  const bool alsMesh = mesh != nullptr;
  uint64_t gesehen = 0;
  const bool nurSenke = senke.put && (!alsMesh || senkeStattDreiecke);   // no store wanted
  // The store step of one triangle, however its line was read: the colour of its texture name
  // (texLen characters at tex, taken before the line end as they lie in the buffer only until
  // then), the mesh's triangle r as written (z not mirrored as in the view's store), and its
  // corners c in fixed point in the page store.
  // A sink alone needs no colour: a mesh and the store do.
  const bool farben = !quiet && (!nurSenke || senkeStattDreiecke);
  auto dreieck = [&](const Longint* c, const double* r, const char* tex, size_t texLen) __attribute__((always_inline)) {
    if (farben && texLen > 0) RAWFarbe = TexturFarbe(tex, texLen);
    const uint16_t material = senkeStattDreiecke ? Roh.DreiecksMaterial(tex, texLen) : 0;
    if (senke.put && ++gesehen > Gesendet) {
      senke.put(senke.context, r, material);
      ++Gesendet;
    }
    if (nurSenke) return;
    if (alsMesh) Roh.Dreieck(r, tex, texLen);
    ecken.Dreieck(c, Byte(RAWFarbe));
  };
  // A data line of nine numbers r, or twelve for a quad (triangles 1 2 3 and 1 3 4), in fixed
  // point through the store step. After the first coordinate too large for the store only the
  // largest magnitude is kept; false when a number is no finite real.
  auto datenZeile = [&](const double* r, bool quad, const char* tex, size_t texLen) __attribute__((always_inline)) {
    Longint p[12];
    if (!zuGross) zuGross = !(quad ? Festpunkt<12>(teilen, r, faktor, p) : Festpunkt<9>(teilen, r, faktor, p));
    if (zuGross) {
      bool endlich = true;
      for (int i = 0; i < (quad ? 12 : 9); ++i) {
        endlich = endlich && std::isfinite(r[i]);
        groesste = std::max(groesste, std::fabs(r[i]));
      }
      return endlich;
    }
    dreieck(p, r, tex, texLen);
    if (quad) {
      const Longint c[9] = {p[0], p[1], p[2], p[6], p[7], p[8], p[9], p[10], p[11]};
      const double zweites[9] = {r[0], r[1], r[2], r[6], r[7], r[8], r[9], r[10], r[11]};
      dreieck(c, zweites, tex, 0);
    }
    return true;
  };
  // Large files: their plain lines converted ahead by threads, the numbers as read kept for a
  // mesh; every other line, and whatever has an order, read here.
  const Umrechnung umrechnung{teilen, faktor};
  std::optional<ParallelRawLines> voraus;
  const bool zahlenBehalten = alsMesh || senke.put;
  const bool thinned = !quiet && ReadStep > 1;
  // A thinned picture's lines too: the threads convert every line, the reader takes one in
  // ReadStep, and the file is mapped, not copied.
  if (ReadStep == 1 || thinned) voraus.emplace(Umrechnen, &umrechnung, zahlenBehalten, nurSenke);
  const bool vorausAn = voraus && voraus->Active();

  while (!f.Eof()) {
    ++step;
    if (step <= ReadStep) {
      // A plain line the threads have read is passed over by its end as they found it.
      if (thinned && vorausAn && !zuGross) {
        if (const PlainRawLine* l = voraus->At(f.pos)) {
          f.pos = l->next;
          ++ScanZeile;
          continue;
        }
      }
      // A thinned picture still reads the name lines, whose colours tell the objects apart.
      if (!(thinned && NameLineAhead())) {
        ScanSkipLine();
        continue;
      }
    }
    // Blanks up to the end of the file are no line of data: a trailing empty line adds no
    // triangle at the origin.
    if (!ScanSkipBlanks()) break;
    if (vorausAn && !zuGross) {
      if (const PlainRawLine* l = voraus->At(f.pos)) {
        // As the run below takes plain lines, as long as they follow one another.
        for (;;) {
          ++zeile;
          dreieck(voraus->Fixed(l), zahlenBehalten ? voraus->Reals(l) : nullptr, voraus->Text(l->rest), std::min<size_t>(l->restLen, TexturMax));
          ++ScanZeile;
          const PlainRawLine* weiter = thinned ? nullptr : voraus->After(l);
          if (!weiter) break;
          l = weiter;
        }
        f.pos = l->next;
        step = 1;
        continue;
      }
    }
    if (pause > 0) {
      --pause;
    } else if (ReadStep == 1 && !zuGross) {
      // Runs of plain lines (nine short numbers, maybe a texture name, the line end) in one go:
      // for them the line-by-line path below comes to just this. After a line of another kind
      // the next few lines are not tried, as files of long numbers would be tried in vain.
      double rs[9 * Stapel];
      const char* reste[Stapel];
      size_t restLaengen[Stapel];
      const int n = ScanPlainReals(rs, 9, Stapel, reste, restLaengen);
      for (int j = 0; j < n; ++j) {
        ++zeile;
        datenZeile(rs + 9 * j, false, reste[j], std::min(restLaengen[j], TexturMax));   // short numbers are finite
      }
      if (n > 0) {
        step = 1;
        continue;
      }
      pause = 8;
    }
    double r[12];   // every number used is written first: no zeroing a line
    bool ok = true;
    const char* rest;
    size_t restLen;
    bool eineZeile = true;   // the nine numbers lie on one physical line
    if (!ScanLineReals(r, 9, rest, restLen)) {
      // A mesh names its objects by the name lines: keep the line's start before it is taken.
      bool ganz = false;
      Longint fuellungen = ScanRefills;
      size_t start = f.pos;
      if (alsMesh) ganz = ScanPeekLine(vorher, 255);
      const Longint ersteZeile = ScanZeile;
      for (int i = 0; i < 9 && ok; ++i) {
        ok = ScanReal(r[i]);
        if (!ok) r[i] = 0;
      }
      eineZeile = ScanZeile == ersteZeile;
      restLen = ok ? ScanRest(zeilenRest, RestMax) : 0;
      rest = zeilenRest;
      if (alsMesh && !ok && r[0] == 0) {
        ++zeile;
        RAWFarbe = RAWFarbe + 1 >= MaxRAWFarbe ? 0 : Word(RAWFarbe + 1);
        step = 1;
        Roh.Objekt(NamensZeile(vorher, ganz, fuellungen, start));
        continue;
      }
    }
    // Twelve numbers on one line and nothing else: a quad, as non-triangulating exporters write
    // them; nine numbers spread over lines and three more are a triangle and its texture name, as
    // ever. The rest starts with the blank after the ninth number; a letter after it is a texture
    // name at once.
    const bool quad = ok && eineZeile && restLen > 1 && uint8_t(rest[1]) <= '9' && ParseReals(rest, restLen, r + 9, 3);
    const size_t texLen = quad ? 0 : std::min(restLen, TexturMax);
    const Longint anZeile = ScanZeile;
    const bool endlich = !ok || datenZeile(r, quad, rest, texLen);
    ScanSkipLine();
    ++zeile;

    if ((!ok && r[0] != 0) || !endlich) {
      ecken.Zurueck();
      PPageAnz = PPageCount;
      e.Fail(ok ? "number out of range" : "not a number", anZeile, "Konvert Fehler in Zeilennr: " + StrW(zeile, 10));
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
    step = 1;
  }
  ecken.Zurueck();
  PPageAnz = PPageCount;
  if (zuGross) {
    // Large coordinates are no fault (models in millimetres): the file is read again at the
    // finest fixed point that holds its largest coordinate.
    Longint probe;
    do --RAWStellen;
    while (!Produkt(groesste, Zehnerpotenz(RAWStellen < 0 ? -RAWStellen : RAWStellen), RAWStellen < 0, probe));
    NochEinmal = true;
    return;
  }
  StorePunktPage(PPageCount);
  ++PPageCount;
  PPageAnz = PPageCount;
  DEckAnz = PunktAnz / 3;
}

static Longint Saturiert(int64_t v) { return v > 2147483647 ? Longint(2147483647) : Longint(v); }

// One pass over the file: opened, the preview's estimate, every line read. False when the row
// turned Fehler (the store then empty, the fault in e).
static bool RAWDurchgang(const ReadRequest& q, DirRec& row, ReadResult& e) {
  const std::string& path = q.path;
  LeseStart(-2147483647, 2147483647);
  FStep = 1;

  if (!ScanOpen(path)) {
    e.Fail("cannot be opened", 0, "Datei nicht lesbar: " + Utf8ToCp437(path));
    ReadError = true;
    row.OBTTyp = Fehler;
    return false;
  }

  if (q.quiet && f.size > 50000) {
    std::string line;
    ScanReadLine(line, 0);
    int64_t len2 = int64_t(ScanReadLine(line, 0));
    // An empty line 2 gives no estimate: then every line is read.
    if (len2 > 0) FStep = Word(std::min<int64_t>(f.size / len2 / 1500 + 1, 65535));
  }
  ReadStep = q.quiet ? FStep : std::max<Word>(q.lineStride, 1);

  ReadPunkteRAW(q, e);
  if (ReadError) {
    row.OBTTyp = Fehler;
    FreeHandle();
    return false;
  }
  return true;
}

// A file of another mesh format (model/import.h), stored as a RAW file of the same triangles
// would be: every triangle in the finest fixed point that holds them, each in the viewer colour
// nearest its material's. False when the row turned Fehler (the store then empty).
static bool ImportDurchgang(const ReadRequest& q, DirRec& row, ReadResult& e) {
  const std::string& path = q.path;
  LeseStart(-2147483647, 2147483647);
  FStep = 1;
  ReadStep = 1;
  PunktCount = 0;
  PunktAnz = 0;
  PPageCount = 0;
  RAWFarbe = 0;
  TexturAnz = 0;
  Mesh eigenes;
  Mesh& mesh = q.mesh ? *q.mesh : eigenes;
  std::string fault;
  std::string dir, stem, ext;
  FSplit(path, dir, stem, ext);
  bool ok = ImportMesh(path, stem, mesh, fault);
  double groesste = 0;
  bool endlich = true;   // no NaN or infinity among the corners
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles)
      for (const auto& e : t.v)
        for (double c : e) {
          endlich = endlich && std::isfinite(c);
          groesste = std::max(groesste, std::fabs(c));
        }
  if (ok && !endlich) ok = false, fault = "number out of range";
  if (!ok) {
    mesh = Mesh{};
    e.Fail(fault.c_str(), 0, Utf8ToCp437(path + ": " + fault));
    ReadError = true;
    row.OBTTyp = Fehler;
    return false;
  }
  Longint probe;
  while (!Produkt(groesste, Zehnerpotenz(RAWStellen < 0 ? -RAWStellen : RAWStellen), RAWStellen < 0, probe)) --RAWStellen;
  const bool teilen = RAWStellen < 0;
  const double kXY = Zehnerpotenz(teilen ? -RAWStellen : RAWStellen);
  const double kZ = RAWKomma2 < 0 ? -kXY : kXY;
  const double faktor[9] = {kXY, kXY, kZ, kXY, kXY, kZ, kXY, kXY, kZ};
  std::vector<Byte> farbe;
  for (const MeshMaterial& m : mesh.materials) farbe.push_back(NearestColour(m.r, m.g, m.b));
  RawEcken ecken;
  ecken.Start();
  Longint p[9];
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles) {
      if (q.sink.put) q.sink.put(q.sink.context, &t.v[0][0], 0);
      if (q.sink.put && !q.mesh) continue;   // no store wanted
      Festpunkt<9>(teilen, &t.v[0][0], faktor, p);
      ecken.Dreieck(p, t.material < farbe.size() ? farbe[t.material] : Byte(0));
    }
  ecken.Zurueck();
  StorePunktPage(PPageCount);
  ++PPageCount;
  PPageAnz = PPageCount;
  DEckAnz = PunktAnz / 3;
  return true;
}

ReadResult ReadRAWDatei(const ReadRequest& anfrage, DirRec& row) {
  ReadResult e;
  ReadRequest q = anfrage;
  if (q.modus == Lesen) {
    RAWKomma2 = -RAWKomma;
    MaxRAWFarbe = 8;
  } else {
    RAWKomma2 = RAWKomma;
    q.quiet = false;   // the conversion reads every line
    MaxRAWFarbe = KonvArr[RAW].MaxFarben;
  }
  RAWStellen = 4;
  Gesendet = 0;
  if (IsImportName(q.path)) {
    if (!ImportDurchgang(q, row, e)) return e;
  } else {
    for (;;) {
      if (!RAWDurchgang(q, row, e)) return e;
      if (!NochEinmal) break;
      FreeHandle();   // at a coarser fixed point, once more from the start
    }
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
  return e;
}
