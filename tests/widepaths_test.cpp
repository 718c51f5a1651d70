// The line paths with and without the processor's wide registers, which must read the same:
// whole objects (generated OBT and RAW files of a few thousand lines, with the odd but good lines
// other programs write among plain ones and faulty lines at known places) give the same mesh, the
// same page store and the same fault with the same line either way; so do the browser's quiet
// reading and the single view's reading of pictures, and the sheet. A run of plain RAW lines keeps
// each line's texture; a triangle line naming the point one past the last is a fault however the
// file is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/objekt.h"
#include "model/widelines.h"
#include "pictures/picture.h"
#include "pictures/sheet.h"
#include "tests/support/store_fixture.h"

namespace {

class WidePaths : public StoreFixture {};

// What one reading leaves: the row, the fault and its line, every stored page.
struct Read {
  bool ok = false;
  DirRec row;
  std::string fault;
  Longint line = 0;
  std::vector<Byte> pages;
};

Read ReadPicture(const std::string& path, bool quiet, bool wide) {
  const bool before = WideLinesOn;
  WideLinesOn = wide;
  Read r;
  r.ok = LoadPictureObjekt(path, Alle, quiet, r.row, r.fault, r.line);
  if (r.ok) r.pages = StoredPages();
  FreeHandle();
  WideLinesOn = before;
  return r;
}

void Same(const Read& a, const Read& b, const std::string& what) {
  EXPECT_EQ(a.ok, b.ok) << what;
  EXPECT_EQ(a.fault, b.fault) << what;
  EXPECT_EQ(a.line, b.line) << what;
  EXPECT_EQ(a.row.OBTTyp, b.row.OBTTyp) << what;
  EXPECT_EQ(a.row.PunktAnz, b.row.PunktAnz) << what;
  EXPECT_EQ(a.row.DEckAnz, b.row.DEckAnz) << what;
  EXPECT_EQ(a.row.Kennung, b.row.Kennung) << what;
  EXPECT_EQ(a.row.Version, b.row.Version) << what;
  EXPECT_TRUE(a.pages == b.pages) << what;
}

// n points on a grid and n triangles of colours 0..7, plain lines with a few odd ones among them.
std::string Obt(int n) {
  std::string s = "HM_OBT\r\n1.000000\r\n" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i % 97 * 10 - 400) + (i % 13 ? " " : "  ") + std::to_string(i / 97 * 7) + " " +
         std::to_string(i % 5 * -3) + (i % 11 ? "\r\n" : " \r\n");
  s += std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i)
    s += std::to_string(i) + " " + std::to_string((i + 1) % n) + " " + std::to_string((i + 7) % n) + " " +
         std::to_string(i % 8) + (i % 17 ? "\r\n" : "\n");
  return s;
}

// n triangles, a texture on most lines, a name line now and then.
std::string Raw(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i % 250 == 0) s += "Teil" + std::to_string(i) + "\r\n";
    const std::string a = std::to_string(i % 50) + ".25", b = std::to_string(i / 50) + ".5";
    s += a + " " + b + " 0 " + a + " 1 " + b + " -" + b + " 0.125 " + a;
    if (i % 4) s += " qx_Textur" + std::to_string(i % 7);
    s += "\r\n";
  }
  return s;
}

// Whole objects, read with a mesh and into the store.

struct WholeRead {
  bool ok = false;
  std::string fault;
  Longint line = 0;
  Mesh mesh;
  Longint points = 0, xmin = 0, xmax = 0, zmin = 0, zmax = 0;
  std::vector<Byte> pages;   // every point and triangle page as stored
};

WholeRead ReadWhole(const std::string& path, OTyp typ, bool wide) {
  const bool before = WideLinesOn;
  WideLinesOn = wide;
  WholeRead g;
  // With a mesh for the numbers and the fault, without one for the store as the viewer fills it.
  g.ok = LoadMesh(path, typ, &g.mesh, g.fault, g.line);
  FreeHandle();
  std::string fault;
  Longint line;
  if (LoadMesh(path, typ, nullptr, fault, line)) {
    g.points = PunktAnzOBT;
    g.xmin = Xmin, g.xmax = Xmax, g.zmin = Zmin, g.zmax = Zmax;
    g.pages = StoredPages();
  }
  FreeHandle();
  WideLinesOn = before;
  return g;
}

