// RAW files read with the threads that convert plain lines ahead and without them must leave the
// very same store: the same points with their colours, counts, bounds, fixed point, fault and
// fatal message. The files mix plain lines with every other form the reader knows, and are cut
// into chunks of a few lines, so that each form, fault and Ctrl-Z lies at a chunk edge somewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "export/formats.h"
#include "model/mesh.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/rawparallel.h"
#include "model/readraw.h"
#include "model/widelines.h"
#include "tests/support/store_fixture.h"

namespace {

struct Gelesen {
  OTyp typ = Fehler;
  Longint punkte = 0, dreiecke = 0, zeilePunkte = 0;
  Longint bounds[6] = {};
  Integer stellen = 0;
  Word farbe = 0;
  std::vector<Byte> punkteBytes;   // every stored point, 13 bytes each
};

class ParallelRaw_ : public StoreFixture {
 protected:
  void TearDown() override {
    ParallelRaw = ParallelRawSettings{};
    StoreFixture::TearDown();
  }
  static void Settings(bool threads, size_t chunk) {
    ParallelRaw = ParallelRawSettings{};
    ParallelRaw.on = threads;
    ParallelRaw.minSize = 0;
    ParallelRaw.minSizeStoreless = 0;
    ParallelRaw.chunk = chunk;
    ParallelRaw.threads = 3;
  }
  // An empty store and the file T.RAW in row 1, to be read as threads says.
  void Vorbereiten(const std::string& bytes, bool threads, size_t chunk) {
    Settings(threads, chunk);
    FreeHandle();
    OBTDir[1] = DirRec{};
    Row("T.RAW", bytes, RAW);
    ParallelRawTaken = 0;
  }
  Gelesen Lies(const std::string& bytes, RTyp modus, bool quiet, bool threads, size_t chunk) {
    Vorbereiten(bytes, threads, chunk);
    ReadBuf = buf.data();
    FastRead = quiet;
    ReadError = false;
    if (modus == Lesen) ReadObjekt(1);
    else ReadRAW(1, modus);
    return Gespeichert();
  }
  // A picture's thinned reading: one plain line in stride, every name line.
  Gelesen LiesDuenn(const std::string& bytes, Word stride, bool threads, size_t chunk) {
    Vorbereiten(bytes, threads, chunk);
    ReadRequest q;
    q.path = dir.path + "/T.RAW";
    q.typ = RAW;
    q.lineStride = stride;
    const ReadResult e = ReadObject(q, OBTDir[1]);
    EXPECT_TRUE(e.done) << e.fault << " at line " << e.line;
    return Gespeichert();
  }
  // What the last reading left in the store.
  Gelesen Gespeichert() {
    Gelesen g;
    g.typ = OBTDir[1].OBTTyp;
    g.zeilePunkte = OBTDir[1].PunktAnz;
    if (g.typ == Fehler) return g;
    g.punkte = PunktAnz;
    g.dreiecke = DEckAnz;
    const Longint b[6] = {Xmin, Xmax, Ymin, Ymax, Zmin, Zmax};
    std::memcpy(g.bounds, b, sizeof b);
    g.stellen = RAWStellen;
    g.farbe = RAWFarbe;
    for (Longint m = 0; m < PunktAnz; ++m) {
      if (m % RAWPunktMaxFrame == 0) LoadPunktPage(m / RAWPunktMaxFrame, "Move Real PRec");
      const Byte* r = reinterpret_cast<const Byte*>(&RRec[m % RAWPunktMaxFrame]);
      g.punkteBytes.insert(g.punkteBytes.end(), r, r + sizeof(RAWRec));
    }
    return g;
  }
  std::string Fatal(const std::string& bytes, bool threads, size_t chunk) {
    Settings(threads, chunk);
    Row("T.RAW", bytes, RAW);
    return FatalOutput([&] {
      FastRead = false;
      ReadBuf = buf.data();
      ReadObjekt(1);
    });
  }
};

void Gleich(const Gelesen& a, const Gelesen& b, const std::string& was) {
  EXPECT_EQ(a.typ, b.typ) << was;
  EXPECT_EQ(a.punkte, b.punkte) << was;
  EXPECT_EQ(a.dreiecke, b.dreiecke) << was;
  EXPECT_EQ(a.zeilePunkte, b.zeilePunkte) << was;
  EXPECT_EQ(std::memcmp(a.bounds, b.bounds, sizeof a.bounds), 0) << was;
  EXPECT_EQ(a.stellen, b.stellen) << was;
  EXPECT_EQ(a.farbe, b.farbe) << was;
  EXPECT_EQ(a.punkteBytes.size(), b.punkteBytes.size()) << was;
  if (a.punkteBytes != b.punkteBytes) {
    size_t k = 0;
    while (k < std::min(a.punkteBytes.size(), b.punkteBytes.size()) && a.punkteBytes[k] == b.punkteBytes[k]) ++k;
    ADD_FAILURE() << was << ": points differ from point " << k / sizeof(RAWRec) + 1;
  }
}

// n lines of every kind, drawn at random: mostly plain lines of four decimals (some with texture
// names, short, cut at 40 or at 80 characters), and among them integers, signs, seventeen-digit
// and thirty-digit numbers, exponents, tabs, blanks around, empty lines, name lines, quads, a
// triangle over two lines, ten numbers on a line, and line ends CR LF, LF and CR alone.
std::string Datei(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> real(-99.0, 99.0);
  char b[64];
  auto zahl = [&](const char* form) {
    std::snprintf(b, sizeof b, form, real(rng));
    return std::string(b);
  };
  auto zahlen = [&](int k, const char* form, const char* sep = " ") {
    std::string s;
    for (int i = 0; i < k; ++i) s += (i ? sep : "") + zahl(form);
    return s;
  };
  const char* enden[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string s;
  for (int i = 0; i < n; ++i) {
    // Plain first lines: quiet reading takes its estimate from line 2.
    const unsigned art = i < 3 ? 39 : rng() % 40;
    std::string z;
    switch (art) {
      case 0: z = "Teil " + std::to_string(i); break;
      case 1: z = zahlen(12, "%.4f"); break;
      case 2: z = zahlen(5, "%.4f") + enden[rng() % 5] + zahlen(4, "%.4f"); break;
      case 3: z = zahlen(9, "%.17g"); break;
      case 4: z = zahlen(8, "%.4f") + " 0.123456789012345678901234567890"; break;
      case 5: z = zahlen(9, "%.3e"); break;
      case 6: z = zahlen(9, "%.4f", "\t"); break;
      case 7: z = (rng() % 2 ? "   " : "\t ") + zahlen(9, "%.4f") + "  "; break;
      case 8: z = ""; break;
      case 9: z = "  \t "; break;
      case 10: z = "1 -2 +3 4 5 6 7 8 9"; break;
      case 11: z = "-.5 5. +0.25 1 2 3 4 5 6"; break;
      case 12: z = zahlen(10, "%.4f"); break;
      case 13: z = zahlen(9, "%.4f") + " T" + std::to_string(rng() % 12); break;
      case 14: z = zahlen(9, "%.4f") + " " + std::string(45 + rng() % 50, char('a' + rng() % 3)); break;
      case 15: z = zahlen(9, "%.4f") + " 9x"; break;
      case 16: z = zahlen(9, "%.6f") + " Textur" + std::to_string(rng() % 4); break;
      default: z = zahlen(9, "%.4f"); break;
    }
    s += z + enden[rng() % 5];
  }
  return s;
}

// Line k (0-based) of s replaced by t.
std::string Ersetzt(const std::string& s, int k, const std::string& t) {
  size_t a = 0;
  for (int i = 0; i < k; ++i) a = s.find_first_of("\r\n", a) + 1, a += s[a - 1] == '\r' && s[a] == '\n';
  const size_t e = s.find_first_of("\r\n", a);
  return s.substr(0, a) + t + s.substr(e);
}

TEST_F(ParallelRaw_, TheSameStoreWithAndWithoutThreads) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  // Small enough (about 90 KB) that quiet reading reads every line.
  const std::string grund = Datei(1300, 11);
  struct Fall {
    std::string name, bytes;
    bool fault;       // read quietly only: aloud a fault ends the program
    size_t taken;     // lines the threads must have given at least
  };
  std::string plain;
  for (int i = 0; i < 1500; ++i) plain += std::to_string(i % 97) + ".5 1 2 3 4 5 6 7 -" + std::to_string(i) + "\n";
  std::vector<Fall> faelle = {
      {"mixed lines", grund, false, 500},
      {"byte-order mark", "\xEF\xBB\xBF" + grund, false, 500},
      {"no line end at the end", grund + "1 2 3 4 5 6 7 8 9", false, 500},
      {"Ctrl-Z as line 650", Ersetzt(grund, 650, "\x1A"), false, 250},
      {"Ctrl-Z within line 651", Ersetzt(grund, 651, "1 2 3 4 5 \x1A" "6 7 8 9"), false, 250},
      {"too large for four places at line 700", Ersetzt(grund, 700, "300000.5 1 2 3 4 5 6 7 8"), false, 500},
      {"too large for any place at line 900", Ersetzt(grund, 900, "1e300 1 2 3 4 5 6 7 8"), false, 300},
      {"only plain lines, LF", plain, false, 1400},
  };
  // Faults, each put where the chunks fall differently.
  for (int k : {3, 400, 401, 900, 1299}) {
    const size_t taken = size_t(k) / 3;
    faelle.push_back({"word at line " + std::to_string(k), Ersetzt(grund, k, "1 2 3 4 x5 6 7 8 9"), true, taken});
    faelle.push_back({"infinity at line " + std::to_string(k), Ersetzt(grund, k, "1 2 3 4 1e400 6 7 8 9"), true, taken});
  }
  for (const Fall& fall : faelle) {
    for (size_t chunk : {size_t(61), size_t(200), size_t(997), size_t(1) << 14}) {
      for (RTyp modus : {Lesen, Konvertieren}) {
        for (bool quiet : {false, true}) {
          if ((modus == Konvertieren && quiet) || (fall.fault && !quiet)) continue;
          const std::string was = fall.name + ", chunks of " + std::to_string(chunk) +
                                  (modus == Lesen ? ", viewing" : ", converting") + (quiet ? ", quiet" : "");
          const Gelesen ohne = Lies(fall.bytes, modus, quiet, false, chunk);
          EXPECT_EQ(ParallelRawTaken, 0u) << was;
          const Gelesen mit = Lies(fall.bytes, modus, quiet, true, chunk);
          // That the threads did read.
          EXPECT_GE(ParallelRawTaken, fall.taken) << was;
          EXPECT_EQ(ohne.typ == Fehler, fall.fault) << was;
          Gleich(ohne, mit, was);
        }
      }
    }
  }
}

// A picture's thinned reading takes the same lines, with the threads or without: they read every
// plain line ahead, the reader takes one in the stride and passes the others by their ends.
TEST_F(ParallelRaw_, AThinnedReadingKeepsTheSameStoreWithAndWithoutThreads) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  // Lines a thinned reading takes apart: plain ones, with texture names, blanks before, long
  // numbers the threads leave to the reader, empty lines, name lines, each line end.
  std::mt19937 rng(23);
  std::string grund;
  const char* enden[] = {"\r\n", "\n", "\r"};
  char b[300];
  for (int i = 0; i < 3000; ++i) {
    const double v = double(i % 211) * 0.25;
    switch (rng() % 12) {
      case 0: grund += "Teil " + std::to_string(i); break;
      case 1: grund += ""; break;
      case 2: std::snprintf(b, sizeof b, "  %.4f 1 2 3 4 5 6 7 -%.4f", v, v); grund += b; break;
      case 3: std::snprintf(b, sizeof b, "%.17g 1 2 3 4 5 6 7 8", v + 1.0 / 3); grund += b; break;
      case 4: std::snprintf(b, sizeof b, "%.4f 1 2 3 4 5 6 7 8 Textur%d", v, i % 5); grund += b; break;
      default: std::snprintf(b, sizeof b, "%.4f 1.5 2 3 4 5 6 7 %d", v, i); grund += b; break;
    }
    grund += enden[rng() % 3];
  }
  for (Word stride : {Word(2), Word(3), Word(7)}) {
    for (size_t chunk : {size_t(61), size_t(997), size_t(1) << 14}) {
      const std::string was = "stride " + std::to_string(stride) + ", chunks of " + std::to_string(chunk);
      const Gelesen ohne = LiesDuenn(grund, stride, false, chunk);
      EXPECT_EQ(ParallelRawTaken, 0u) << was;
      const Gelesen mit = LiesDuenn(grund, stride, true, chunk);
      // The threads gave the lines taken and most of those passed over.
      EXPECT_GE(ParallelRawTaken, 3000u / 2) << was;
      ASSERT_NE(ohne.typ, Fehler) << was;
      EXPECT_LE(ohne.dreiecke, Longint(3000 / stride + 600)) << was;
      Gleich(ohne, mit, was);
    }
  }
}

