// The graphics surface on a headless screen: start-up per mode, palette, colours, lines against
// a reference drawn pixel by pixel (clipped far off the screen too), triangle batches against
// their lines, rectangles, bars, the current position and snapshots read back through the PNG
// reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/snapshot.h"
#include "render/graph.h"
#include "tests/support/headless_screen.h"
#include "tests/support/zoxrun.h"

namespace {

Integer gDetectMode = 4;
Integer DetectForTest() { return gDetectMode; }

// Starts graphics headless: svgaMode < 0 gives the 16-colour driver, else SVGA256 in that mode.
Integer Start(int svgaMode) {
  gDetectMode = Integer(svgaMode);
  return StartHeadless(svgaMode >= 0 ? DetectForTest : nullptr);
}

bool OnScreen(long long x, long long y) { return x >= 0 && y >= 0 && x < gScreen.w && y < gScreen.h; }

// The ideal line sampled once per step of the longer axis, the other coordinate rounded to the
// nearest pixel, halves away from the start; every step walked, kept where it is on the screen.
Pixels RefLineWalk(long long x1, long long y1, long long x2, long long y2) {
  Pixels p;
  const long long dx = x2 - x1, dy = y2 - y1, n = std::max(std::llabs(dx), std::llabs(dy));
  if (n == 0) {
    if (OnScreen(x1, y1)) p.insert({int(x1), int(y1)});
    return p;
  }
  for (long long i = 0; i <= n; ++i) {
    long long x, y;
    if (std::llabs(dx) >= std::llabs(dy)) {
      x = x1 + (dx < 0 ? -i : i);
      const double t = std::floor(double(i) * double(std::llabs(dy)) / double(n) + 0.5);
      y = y1 + (dy < 0 ? -1 : 1) * (long long)t;
    } else {
      y = y1 + (dy < 0 ? -i : i);
      const double t = std::floor(double(i) * double(std::llabs(dx)) / double(n) + 0.5);
      x = x1 + (dx < 0 ? -1 : 1) * (long long)t;
    }
    if (OnScreen(x, y)) p.insert({int(x), int(y)});
  }
  return p;
}

// The same rule for lines too long to walk: only the steps whose long-axis coordinate is on
// the screen, the other coordinate in exact integer arithmetic.
Pixels RefLineHuge(long long x1, long long y1, long long x2, long long y2) {
  Pixels p;
  const long long dx = x2 - x1, dy = y2 - y1;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const long long n = xMajor ? std::llabs(dx) : std::llabs(dy), m = xMajor ? std::llabs(dy) : std::llabs(dx);
  const long long a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
  const int sa = (xMajor ? dx : dy) < 0 ? -1 : 1, sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const int lim = xMajor ? gScreen.w : gScreen.h;
  for (long long a = 0; a < lim; ++a) {
    const long long i = (a - a1) * sa;
    if (i < 0 || i > n) continue;
    const __int128 num = __int128(2) * i * m + n;
    const long long k = (long long)(num / (__int128(2) * n));
    const long long b = b1 + sb * k;
    const long long x = xMajor ? a : b, y = xMajor ? b : a;
    if (OnScreen(x, y)) p.insert({int(x), int(y)});
  }
  return p;
}

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Start(-1), grOk);
    ClearDevice();
  }
  void TearDown() override { CloseGraph(); }
};

struct LineCase {
  long long x1, y1, x2, y2;
};

// The pixels one line in colour c leaves on a cleared screen.
Pixels DrawnLine(long long x1, long long y1, long long x2, long long y2, Word c) {
  ClearDevice();
  SetColor(c);
  LineL(Longint(x1), Longint(y1), Longint(x2), Longint(y2));
  return Ink();
}

