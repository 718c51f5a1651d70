// The wide line paths outside the whole-object reading: the browser's quiet reading and the
// single view's reading of pictures give the same rows and page store with and without the wide
// registers; a run of plain RAW lines keeps each line's texture; a triangle line naming the point
// one past the last is a fault however the file is read.
#include <gtest/gtest.h>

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

}  // namespace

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