// A read that hands its triangles to a sink (zoxconv's stl made as the file is read) hands on
// exactly the mesh's triangles, once each: the stl made from them is the one made from the mesh,
// with threads or without, also when a coordinate too large makes the file be read twice.
TEST_F(ParallelRaw_, TheSinkGetsTheMeshTrianglesOnce) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  const std::string grund = Datei(1300, 31);
  const std::pair<const char*, std::string> faelle[] = {
      {"mixed lines", grund},
      {"Ctrl-Z as line 650", Ersetzt(grund, 650, "\x1A")},
      {"too large for four places at line 700", Ersetzt(grund, 700, "300000.5 1 2 3 4 5 6 7 8")},
      {"too large for four places at line 1299", Ersetzt(grund, 1299, "1 2 3 4 5 6 7 8 -300000.5")},
      {"too large for any place at line 5", Ersetzt(grund, 5, "1e300 1 2 3 4 5 6 7 8")},
  };
  struct Senke {
    std::string out;
    StlWriter stl;
    explicit Senke(const ExportOptions& o) : stl(o, out, Spill{}) {}
  };
  for (const auto& [name, bytes] : faelle)
    for (size_t chunk : {size_t(61), size_t(997), size_t(1) << 14})
      for (bool threads : {false, true})
        for (UpAxis up : {UpAxis::Z, UpAxis::Y}) {
          const std::string was = std::string(name) + ", chunks of " + std::to_string(chunk) +
                                  (threads ? ", threads" : "") + (up == UpAxis::Y ? ", y up" : "");
          Settings(threads, chunk);
          dir.Write("S.RAW", bytes);
          ExportOptions eo;
          eo.up = up;
          std::string erwartet;
          WriteStl(ReadRawMesh(dir.path + "/S.RAW", true), eo, erwartet);

          Senke senke(eo);
          ReadRequest q;
          q.path = dir.path + "/S.RAW";
          q.typ = RAW;
          q.countPagesOnly = true;
          q.sink = {[](void* s, const double* v, uint16_t) { static_cast<Senke*>(s)->stl.Add(v); }, &senke};
          ParallelRawTaken = 0;
          DirRec row;
          ASSERT_TRUE(ReadObject(q, row).done) << was;
          if (threads) {
            EXPECT_GE(ParallelRawTaken, 250u) << was;
          }
          EXPECT_GT(senke.stl.Count(), 600u) << was;
          senke.out.replace(StlWriter::kCountAt, 4, StlWriter::CountField(senke.stl.Count()));
          ASSERT_EQ(senke.out.size(), erwartet.size()) << was;
          EXPECT_TRUE(senke.out == erwartet) << was;
        }
}