TEST_F(Graph, LinesDrawTheReferencePixelsIncludingBothEndsAndClipped) {
  const LineCase cases[] = {
      {10, 10, 20, 10},  {20, 10, 10, 10},   {7, 3, 7, 40},       {7, 40, 7, 3},     {5, 5, 40, 40},
      {40, 5, 5, 40},    {5, 5, 8, 30},      {8, 30, 5, 5},       {0, 0, 4, 1},      {4, 1, 0, 0},
      {0, 0, 1, 4},      {100, 100, 100, 100}, {0, 0, 639, 479},  {639, 0, 0, 479},  {-50, -20, 700, 500},
      {-30000, 240, 30000, 241}, {-30000, -30000, 30000, 30000}, {320, -30000, 321, 30000},
      {30000, -12345, -30000, 17000}, {-100, -100, -10, -5}, {-10, 5, 5, -10}, {650, 10, 700, 300},
      {-5, 479, 644, 479}, {639, -7, 639, 488}, {-20, 200, 20, 200}, {-32768, -32768, 32767, 32767},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    EXPECT_EQ(DrawnLine(c.x1, c.y1, c.x2, c.y2, 5), RefLineWalk(c.x1, c.y1, c.x2, c.y2));
    if (OnScreen(c.x1, c.y1)) {
      EXPECT_EQ(gScreen.pix[size_t(c.y1) * gScreen.w + c.x1], 5);
    }
    if (OnScreen(c.x2, c.y2)) {
      EXPECT_EQ(gScreen.pix[size_t(c.y2) * gScreen.w + c.x2], 5);
    }
    // The 16-bit entry draws the same where the coordinates fit.
    if (std::llabs(c.x1) < 32768 && std::llabs(c.y1) < 32768 && std::llabs(c.x2) < 32768 && std::llabs(c.y2) < 32768) {
      ClearDevice();
      Line(Integer(c.x1), Integer(c.y1), Integer(c.x2), Integer(c.y2));
      EXPECT_EQ(Ink(), RefLineWalk(c.x1, c.y1, c.x2, c.y2));
    }
  }
}

TEST_F(Graph, LinesFarBeyond16BitAreClippedNotWrapped) {
  const long long kMax = 2147483647LL, kMin = -2147483648LL;
  const LineCase cases[] = {
      {-2000000000, 100, 2000000000, 300},
      {320 - 1000000000, 240 - 2000000000, 320 + 1000000000, 240 + 2000000000},
      {kMin, kMin, kMax, kMax},
      {kMax, kMin, kMin, kMax},
      {kMin, 50, kMax, 50},
      {100, kMax, 101, kMin},
      {-70000, -1, 70000, 600},
      {5, 5, kMax, 6},
      {kMax, kMax, kMax - 10, kMax - 3},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2);
    EXPECT_EQ(DrawnLine(c.x1, c.y1, c.x2, c.y2, 9), RefLineHuge(c.x1, c.y1, c.x2, c.y2));
  }
  // Cross-check of the two references where both apply.
  EXPECT_EQ(RefLineHuge(-70000, -1, 70000, 600), RefLineWalk(-70000, -1, 70000, 600));
}

