// View fitting on boxes where each extent in turn decides the scale, for every view with and
// without the pseudo-3D view, and a deep object in the pseudo-3D top view through the real
// binary. Expected scales and offsets are worked out by hand from the fit's formulas.
// Leans on ZoomFakt in this process and on the binary's snapshots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "tests/support/zoxrun.h"
#include "render/zoom.h"

namespace {

TEST(Fits, EachExtentInTurnDecides) {
  // h = 319, v = 239, k = 0.2. Keep is where an offset must stay as it was.
  constexpr Longint Keep = 4711;
  struct Case {
    const char* what;
    ATyp view;
    bool d3;
    Longint x0, x1, y0, y1, z0, z1;
    double zoom;
    Longint ox, oy, oz;
  };
  const Case cases[] = {
      // plain: a = h / (sX + 1), b = v / (sZ + 1), c = v / (sY + 1), d = h / (sY + 1)
      {"front, width", Vorne, false, 0, 400, 0, 10, 0, 100, 1.8 * 319 / 401, -200, -5, -50},
      {"front, height", Vorne, false, -3, 96, 0, 10, -401, 0, 1.8 * 239 / 402, -46, -5, 200},
      {"top, width", Oben, false, 0, 400, 0, 100, 0, 10, 1.8 * 319 / 401, -200, -50, -5},
      {"top, depth", Oben, false, 0, 100, -1, 400, 0, 10, 1.8 * 239 / 402, -50, -199, -5},
      {"right, depth", Rechts, false, 0, 10, 0, 400, 0, 100, 1.8 * 319 / 401, -5, -200, -50},
      {"right, height", Rechts, false, 0, 10, 0, 100, 7, 408, 1.8 * 239 / 402, -5, -50, -207},
      // pseudo-3D front: a = h / (sX + k sY + 1), b = v / (sZ + k sY + 1);
      // X -Trunc((Xmax + Xmin + k sY) / 2), Z -Trunc((Zmax + Zmin - k sY) / 2)
      {"3D front, width", Vorne, true, 0, 400, 0, 50, 0, 100, 1.8 * 319 / 411, -205, Keep, -45},
      {"3D front, height", Vorne, true, 0, 100, -20, 30, 0, 400, 1.8 * 239 / 411, -55, Keep, -195},
      // pseudo-3D top: a = h / (sX + k sZ + 1), c = v / (sY + k sZ + 1);
      // X -Trunc((Xmax + Xmin + k sZ) / 2), Y -Trunc((Ymax + Ymin - k sZ) / 2)
      {"3D top, width", Oben, true, 0, 400, 0, 100, 0, 50, 1.8 * 319 / 411, -205, -45, Keep},
      // the deep object: sY = 401, sZ = 49; X -Trunc(95.8 / 2) = -47, Y -Trunc(-208.8 / 2) = 104
      {"3D top, depth", Oben, true, -7, 93, -300, 101, 3, 52, 1.8 * 239 / (401 + 9.8 + 1), -47, 104, Keep},
      // pseudo-3D right: b = v / (sZ + k sX + 1), d = h / (sY + k sX + 1);
      // Y -Trunc((Ymax + Ymin + k sX) / 2), Z -Trunc((Zmax + Zmin - k sX) / 2)
      {"3D right, depth", Rechts, true, 0, 50, 0, 400, 0, 100, 1.8 * 319 / 411, Keep, -205, -45},
      {"3D right, height", Rechts, true, 0, 50, 0, 100, 0, 400, 1.8 * 239 / 411, Keep, -55, -195},
  };
  for (const Case& c : cases) {
    XMaxB2 = 319;
    YMaxB2 = 239;
    Ansicht = c.view;
    D3on = c.d3;
    Rotation = false;
    Xmin = c.x0, Xmax = c.x1, Ymin = c.y0, Ymax = c.y1, Zmin = c.z0, Zmax = c.z1;
    ZOffsetX = ZOffsetY = ZOffsetZ = Keep;
    ZoomFakt();
    EXPECT_NEAR(Zoom, c.zoom, 1e-12) << c.what;
    EXPECT_EQ(ZOffsetX, c.ox) << c.what;
    EXPECT_EQ(ZOffsetY, c.oy) << c.what;
    EXPECT_EQ(ZOffsetZ, c.oz) << c.what;
  }
  D3on = false;
  Ansicht = Vorne;
}

TEST(Fits, DeepObjectInThePseudo3DTopView) {
  // A(0,0,0), B(100,0,0), C(0,400,50) in store coordinates (the file's Z negated), colour 3.
  // Box sX 100, sY 400, sZ 50: a = 319 / 111, c = 239 / 411 decides, Zoom = 1.8 * 239 / 411;
  // X -Trunc(110 / 2) = -55, Y -Trunc(390 / 2) = -195. C lies 50 deep: shifted 10 right and up.
  TempDir dir;
  dir.Write("DEEP.OBT", Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 400 -50\n1\n0 1 2 3\n"));
  const std::string shot = dir.path + "/s.png";
  RunResult r = RunZox({"DEEP.OBT", "-O", "-3", "-M", "1"}, dir.path, ("snap:" + shot + " ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot s = ReadSnapshot(shot);
  ASSERT_TRUE(s.ok);
  const double zoom = 1.8 * 239 / 411;
  struct Corner {
    long x, y, d;
  };
  for (Corner p : {Corner{0, 0, 0}, Corner{100, 0, 0}, Corner{0, 400, 50}}) {
    const int sx = int(std::trunc((p.x - 55 + 0.2 * p.d) * zoom)) + 319;
    const int sy = int(std::trunc((p.y - 195 - 0.2 * p.d) * zoom)) + 239;
    EXPECT_EQ(s.at(sx, sy), 14) << p.x << "," << p.y << " at " << sx << "," << sy;
  }
  // Nothing of the object above A's row or below C's: the height fills 90 % of the screen.
  const int top = int(std::trunc(-195 * zoom)) + 239, bottom = int(std::trunc((400 - 195 - 10) * zoom)) + 239;
  EXPECT_EQ(s.Count(14, 0, 0, 639, top - 1), 0);
  EXPECT_EQ(s.Count(14, 0, bottom + 1, 639, 479), 0);
  EXPECT_GT(s.Count(14, 0, top, 639, top), 0);
}

}  // namespace