// A read whose mesh keeps its objects and materials and hands its triangles to a sink (zoxconv's
// ply welded as the file is read) hands on the triangles of the mesh read whole, each once, with
// its material and in its object, and the same objects and materials: with threads or without,
// also when the file is read twice for its fixed point.
TEST_F(ParallelRaw_, ASinkInsteadOfTheMeshsTrianglesGetsThemWithTheirMaterialsAndObjects) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  const std::string grund = Datei(1300, 37);
  const std::pair<const char*, std::string> faelle[] = {
      {"mixed lines", grund},
      {"Ctrl-Z as line 650", Ersetzt(grund, 650, "\x1A")},
      {"too large for four places at line 700", Ersetzt(grund, 700, "300000.5 1 2 3 4 5 6 7 8 Neu")},
      {"name lines one after another at line 40", Ersetzt(grund, 40, "Leer\r\nAuch leer")},
  };
  struct Senke {
    const Mesh* mesh;
    std::vector<std::pair<size_t, MeshTriangle>> got;   // object and triangle
  };
  for (const auto& [name, bytes] : faelle)
    for (size_t chunk : {size_t(61), size_t(997), size_t(1) << 14})
      for (bool threads : {false, true}) {
        const std::string was = std::string(name) + ", chunks of " + std::to_string(chunk) + (threads ? ", threads" : "");
        Settings(threads, chunk);
        dir.Write("S.RAW", bytes);
        const Mesh whole = ReadRawMesh(dir.path + "/S.RAW", false);
        Mesh mesh;
        Senke senke{&mesh, {}};
        ReadRequest q;
        q.path = dir.path + "/S.RAW";
        q.typ = RAW;
        q.mesh = &mesh;
        q.countPagesOnly = true;
        q.sink = {[](void* s, const double* v, uint16_t material) {
                    Senke& k = *static_cast<Senke*>(s);
                    MeshTriangle t;
                    std::memcpy(t.v, v, sizeof t.v);
                    t.material = material;
                    k.got.emplace_back(k.mesh->objects.size() - 1, t);
                  },
                  &senke, true};
        ParallelRawTaken = 0;
        DirRec row;
        ASSERT_TRUE(ReadObject(q, row).done) << was;
        if (threads) {
          EXPECT_GE(ParallelRawTaken, 250u) << was;
        }
        EXPECT_EQ(row.DEckAnz, 0) << was << ": nothing stored";
        ASSERT_EQ(mesh.materials.size(), whole.materials.size()) << was;
        for (size_t k = 0; k < whole.materials.size(); ++k) {
          EXPECT_EQ(mesh.materials[k].name, whole.materials[k].name) << was;
          EXPECT_EQ(mesh.materials[k].r, whole.materials[k].r) << was;
        }
        // The whole mesh drops objects without triangles: the sink's are told apart by number.
        std::vector<std::pair<size_t, MeshTriangle>> want;
        size_t previous = SIZE_MAX, object = SIZE_MAX;
        for (size_t i = 0; i < senke.got.size(); ++i) {
          if (senke.got[i].first != previous) ++object, previous = senke.got[i].first;
          senke.got[i].first = object;
        }
        for (size_t o = 0; o < whole.objects.size(); ++o)
          for (const MeshTriangle& t : whole.objects[o].triangles) want.emplace_back(o, t);
        ASSERT_EQ(senke.got.size(), want.size()) << was;
        ASSERT_GT(want.size(), 600u) << was;
        for (size_t i = 0; i < want.size(); ++i) {
          ASSERT_EQ(senke.got[i].first, want[i].first) << was << " triangle " << i;
          EXPECT_EQ(senke.got[i].second.material, want[i].second.material) << was << " triangle " << i;
          EXPECT_EQ(std::memcmp(senke.got[i].second.v, want[i].second.v, sizeof want[i].second.v), 0) << was << " triangle " << i;
        }
      }
}