void SameWhole(const WholeRead& a, const WholeRead& b, const std::string& what) {
  EXPECT_EQ(a.ok, b.ok) << what;
  EXPECT_EQ(a.fault, b.fault) << what;
  EXPECT_EQ(a.line, b.line) << what;
  EXPECT_EQ(a.points, b.points) << what;
  EXPECT_EQ(std::vector<Longint>({a.xmin, a.xmax, a.zmin, a.zmax}),
            std::vector<Longint>({b.xmin, b.xmax, b.zmin, b.zmax}))
      << what;
  EXPECT_TRUE(a.pages == b.pages) << what;
  ASSERT_EQ(a.mesh.objects.size(), b.mesh.objects.size()) << what;
  ASSERT_EQ(a.mesh.materials.size(), b.mesh.materials.size()) << what;
  for (size_t i = 0; i < a.mesh.materials.size(); ++i) EXPECT_EQ(a.mesh.materials[i].name, b.mesh.materials[i].name);
  for (size_t i = 0; i < a.mesh.objects.size(); ++i) {
    const auto &x = a.mesh.objects[i].triangles, &y = b.mesh.objects[i].triangles;
    EXPECT_EQ(a.mesh.objects[i].name, b.mesh.objects[i].name) << what;
    ASSERT_EQ(x.size(), y.size()) << what;
    for (size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(x[k].material, y[k].material) << what << " triangle " << k;
      EXPECT_EQ(std::memcmp(x[k].v, y[k].v, sizeof x[k].v), 0) << what << " triangle " << k;
    }
  }
}

// An OBT of n points and n triangles; odd lines among the plain ones: a sign, leading zeros, a
// hexadecimal number, blanks before and after, CR alone, point numbers and colours that are good
// only modulo 65536 and 256, and at line bad (if any) a point beyond 16 bits, at line tab (if any)
// a tab after the last number, which the format does not allow there.
std::string OddObt(int n, int bad, int tab = 0) {
  std::mt19937 rng(3);
  std::string s = "HM_OBT\r\n1.000000\r\n" + std::to_string(n) + "\r\n";
  int line = 4;
  auto end = [&]() { return rng() % 13 == 0 ? "\r" : (rng() % 11 == 0 ? "  \r\n" : "\r\n"); };
  for (int i = 0; i < n; ++i, ++line) {
    std::string x = std::to_string(int(rng() % 65536) - 32768), y = std::to_string(int(rng() % 2000) - 1000);
    if (i % 17 == 0) x = "+" + std::to_string(rng() % 100);
    if (i % 19 == 0) y = "000" + std::to_string(rng() % 100);
    if (i % 23 == 0) y = "$" + std::string(1, "0123456789ABCDEF"[rng() % 16]);
    const std::string z = line == bad ? "40000" : std::to_string(int(rng() % 60000) - 30000);
    s += (i % 29 == 0 ? "  " : "") + x + " " + y + (i % 31 == 0 ? "\t" : " ") + z + (line == tab ? "\t\r\n" : end());
  }
  s += std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) {
    const unsigned a = rng() % unsigned(n), b = rng() % unsigned(n), c = rng() % unsigned(n), col = rng() % 8;
    const std::string aa = i % 37 == 0 ? std::to_string(a + 65536) : std::to_string(a);
    const std::string cc = i % 41 == 0 ? std::to_string(col + 256) : std::to_string(col);
    s += aa + " " + std::to_string(b) + " " + std::to_string(c) + " " + cc + end();
  }
  return s;
}

// A RAW of n triangles in the forms of other programs: plain lines, texture names, quads, name
// lines, exponents, long reals, blanks at the ends, LF alone; at line bad (if any) a word.
std::string OddRaw(int n, int bad) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> real(-99.0, 99.0);
  std::string s;
  char b[40];
  for (int i = 1; i <= n; ++i) {
    if (i % 97 == 0) {
      s += "Teil " + std::to_string(i) + "\r\n";
      continue;
    }
    const int count = i % 43 == 0 ? 12 : 9;
    for (int k = 0; k < count; ++k) {
      const char* form = i % 53 == 0 ? "%.17g" : (i % 59 == 0 ? "%.3e" : (i % 61 == 0 ? "%.6f" : "%.4f"));
      std::snprintf(b, sizeof b, form, real(rng));
      s += (k ? " " : "") + std::string(i == bad && k == 4 ? "x1" : b);
    }
    if (i % 3 == 0) s += " qx_Textur" + std::to_string(i % 5);
    if (i % 47 == 0) s += "   ";
    s += i % 7 == 0 ? "\n" : "\r\n";
  }
  return s;
}

}  // namespace

