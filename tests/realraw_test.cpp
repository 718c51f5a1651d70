// RAW and OBT files as other programs write them, through the real binary: LF line ends, %.6f
// with a trailing blank, 17 digits with exponents, quads, a byte-order mark, and a model in
// millimetres that views and converts as the same model in metres does.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/browser_fixtures.h"
#include "tests/support/runprog.h"
#include "tests/support/zoxrun.h"

namespace {

// Converts A.RAW of d to A.OBT in the browser's file mode (B.RAW only makes it a browser).
std::string Convert(const std::string& raw) {
  TempDir d;
  d.Write("A.RAW", raw);
  d.Write("B.RAW", "0 0 0 1 0 0 0 1 0\n");
  RunResult r = RunZox({"*"}, d.path, "TAB 1 F4 F1 J ESC");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return d.Exists("A.OBT") ? d.Read("A.OBT") : "(none)";
}

// Two triangles (0 0 0)(1 0 0)(0 1 0) and (0 0 0)(0 0 2)(1 1 1): times 10000, largest 20000.
const std::string kTwoObt =
    "HM_OBT\r\n1.000000\r\n6\r\n0 0 0\r\n10000 0 0\r\n0 10000 0\r\n0 0 0\r\n0 0 20000\r\n10000 10000 10000\r\n"
    "2\r\n0 1 2 0\r\n3 4 5 0\r\n";

TEST(RealWorldRaw, NumberStylesOfOtherProgramsConvert) {
  struct {
    const char* what;
    std::string raw;
  } cases[] = {
      {"CR LF as ZOX writes", "0 0 0 1 0 0 0 1 0\r\n0 0 0 0 0 2 1 1 1\r\n"},
      {"LF, %.6f with a trailing blank",
       "0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 1.000000 0.000000 \n"
       "0.000000 0.000000 0.000000 0.000000 0.000000 2.000000 1.000000 1.000000 1.000000 \n"},
      {"LF, 17 digits with exponents",
       "0.0000000000000000e+00 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000000e+00 "
       "0.0000000000000000e+00 0.0000000000000000e+00 0.0000000000000000e+00 1.0000000000000000e+00 "
       "0.0000000000000000e+00\n"
       "0.0000000000000000E+00 0.0000000000000000E+00 0.0000000000000000E+00 0.0000000000000000E+00 "
       "0.0000000000000000E+00 2.0000000000000000E+00 1.0000000000000000E+00 1.0000000000000000E+00 "
       "1.0000000000000000E+00\n"},
      {"CR alone, no final line end", "0 0 0 1 0 0 0 1 0\r0 0 0 0 0 2 1 1 1"},
      {"mixed, a byte-order mark", "\xEF\xBB\xBF" "0 0 0 1 0 0 0 1 0\n0 0 0 0 0 2 1 1 1\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Convert(c.raw), kTwoObt) << c.what;
}

TEST(RealWorldRaw, QuadsConvertAsTwoTriangles) {
  EXPECT_EQ(Convert("0 0 0 1 0 0 1 1 0 0 1 0\n"),
            "HM_OBT\r\n1.000000\r\n6\r\n0 0 0\r\n10000 0 0\r\n10000 10000 0\r\n0 0 0\r\n10000 10000 0\r\n"
            "0 10000 0\r\n2\r\n0 1 2 0\r\n3 4 5 0\r\n");
}

// Only a line of twelve numbers is a quad: nine numbers over two lines and three more on the
// second are a triangle with the rest of that line as its texture name, in every reading the user
// meets: the list's counts (quiet reading), the view's status line, a conversion in the browser,
// and zoxconv.
TEST(RealWorldRaw, TwelveNumbersOverTwoLinesAreATriangleAndATexture) {
  const std::string twoLines = "0 0 0 1 0 0\r\n1 1 0 0 1 0\r\n";
  const std::string triangle = "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n10000 0 0\r\n10000 10000 0\r\n1\r\n0 1 2 0\r\n";
  EXPECT_EQ(Convert(twoLines), triangle);

  TempDir d;
  d.Write("QUAD2.RAW", twoLines);
  const std::string view = d.path + "/view.png";
  RunResult r = RunZox({"QUAD2.RAW"}, d.path, ("snap:" + view + " ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot v = ReadSnapshot(view);
  ASSERT_TRUE(v.ok);
  EXPECT_TRUE(SameTextLine(v, TextsDrawn({{0, "    Name: QUAD2.RAW     Punkte:      3     Dreiecke:      1"}}, 0), 0));
  // The test sees the difference: the six points and two triangles of a quad are not that line.
  EXPECT_FALSE(SameTextLine(v, TextsDrawn({{0, "    Name: QUAD2.RAW     Punkte:      6     Dreiecke:      2"}}, 0), 0));

  d.Write("B.RAW", "0 0 0 1 0 0 0 1 0\n");   // a second object: the list, QUAD2.RAW in cell 1
  const std::string list = d.path + "/list.png";
  r = RunZox({"*"}, d.path, ("snap:" + list + " ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot b = ReadSnapshot(list);
  ASSERT_TRUE(b.ok);
  const int countY = 429 - TextHeight("X") - 5;
  EXPECT_TRUE(SameTextLine(b, TextsDrawn({{0, " P:      3  D:      1"}, {213, " P:      3  D:      1"}}, countY), countY));

  r = RunZoxconv({"-f", "obj", "--up=z", "QUAD2.RAW"}, d.path);   // z up: the numbers as written
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(d.Read("QUAD2.obj"),
            "# written by zoxconv\nmtllib QUAD2.mtl\no QUAD2\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl 0_1_0\nf 1 2 3\n");
}

// The same object in metres and in millimetres (coordinates up to 300000, whose product with 10000
// does not fit 32 bits): the same OBT, and the same picture on the screen.
TEST(RealWorldRaw, MillimetresViewAndConvertAsMetres) {
  const std::string metres = "0 0 0 250.5 0 0 0 300 12.25\n-100 -20.5 0 0 0 0 1.5 2.5 -3\n";
  const std::string mm = "0 0 0 250500 0 0 0 300000 12250\n-100000 -20500 0 0 0 0 1500 2500 -3000\n";
  const std::string obt = Convert(metres);
  EXPECT_EQ(Convert(mm), obt);
  // The largest coordinate, 300, became 32767; 250.5 became 250.5 / 300 * 32767 = 27360.4.
  EXPECT_NE(obt.find("\r\n27360 0 0\r\n0 32767 1338\r\n"), std::string::npos) << obt;

  TempDir a, b;
  a.Write("OBJ.RAW", metres);
  b.Write("OBJ.RAW", mm);
  for (const char* view : {"-V", "-O", "-3"}) {
    RunResult ra = RunZox({"OBJ.RAW", view}, a.path, ("snap:" + a.path + "/v.png ESC").c_str());
    RunResult rb = RunZox({"OBJ.RAW", view}, b.path, ("snap:" + b.path + "/v.png ESC").c_str());
    ASSERT_EQ(ra.exitCode, 0) << ra.out;
    ASSERT_EQ(rb.exitCode, 0) << rb.out;
    Snapshot sa = ReadSnapshot(a.path + "/v.png"), sb = ReadSnapshot(b.path + "/v.png");
    ASSERT_TRUE(sa.ok && sb.ok);
    EXPECT_GT(sa.Count(15, 0, 20, 639, 459), 200) << view;   // the object is drawn
    EXPECT_EQ(sa.pix, sb.pix) << view;
  }
}

// An OBT saved by a Linux editor opens in the view instead of failing.
TEST(RealWorldRaw, ObtWithLfLineEndsOpens) {
  TempDir d;
  d.Write("LF.OBT", "HM_OBT\n1.000000\n3\n0 0 0\n1000 0 0\n0 0 1000\n1\n0 1 2 4\n");
  RunResult r = RunZox({"LF.OBT"}, d.path, ("snap:" + d.path + "/v.png ESC").c_str());
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("Kein"), std::string::npos) << r.out;
  Snapshot s = ReadSnapshot(d.path + "/v.png");
  ASSERT_TRUE(s.ok);
  EXPECT_GT(s.Count(15, 0, 20, 639, 459), 200);
}

}  // namespace