// A mesh read beside the store takes the threads' lines with their numbers as read: the same
// objects, materials and triangles to the bit, packed or not.
TEST_F(ParallelRaw_, TheSameMeshWithAndWithoutThreads) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  const std::string grund = Datei(1300, 23);
  const std::pair<const char*, std::string> faelle[] = {
      {"mixed lines", grund},
      {"Ctrl-Z as line 650", Ersetzt(grund, 650, "\x1A")},
      {"too large for four places at line 700", Ersetzt(grund, 700, "300000.5 1 2 3 4 5 6 7 8")},
  };
  auto lies = [&](const std::string& bytes, bool threads, bool packed, size_t chunk) {
    Settings(threads, chunk);
    dir.Write("M.RAW", bytes);
    ParallelRawTaken = 0;
    return ReadRawMesh(dir.path + "/M.RAW", packed);
  };
  for (const auto& [name, bytes] : faelle)
    for (size_t chunk : {size_t(61), size_t(997), size_t(1) << 14})
      for (bool packed : {false, true}) {
        const std::string was = std::string(name) + ", chunks of " + std::to_string(chunk) + (packed ? ", packed" : "");
        const Mesh ohne = lies(bytes, false, packed, chunk);
        const Mesh mit = lies(bytes, true, packed, chunk);
        EXPECT_GE(ParallelRawTaken, 250u) << was;
        ASSERT_EQ(ohne.materials.size(), mit.materials.size()) << was;
        for (size_t k = 0; k < ohne.materials.size(); ++k) EXPECT_EQ(ohne.materials[k].name, mit.materials[k].name) << was;
        ASSERT_EQ(ohne.objects.size(), mit.objects.size()) << was;
        size_t dreiecke = 0;
        for (size_t i = 0; i < ohne.objects.size(); ++i) {
          const TriangleList &a = ohne.objects[i].triangles, &b = mit.objects[i].triangles;
          EXPECT_EQ(ohne.objects[i].name, mit.objects[i].name) << was;
          ASSERT_EQ(a.size(), b.size()) << was << " object " << i;
          dreiecke += a.size();
          for (size_t t = 0; t < a.size(); ++t) {
            const MeshTriangle x = a[t], y = b[t];
            EXPECT_EQ(x.material, y.material) << was << " object " << i << " triangle " << t;
            EXPECT_EQ(std::memcmp(x.v, y.v, sizeof x.v), 0) << was << " object " << i << " triangle " << t;
          }
        }
        EXPECT_GT(dreiecke, 600u) << was;
      }
}

