// The list pictures' scale, end to end: each of five known objects drawn in its list cell exactly
// where the list's fit puts it (the whole-screen fit divided by 3.6, about the cell's picture
// centre), compared pixel for pixel with a cell drawn here from the formulas. Leans on the real
// binary and, for the expected cells, on the graphics library in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"

namespace {

struct Obj {
  std::string file;
  long x0, x1, z0, z1;   // store bounds (the file's Z negated); Y is 0 throughout
  long pts[3][2];        // store X, Z of the three corners
};

// Tall (the height decides the scale) and wide (the width decides), with odd sums of bounds.
const Obj Tall{Dos("HM_OBT\n1.000000\n3\n0 0 0\n61 0 0\n0 0 -121\n1\n0 1 2 0\n"), 0, 61, 0, 121,
               {{0, 0}, {61, 0}, {0, 121}}};
const Obj Wide{Dos("HM_OBT\n1.000000\n3\n-101 0 0\n100 0 0\n-101 0 -41\n1\n0 1 2 5\n"), -101, 100, 0, 41,
               {{-101, 0}, {100, 0}, {-101, 41}}};

TEST(ListFit, PicturesWhereTheListsFitPutsThem) {
  TempDir dir;
  const std::vector<const Obj*> rows = {&Tall, &Wide, &Tall, &Wide, &Tall};
  for (size_t i = 0; i < rows.size(); ++i) dir.Write(std::string(1, char('A' + i)) + ".OBT", rows[i]->file);
  // The first picture is fitted with the half height the drawing centre holds when the list is
  // drawn: the screen's 239 after the start and after a single view, the list's 214 after a
  // rebuild within the list. The other pictures always with 214.
  struct Run {
    const char* keys;
    double firstV;
  };
  for (Run run : {Run{"", 239}, Run{"HOME", 214}, Run{"HOME 1 SPACE", 239}}) {
    const std::string shot = dir.path + "/s.png";
    RunResult r = RunZox({"*"}, dir.path, (std::string(run.keys) + " snap:" + shot + " ESC").c_str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Snapshot s = ReadSnapshot(shot);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.w, 640);

    // 640 x 480: list height 429 (479 - 47 - 3), centre of the list area (319, 214).
    const int dirY = 429, h2 = 319;
    ScreenInProcess();
    for (int cell = 0; cell < 5; ++cell) {
      const Obj& o = *rows[size_t(cell)];
      const double v = cell == 0 ? run.firstV : 214;
      const double a = h2 / double(o.x1 - o.x0 + 1), b = v / double(o.z1 - o.z0 + 1);
      const double zoom = std::min(a, b) * 1.8 / 3.6;
      const long ox = -((o.x1 + o.x0) / 2), oz = -((o.z1 + o.z0) / 2);
      const int col = cell % 3, fromTop = 2 - cell / 3;
      const int cx = col == 0 ? 319 / 3 : col == 1 ? 319 : 639 - 319 / 3;
      const int cy = fromTop == 1 ? 214 : dirY - 214 / 3;
      int sx[3], sy[3];
      for (int k = 0; k < 3; ++k) {
        sx[k] = int(std::trunc((o.pts[k][0] + ox) * zoom)) + cx;
        sy[k] = int(std::trunc((o.pts[k][1] + oz) * zoom)) + cy;
      }
      // The expected cell: its two text lines and the picture's three edges, in colour 15.
      ClearDevice();
      SetColor(15);
      const int left = col * 213, top = (dirY / 3) * fromTop;
      const int bottom = fromTop == 2 ? dirY : (dirY / 3) * (fromTop + 1);
      const std::string counts = " P:      3  D:      1";
      OutTextXY(Integer(left), Integer(top + 3), " " + std::string(1, char('A' + cell)) + ".OBT  V. 1.0");
      OutTextXY(Integer(left), Integer(bottom - TextHeight(counts) - 5), counts);
      for (int k = 0; k < 3; ++k)
        Line(Integer(sx[k]), Integer(sy[k]), Integer(sx[(k + 1) % 3]), Integer(sy[(k + 1) % 3]));
      // Inside the grid lines (x 213 and 425, y 143 and 285).
      const int x1 = left + 1, x2 = col == 2 ? 638 : left + 211;
      const int y1 = fromTop == 0 ? 1 : fromTop == 1 ? 144 : 286, y2 = fromTop == 1 ? 284 : bottom - 1;
      long differ = 0;
      for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) differ += s.at(x, y) != gScreen.pix[size_t(y) * 640 + x];
      EXPECT_EQ(differ, 0) << run.keys << ": cell " << cell << ", zoom " << zoom;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s.at(sx[k], sy[k]), 15) << run.keys << ": cell " << cell << " corner " << k;
    }
  }
}

}  // namespace