TEST_F(Graph, RandomLinesAroundTheScreenMatchTheReference) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> cx(-900, 1540), cy(-700, 1180), len(0, 40);
  for (int t = 0; t < 600; ++t) {
    long long x1 = cx(rng), y1 = cy(rng), x2, y2;
    if (t % 2) {
      x2 = x1 + len(rng) - 20;
      y2 = y1 + len(rng) - 20;
    } else {
      x2 = cx(rng);
      y2 = cy(rng);
    }
    ASSERT_EQ(DrawnLine(x1, y1, x2, y2, 15), RefLineWalk(x1, y1, x2, y2)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

TEST_F(Graph, LongLinesEndingOnTheScreenMatchTheReference) {
  // Lengths from a few thousand up past 16384 and 30000, their far end on the screen, where
  // any drift of an incremental minor step would show most.
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> len(1000, 40000), ex(0, 639), ey(0, 479), side(0, 3);
  for (int t = 0; t < 300; ++t) {
    const long long n = len(rng), x2 = ex(rng), y2 = ey(rng);
    long long x1, y1;
    switch (side(rng)) {
      case 0: x1 = x2 - n, y1 = ey(rng); break;
      case 1: x1 = x2 + n, y1 = ey(rng); break;
      case 2: x1 = ex(rng), y1 = y2 - n; break;
      default: x1 = ex(rng), y1 = y2 + n; break;
    }
    ASSERT_EQ(DrawnLine(x1, y1, x2, y2, 1), RefLineWalk(x1, y1, x2, y2)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

// Triangles drawn as a batch leave the screen that their three lines drawn one by one leave:
// every small shape (steps -5..5 each way, beyond the short-line range) at places that
// overlap in changing colours, so that the order shows, over the whole screen and across its
// edges, and larger ones; on three screen widths.
TEST_F(Graph, TriangleBatchesDrawWhatTheirLinesDraw) {
  struct Dreieck {
    Longint x[3], y[3];
  };
  for (int mode : {-1, 0, 4}) {
    ASSERT_EQ(Start(mode), grOk);
    const int W = gScreen.w, H = gScreen.h;
    std::vector<Dreieck> v;
    int t = 0;
    for (int dy3 = -5; dy3 <= 5; ++dy3)
      for (int dx3 = -5; dx3 <= 5; ++dx3)
        for (int dy2 = -5; dy2 <= 5; ++dy2)
          for (int dx2 = -5; dx2 <= 5; ++dx2, ++t) {
            // A sweep with steps of 5 and 3 pixels from 8 beyond one edge to 8 beyond the other.
            const Longint x1 = t * 5 % (W + 16) - 8, y1 = t * 5 / (W + 16) * 3 % (H + 16) - 8;
            v.push_back({{x1, x1 + dx2, x1 + dx2 + dx3}, {y1, y1 + dy2, y1 + dy2 + dy3}});
            // And each with its first corner just inside or beside a left or right, then a top
            // or bottom edge.
            const int rand = t % 16 < 8 ? t % 8 - 1 : t % 8 + 1;
            const Longint a = t % 32 < 16 ? rand : W - 1 - rand, b = t / 32 * 2 % H;
            v.push_back({{a, a + dx2, a + dx2 + dx3}, {b, b + dy2, b + dy2 + dy3}});
            const Longint c = t / 32 * 2 % W, d = t % 32 < 16 ? rand : H - 1 - rand;
            v.push_back({{c, c + dx2, c + dx2 + dx3}, {d, d + dy2, d + dy2 + dy3}});
          }
    std::mt19937 rng(unsigned(7 + mode));
    std::uniform_int_distribution<int> px(-12, W + 12), py(-12, H + 12), klein(-6, 6), gross(-300, 300);
    for (int i = 0; i < 20000; ++i) {
      const Longint x1 = px(rng), y1 = py(rng);
      auto d = [&] { return i % 4 ? klein(rng) : gross(rng); };
      const Longint x2 = x1 + d(), y2 = y1 + d();
      v.push_back({{x1, x2, x2 + d()}, {y1, y2, y2 + d()}});
    }
    std::vector<Longint> sx, sy;
    std::vector<int> q;
    std::vector<Word> farbe;
    for (size_t i = 0; i < v.size(); ++i) {
      for (int k = 0; k < 3; ++k) sx.push_back(v[i].x[k]), sy.push_back(v[i].y[k]);
      // The corners in a changed order, as a drawer's point numbers come.
      q.push_back(int(3 * i + 1)), q.push_back(int(3 * i)), q.push_back(int(3 * i + 2));
      farbe.push_back(Word(1 + i % 13 + (i / 13) % 3 * 100));
    }
    ClearDevice();
    for (size_t i = 0; i < v.size(); ++i) {
      SetColor(farbe[i]);
      const Longint* x = v[i].x;
      const Longint* y = v[i].y;
      LineL(x[1], y[1], x[0], y[0]);
      LineL(x[0], y[0], x[2], y[2]);
      LineL(x[2], y[2], x[1], y[1]);
    }
    const std::vector<uint8_t> soll = gScreen.pix;
    const Word sollFarbe = GetColor();
    ClearDevice();
    SetColor(1);
    // In batches of changing size, as the drawers hand them over.
    for (size_t i = 0, n = 1; i < v.size(); i += n, n = n * 3 % 1700 + 1)
      TrianglesL(sx.data(), sy.data(), q.data() + 3 * i, farbe.data() + i, std::min(n, v.size() - i));
    size_t anders = 0;
    for (size_t i = 0; i < soll.size(); ++i) anders += soll[i] != gScreen.pix[i];
    EXPECT_EQ(anders, 0u) << W << " x " << H;
    EXPECT_EQ(GetColor(), sollFarbe);
  }
}

TEST_F(Graph, RectangleIsAnOutlineAndBarFills) {
  SetColor(3);
  Rectangle(30, 20, 10, 5);   // corners in either order
  Pixels want;
  for (int x = 10; x <= 30; ++x) {
    want.insert({x, 5});
    want.insert({x, 20});
  }
  for (int y = 5; y <= 20; ++y) {
    want.insert({10, y});
    want.insert({30, y});
  }
  EXPECT_EQ(Ink(), want);
  EXPECT_EQ(gScreen.pix[size_t(20) * gScreen.w + 30], 3);

  ClearDevice();
  SetFillStyle(SolidFill, 6);
  Bar(-5, 470, 3, 490);   // clipped at the left and bottom edges
  Pixels bar;
  for (int y = 470; y <= 479; ++y)
    for (int x = 0; x <= 3; ++x) bar.insert({x, y});
  EXPECT_EQ(Ink(), bar);
  EXPECT_EQ(gScreen.pix[size_t(475) * gScreen.w + 2], 6);

  // The empty fill erases in colour 0 whatever colour comes with it.
  SetFillStyle(SolidFill, 2);
  Bar(100, 100, 120, 110);
  SetFillStyle(EmptyFill, GetMaxColor());
  Bar(105, 102, 110, 108);
  long twos = 0;
  for (const auto& [x, y] : Ink()) {
    EXPECT_FALSE(x >= 105 && x <= 110 && y >= 102 && y <= 108);
    if (x >= 100 && x <= 120 && y >= 100 && y <= 110) ++twos;
  }
  EXPECT_EQ(twos, 21 * 11 - 6 * 7);
  Bar(-100, -100, -1, -1);   // wholly off the screen: nothing, no fault
}

TEST_F(Graph, ClearDeviceAndCurrentPosition) {
  SetColor(7);
  Line(0, 0, 639, 479);
  MoveTo(50, 60);
  EXPECT_EQ(GetX(), 50);
  EXPECT_EQ(GetY(), 60);
  ClearDevice();
  EXPECT_TRUE(Ink().empty());
  EXPECT_EQ(GetX(), 0);
  EXPECT_EQ(GetY(), 0);
}

// The screen keeps a clear of its own until the pixels are next used: every way of using them
// (drawing, reading, copying, a snapshot) finds the screen cleared, and a drawing after it alone.
TEST_F(Graph, AClearHoldsForEveryUseThatFollows) {
  enum class Use { Read, Copy, Vector, Snapshot, DrawThenRead, ClearTwice, BarThenRead };
  for (Use use : {Use::Read, Use::Copy, Use::Vector, Use::Snapshot, Use::DrawThenRead, Use::ClearTwice,
                  Use::BarThenRead}) {
    SCOPED_TRACE(int(use));
    ASSERT_EQ(Start(-1), grOk);
    SetColor(7);
    for (int y = 0; y < 480; y += 3) Line(0, Integer(y), 639, Integer(479 - y));
    ClearDevice();
    std::vector<uint8_t> want(size_t(640) * 480, 0);
    std::vector<uint8_t> got;
    switch (use) {
      case Use::Read: {
        const Screen& s = gScreen;
        got.assign(s.pix.begin(), s.pix.end());
        break;
      }
      case Use::Copy: {
        const Screen copy = gScreen;
        got = copy.pix;
        break;
      }
      case Use::Vector: got = gScreen.pix; break;
      case Use::Snapshot: {
        TempDir d;
        ASSERT_TRUE(WriteSnapshot(d.path + "/s.png"));
        got = ReadSnapshot(d.path + "/s.png").pix;
        break;
      }
      case Use::DrawThenRead:
        SetColor(3);
        Line(10, 400, 20, 400);
        for (int x = 10; x <= 20; ++x) want[size_t(400) * 640 + x] = 3;
        got = gScreen.pix;
        break;
      case Use::ClearTwice:
        SetColor(5);
        Line(0, 0, 639, 0);
        ClearDevice();
        ClearDevice();
        got = gScreen.pix;
        break;
      case Use::BarThenRead:
        SetFillStyle(SolidFill, 2);
        Bar(600, 470, 639, 479);
        for (int y = 470; y < 480; ++y)
          for (int x = 600; x < 640; ++x) want[size_t(y) * 640 + x] = 2;
        got = gScreen.pix;
        break;
    }
    EXPECT_TRUE(got == want);
  }
}

TEST_F(Graph, ColoursAreMaskedToTheHighestNumber) {
  EXPECT_EQ(GetMaxColor(), 15);
  EXPECT_EQ(GetColor(), 15);   // the driver's default after start-up
  SetColor(7);
  EXPECT_EQ(GetColor(), 7);
  SetColor(20);
  EXPECT_EQ(GetColor(), 4);
  ASSERT_EQ(Start(3), grOk);
  EXPECT_EQ(GetMaxColor(), 255);
  EXPECT_EQ(GetColor(), 255);
  SetColor(300);
  EXPECT_EQ(GetColor(), 44);
  SetColor(200);
  Line(1, 1, 1, 1);
  EXPECT_EQ(gScreen.pix[size_t(gScreen.w) + 1], 200);
}

int Round8(int v6) { return int(std::lround(v6 * 255.0 / 63.0)); }

TEST_F(Graph, ModesAndStartPalette) {
  // The 16-colour driver: 640 x 480 with the VGA colours.
  EXPECT_EQ(GetMaxX(), 639);
  EXPECT_EQ(GetMaxY(), 479);
  const int vga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
                          {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(gScreen.pal[i][ch], Round8(vga[i][ch])) << i;
  EXPECT_EQ(gScreen.pal[6][1], 85);

  const int sizes[5][2] = {{320, 200}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  for (int mode = 0; mode < 5; ++mode) {
    ASSERT_EQ(Start(mode), grOk) << mode;
    EXPECT_TRUE(GraphActive());
    EXPECT_EQ(GetMaxX(), sizes[mode][0] - 1);
    EXPECT_EQ(GetMaxY(), sizes[mode][1] - 1);
    EXPECT_EQ(gScreen.pal[9][2], 255);
    for (int i = 16; i < 256; ++i) EXPECT_EQ(gScreen.pal[i][0] + gScreen.pal[i][1] + gScreen.pal[i][2], 0);
  }
  EXPECT_EQ(Start(5), grInvalidMode);
  EXPECT_FALSE(GraphActive());
  EXPECT_EQ(GraphResult(), grOk);   // reading the result resets it
  EXPECT_EQ(Start(-1), grOk);
}

TEST_F(Graph, RegistrationAndErrorTexts) {
  EXPECT_GE(RegisterBGIfont(SmallFontProc), 0);
  EXPECT_GE(RegisterBGIdriver(EgaVgaDriverProc), 0);
  EXPECT_GE(RegisterBGIdriver(SVGA256), 0);
  EXPECT_GE(InstallUserDriver("SVGA256", DetectForTest), 0);
  EXPECT_EQ(GraphResult(), grOk);
  EXPECT_LT(RegisterBGIfont(EgaVgaDriverProc), 0);
  EXPECT_EQ(GraphResult(), grInvalidFont);
  EXPECT_LT(RegisterBGIdriver(SmallFontProc), 0);
  EXPECT_EQ(GraphResult(), grInvalidDriver);
  InstallUserDriver("SVGA256", nullptr);
  EXPECT_EQ(GraphErrorMsg(grOk), "No error");
  EXPECT_EQ(GraphErrorMsg(grNotDetected), "Graphics hardware not detected");
  for (Integer code = -20; code < 0; ++code) EXPECT_FALSE(GraphErrorMsg(code).empty());
}

TEST_F(Graph, SnapshotRoundTripHoldsColourNumbersAndAllRegisters) {
  ASSERT_EQ(Start(1), grOk);   // 640 x 400, 256 colours
  std::vector<Byte> rgb(256 * 3);
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = Byte(i % 64);
    rgb[3 * i + 1] = Byte((i * 7) % 64);
    rgb[3 * i + 2] = Byte(63 - i % 64);
  }
  SetColorRegisters(rgb.data(), 0, 256);
  for (int c = 0; c < 256; ++c) {
    SetColor(Word(c));
    Line(Integer(c * 2), 0, Integer(c * 2), 399);
  }
  TempDir d;
  const std::string path = d.path + "/shot.png";
  ASSERT_TRUE(WriteSnapshot(path));
  const Snapshot s = ReadSnapshot(path);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.w, 640);
  EXPECT_EQ(s.h, 400);
  EXPECT_EQ(s.pix, gScreen.pix);
  EXPECT_EQ(s.at(2 * 37, 123), 37);
  ASSERT_EQ(s.pal.size(), 768u);
  for (int i = 0; i < 768; ++i) EXPECT_EQ(s.pal[i], Round8(rgb[i])) << i;
  EXPECT_FALSE(WriteSnapshot(d.path + "/no/such/dir/shot.png"));
}

TEST_F(Graph, CloseGraphWritesTheSnapshotOnceAndIsIdempotent) {
  TempDir d;
  const std::string path = d.path + "/close.png";
  SetColor(14);
  Line(3, 4, 30, 4);
  setenv("ZOX_SNAPSHOT", path.c_str(), 1);
  CloseGraph();
  EXPECT_FALSE(GraphActive());
  const Snapshot s = ReadSnapshot(path);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.Count(14), 28);
  EXPECT_EQ(s.at(30, 4), 14);
  std::remove(path.c_str());
  CloseGraph();   // graphics is off: nothing written again
  EXPECT_FALSE(d.Exists("close.png"));
  unsetenv("ZOX_SNAPSHOT");
}

// Graphics start-up per -G value and -I: the screen metrics, the text size (> 640 gives 5, > 800
// gives 6), the current colour (7 in the SVGA modes, the driver's 15 in mode 0) and the palette.
TEST(VGAInitTest, ModesMetricsTextSizeColourAndPalette) {
  setenv("ZOX_DISPLAY", "headless", 1);
  unsetenv("ZOX_SNAPSHOT");
  const struct {
    Integer vid;
    bool invert;
    int maxX, maxY, size;
    Word colour;
    int reg0, reg15;   // 8-bit red of registers 0 and 15
  } cases[] = {
      {0, false, 639, 479, 4, 15, 0, 255}, {0, true, 639, 479, 4, 15, 0, 255},
      {1, false, 639, 479, 4, 7, 0, 255},  {1, true, 639, 479, 4, 7, 255, 0},
      {2, false, 799, 599, 5, 7, 0, 255},  {3, true, 1023, 767, 6, 7, 255, 0},
      {3, false, 1023, 767, 6, 7, 0, 255},
  };
  ASSERT_LT(FontCellHeight(4), FontCellHeight(5));
  ASSERT_LT(FontCellHeight(5), FontCellHeight(6));
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "-G " << c.vid << (c.invert ? " -I" : ""));
    CloseGraph();
    InstallUserDriver("SVGA256", nullptr);
    Vid = c.vid;
    EGAVGA = c.vid == 0;
    ColorInvert = c.invert;
    VGAInit();
    ASSERT_TRUE(GraphActive());
    EXPECT_EQ(XMaxB, c.maxX);
    EXPECT_EQ(YMaxB, c.maxY);
    EXPECT_EQ(XMaxB2, c.maxX / 2);
    EXPECT_EQ(YMaxB2, c.maxY / 2);
    EXPECT_EQ(gScreen.w, c.maxX + 1);
    EXPECT_EQ(TextHeight("X"), FontCellHeight(c.size));
    EXPECT_EQ(GetColor(), c.colour);
    EXPECT_TRUE(Ink().empty());
    EXPECT_EQ(gScreen.pal[0][0], c.reg0);
    EXPECT_EQ(gScreen.pal[15][0], c.reg15);
    if (c.vid == 0) {
      EXPECT_EQ(gScreen.pal[1][2], Round8(42));   // the driver's own blue
    } else {
      // EGAColors in 0..15, black above.
      EXPECT_EQ(gScreen.pal[1][2], 255);
      EXPECT_EQ(gScreen.pal[4][1], Round8(5));
      EXPECT_EQ(gScreen.pal[8][0], Round8(13));
      EXPECT_EQ(gScreen.pal[14][2], Round8(9));
      for (int i = 16; i < 256; ++i) EXPECT_EQ(gScreen.pal[i][0] + gScreen.pal[i][1] + gScreen.pal[i][2], 0) << i;
    }
  }
  CloseGraph();
  InstallUserDriver("SVGA256", nullptr);
  Vid = 0;
  EGAVGA = true;
  ColorInvert = false;
}

// The colour roles: object colour 3 is yellow (14) in colour mode, every object colour is 15 in mono.
TEST(VGAInitTest, ColorMapRows) {
  const Word colour[10] = {4, 2, 1, 14, 15, 5, 7, 8, 0, 15};
  for (int e = 0; e < 10; ++e) {
    EXPECT_EQ(ColorMap[1][e], colour[e]) << e;
    EXPECT_EQ(ColorMap[2][e], e == 8 ? 0 : 15) << e;
  }
}

TEST(GraphRun, SnapTokenAndCloseWriteTheScreenOfTheRunningProgram) {
  TempDir d;
  d.Write("ROBOT.OBT", Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 4\n"));
  const RunResult r = RunZox({"ROBOT.OBT", "-G", "2"}, d.path, "snap:mid.png ESC", {{"ZOX_SNAPSHOT", d.path + "/end.png"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"mid.png", "end.png"}) {
    SCOPED_TRACE(name);
    const Snapshot s = ReadSnapshot(d.path + "/" + name);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.w, 800);
    EXPECT_EQ(s.h, 600);
    ASSERT_EQ(s.pal.size(), 768u);
    EXPECT_EQ(s.pal[15 * 3], 255);   // the text colour, white
    EXPECT_EQ(s.pal[16 * 3 + 1], 0);
    EXPECT_GT(s.Count(15, 0, 0, 799, 30), 0);   // the object line at the top
  }
}

}  // namespace