// Plain lines longer than the wide path's window of 64 bytes, whose texture name runs on past it
// wherever the numbers leave it: the threads read every one of them (the reader itself reads
// only what they cannot).
TEST_F(ParallelRaw_, TheThreadsReadLinesWhoseTextureRunsPastTheirWindow) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  std::mt19937 rng(7);
  std::string s;
  char b[200];
  constexpr int n = 3000;
  for (int i = 0; i < n; ++i) {
    double v[9];
    for (double& x : v) x = int(rng() % 200000 - 100000) / 10000.0;
    std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %s\r\n", v[0], v[1], v[2], v[3], v[4],
                  v[5], v[6], v[7], v[8], i % 3 ? "Gras" : "Erde_und_Steine");
    s += b;
  }
  for (bool viewing : {true, false}) {
    Settings(true, 997);
    ParallelRawTaken = 0;
    if (viewing) {
      Lies(s, Lesen, false, true, 997);
    } else {
      dir.Write("L.RAW", s);
      ReadRawMesh(dir.path + "/L.RAW", true);
    }
    EXPECT_GE(ParallelRawTaken, size_t(n - 1)) << (viewing ? "viewing" : "mesh");
  }
}

TEST_F(ParallelRaw_, FaultsEndWithTheSameMessage) {
  if (!WideLinesOn) GTEST_SKIP() << "without AVX2 the reader reads no lines ahead";
  const std::string grund = Datei(2000, 12);
  for (int k : {3, 999, 1998}) {
    for (size_t chunk : {size_t(61), size_t(997)}) {
      const std::string bytes = Ersetzt(grund, k, "1 2 3 4 x5 6 7 8 9");
      const std::string ohne = Fatal(bytes, false, chunk), mit = Fatal(bytes, true, chunk);
      EXPECT_NE(ohne.find("Konvert Fehler in Zeilennr:"), std::string::npos) << ohne;
      EXPECT_EQ(ohne, mit) << "line " << k << ", chunks of " << chunk;
    }
  }
}

}  // namespace
