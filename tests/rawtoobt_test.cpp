// RAW to OBT rounding: a scale factor that is no whole number, coordinates that land exactly on a
// half after scaling (away from zero on both sides, never to even), through the real binary's
// conversion; and the bounds of a scaled RAW object, truncated toward zero on both sides, from
// the reader in this process. Expected values are the exact quotients X * 32767 / M worked by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/settings.h"
#include "model/mesh.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "tests/support/store_fixture.h"
#include "tests/support/zoxrun.h"
#include "render/zoom.h"

namespace {

TEST(RawToObt, ScaledCoordinatesRoundHalvesAwayFromZero) {
  struct Case {
    const char* what;
    std::string raw, obt;
  };
  const std::vector<Case> cases = {
      // M = 100000 (10), ZoomReal = 100000 / 32767: 50000 -> 16383.5 -> 16384, 25000 -> 8191.75,
      // 7 -> 2.29, -5 -> -1.64, 1 -> 0.33.
      {"largest 10", Dos("10 5 -5 0.0007 2.5 -10 -0.0005 0.0001 0\n"),
       Dos("HM_OBT\n1.000000\n3\n32767 16384 -16384\n2 8192 -32767\n-2 0 0\n1\n0 1 2 0\n")},
      // M = 65534, ZoomReal = 2: 1 -> 0.5 -> 1, -1 -> -1, 5 -> 2.5 -> 3, -5 -> -3, 7 -> 3.5 -> 4,
      // 10001 -> 5000.5 -> 5001, -42001 -> -21000.5 -> -21001.
      {"ZoomReal 2", Dos("6.5534 0.0001 -0.0001 0.0005 -0.0005 0.0007 -6.5534 1.0001 -4.2001\n"),
       Dos("HM_OBT\n1.000000\n3\n32767 1 -1\n3 -3 4\n-32767 5001 -21001\n1\n0 1 2 0\n")},
      // M = 32768: ZoomReal = 32768 / 32767, so 16384 -> 16383.5 -> 16384 and -16384 -> -16384;
      // 32768 itself becomes 32767.
      {"just above the range", Dos("3.2768 1.6384 -1.6384 0 0 0 0 0 0\n"),
       Dos("HM_OBT\n1.000000\n3\n32767 16384 -16384\n0 0 0\n0 0 0\n1\n0 1 2 0\n")},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("R.RAW", c.raw);
    d.Write("S.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
    RunResult r = RunZox({"*"}, d.path, "TAB 1 F4 F1 J ESC");
    ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
    EXPECT_EQ(d.Read("R.OBT"), c.obt) << c.what;
  }
}

struct ScaledBounds : StoreFixture {};

TEST_F(ScaledBounds, TruncatedTowardZeroOnBothSides) {
  struct Case {
    const char* line;
    RTyp modus;
    Longint x0, x1, y0, y1, z0, z1;
  };
  // Store coordinates are the file's times 10000 (z times -10000 for viewing).
  const std::vector<Case> cases = {
      // M = 65534, ZoomReal 2: x 65534, -10001, 0; y 30001, -42001, 0; z -30001, 1, 0 (conversion)
      {"6.5534 3.0001 -3.0001 -1.0001 -4.2001 0.0001 0 0 0", Konvertieren, -5000, 32767, -21000, 15000, -15000, 0},
      // viewing: z 30001, -1, 0; -0.5 truncates to 0
      {"6.5534 3.0001 -3.0001 -1.0001 -4.2001 0.0001 0 0 0", Lesen, -5000, 32767, -21000, 15000, 0, 15000},
      // M = 100000, ZoomReal 100000 / 32767: x 100000, 7, -5 (-1.64); y 50000 (16383.5), 25000, 1
      {"10 5 -5 0.0007 2.5 -10 -0.0005 0.0001 0", Konvertieren, -1, 32767, 0, 16383, -32767, 0},
      {"-10 -5 5 -0.0007 -2.5 10 0.0005 -0.0001 0", Konvertieren, -32767, 1, -16383, 0, 0, 32767},
      {"-10 -5 5 -0.0007 -2.5 10 0.0005 -0.0001 0", Lesen, -32767, 1, -16383, 0, -32767, 0},
  };
  for (const Case& c : cases) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    Row("B.RAW", std::string(c.line) + "\r\n", RAW);
    FastRead = false;
    ReadRAW(1, c.modus);
    ASSERT_EQ(OBTDir[1].OBTTyp, RAW) << c.line;
    EXPECT_EQ(Xmin, c.x0) << c.line << " " << c.modus;
    EXPECT_EQ(Xmax, c.x1) << c.line << " " << c.modus;
    EXPECT_EQ(Ymin, c.y0) << c.line << " " << c.modus;
    EXPECT_EQ(Ymax, c.y1) << c.line << " " << c.modus;
    EXPECT_EQ(Zmin, c.z0) << c.line << " " << c.modus;
    EXPECT_EQ(Zmax, c.z1) << c.line << " " << c.modus;
  }
}

}  // namespace