TEST_F(WidePaths, ObjectsReadTheSameEitherWay) {
  if (!WideLinesOn) GTEST_SKIP() << "this processor has no AVX2: both ways are the same way";
  struct Case {
    const char* name;
    std::string bytes;
    OTyp typ;
    bool good;
    Longint line;   // the faulty line
  };
  const Case cases[] = {
      {"GUT.OBT", OddObt(6000, 0), OBT, true, 0},
      {"FALSCH.OBT", OddObt(6000, 4321), OBT, false, 4321},
      {"TAB.OBT", OddObt(6000, 0, 2345), OBT, false, 2345},
      {"GUT.RAW", OddRaw(6000, 0), RAW, true, 0},
      {"FALSCH.RAW", OddRaw(6000, 3500), RAW, false, 3500},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    const WholeRead wide = ReadWhole(path, c.typ, true), narrow = ReadWhole(path, c.typ, false);
    EXPECT_EQ(wide.ok, c.good) << c.name << ": " << wide.fault;
    if (!c.good) {
      EXPECT_EQ(wide.line, c.line) << c.name;
    }
    SameWhole(wide, narrow, c.name);
  }
}

TEST_F(WidePaths, QuietAndPictureReadingTheSameEitherWay) {
  if (!WideLinesOn) GTEST_SKIP() << "this processor has no AVX2: both ways are the same way";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"SMALL.OBT", Obt(300)},
      {"BIG.OBT", Obt(6000)},   // more than 50000 bytes: the browser's list thins it
      {"SMALL.RAW", Raw(300)},
      {"BIG.RAW", Raw(4000)},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name, c.bytes);
    for (const bool quiet : {true, false}) {
      const std::string what = std::string(c.name) + (quiet ? " quiet" : " picture");
      const Read wide = ReadPicture(path, quiet, true), narrow = ReadPicture(path, quiet, false);
      EXPECT_TRUE(wide.ok) << what << ": " << wide.fault;
      EXPECT_GT(wide.row.PunktAnz, 0) << what;
      Same(wide, narrow, what);
    }
  }
}

// The sheet's cells: names, counts and pictures of good and faulty inputs, the same bytes either way.
TEST_F(WidePaths, TheSheetIsTheSameEitherWay) {
  if (!WideLinesOn) GTEST_SKIP() << "this processor has no AVX2: both ways are the same way";
  std::string bad = Obt(400);
  bad.replace(bad.rfind("\r\n400\r\n") + 7, 1, "400");   // the first triangle names the point one past the last
  const std::vector<std::string> inputs = {dir.Write("A.OBT", Obt(500)), dir.Write("B.RAW", Raw(800)),
                                           dir.Write("C.OBT", bad), dir.Write("D.OBT", Obt(7000)),
                                           dir.Write("E.RAW", Raw(5000))};
  std::string sheets[2], told[2];
  for (const bool wide : {true, false}) {
    const bool before = WideLinesOn;
    WideLinesOn = wide;
    PictureStyle style;
    style.size = 96;
    style.colour = true;
    std::string fault;
    const std::string out = dir.path + (wide ? "/wide.png" : "/narrow.png");
    EXPECT_TRUE(WriteSheet(inputs, out, style, 3,
                           [&](size_t i, bool ok, const std::string& f, long line) {
                             told[wide] += std::to_string(i) + (ok ? " ok " : " faulty ") + f + " " +
                                           std::to_string(line) + "\n";
                           },
                           fault))
        << fault;
    WideLinesOn = before;
    sheets[wide] = dir.Read(wide ? "wide.png" : "narrow.png");
  }
  EXPECT_TRUE(told[1].find("2 faulty") != std::string::npos) << told[1];
  EXPECT_EQ(told[1], told[0]);
  EXPECT_GT(sheets[1].size(), 100u);
  EXPECT_TRUE(sheets[1] == sheets[0]) << "the sheets differ";
}

TEST_F(WidePaths, ARunOfPlainLinesKeepsEachLinesTexture) {
  // Every line its own texture of five, in runs long enough for the wide path, then the same
  // texture for a run, then lines without one, which go on in the texture before them.
  std::string s;
  std::vector<std::string> want;
  for (int i = 0; i < 400; ++i) {
    std::string tex = i < 200 ? "Farbe" + std::to_string(i % 5) : i < 300 ? "Gleich" : "";
    s += std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 0 0 " + std::to_string(i) + " 1 0" +
         (tex.empty() ? "" : " " + tex) + "\r\n";
    want.push_back(tex.empty() ? "Gleich" : tex);
  }
  const std::string path = dir.Write("TEX.RAW", s);
  for (const bool wide : {true, false}) {
    const bool before = WideLinesOn;
    WideLinesOn = wide && before;
    Mesh mesh;
    std::string fault;
    Longint line = 0;
    ASSERT_TRUE(LoadMesh(path, RAW, &mesh, fault, line)) << fault;
    FreeHandle();
    WideLinesOn = before;
    ASSERT_EQ(mesh.objects.size(), 1u);
    const auto& t = mesh.objects[0].triangles;
    ASSERT_EQ(t.size(), want.size());
    for (size_t i = 0; i < t.size(); ++i) {
      const std::string got = t[i].material < mesh.materials.size() ? mesh.materials[t[i].material].name : "";
      EXPECT_EQ(got, want[i]) << (wide ? "wide" : "narrow") << " line " << i + 1;
    }
  }
  // The store as the viewer reads it the same either way (the colour of each triangle with it).
  if (WideLinesOn) Same(ReadPicture(path, false, true), ReadPicture(path, false, false), "TEX.RAW");
}

TEST_F(WidePaths, APointNumberEqualToThePointCountIsAFaultInEveryPath) {
  constexpr int n = 300;
  struct Case {
    int triangle;    // 0-based, the line that names the point
    long point;      // the number it names
    bool good;
  } cases[] = {
      {0, n, false}, {150, n, false}, {n - 1, n, false}, {150, n + 65536, false}, {150, n - 1, true},
  };
  for (const Case& c : cases) {
    std::string s = "HM_OBT\r\n1.000000\r\n" + std::to_string(n) + "\r\n";
    for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i % 7) + " " + std::to_string(-i) + "\r\n";
    s += std::to_string(n) + "\r\n";
    for (int i = 0; i < n; ++i)
      s += (i == c.triangle ? std::to_string(c.point) : std::to_string(i)) + " " + std::to_string((i + 1) % n) + " " +
           std::to_string((i + 2) % n) + " " + std::to_string(i % 8) + "\r\n";
    const std::string path = dir.Write("P.OBT", s);
    const Longint faultLine = 3 + n + 1 + c.triangle + 1;
    const std::string what = "triangle " + std::to_string(c.triangle) + " point " + std::to_string(c.point);
    for (const bool wide : {true, false}) {
      const bool before = WideLinesOn;
      WideLinesOn = wide && before;
      const std::string how = what + (WideLinesOn ? " wide" : " narrow");
      for (const bool withMesh : {true, false}) {
        Mesh mesh;
        std::string fault;
        Longint line = 0;
        const bool ok = LoadMesh(path, OBT, withMesh ? &mesh : nullptr, fault, line);
        FreeHandle();
        EXPECT_EQ(ok, c.good) << how << (withMesh ? " mesh" : " store");
        if (!c.good) {
          EXPECT_EQ(line, faultLine) << how << (withMesh ? " mesh" : " store");
        }
      }
      WideLinesOn = before;
      for (const bool quiet : {true, false}) {
        const Read r = ReadPicture(path, quiet, wide && before);
        EXPECT_EQ(r.ok, c.good) << how << (quiet ? " quiet" : " picture");
        EXPECT_EQ(r.row.OBTTyp == Fehler, !c.good) << how << (quiet ? " quiet" : " picture");
      }
    }
  }
}
