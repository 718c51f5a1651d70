// View fitting on boxes set by hand: the fit ratios per view, the margins, the centring offsets
// with division toward zero, the pseudo-3D widening, ZoomRealFaktor and WinkelNull. Expected
// values are worked out from the formulas here, not taken from the code.
#include <gtest/gtest.h>

#include <algorithm>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "render/zoom.h"

namespace {

void Box(Longint x0, Longint x1, Longint y0, Longint y1, Longint z0, Longint z1) {
  Xmin = x0;
  Xmax = x1;
  Ymin = y0;
  Ymax = y1;
  Zmin = z0;
  Zmax = z1;
}

class ZoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    XMaxB2 = 320;
    YMaxB2 = 240;
    D3on = false;
    Rotation = false;
    Ansicht = Vorne;
    ZOffsetX = ZOffsetY = ZOffsetZ = 12345;
  }
};

struct FitCase {
  const char* what;
  ATyp view;
  Longint x0, x1, y0, y1, z0, z1;
  double zoom;
  Longint ox, oy, oz;
};

TEST_F(ZoomTest, PlainViews) {
  const FitCase cases[] = {
      // flat object: sY = 0; a = 320 / 101 is below b = 240 / 51
      {"flat front", Vorne, 0, 100, 0, 0, 0, 50, 1.8 * 320.0 / 101, -50, 0, -25},
      {"tall front", Vorne, 0, 10, 0, 0, 0, 500, 1.8 * 240.0 / 501, -5, 0, -250},
      {"wide front", Vorne, -1000, 1000, 0, 0, 0, 10, 1.8 * 320.0 / 2001, 0, 0, -5},
      {"single point", Vorne, 7, 7, -3, -3, 9, 9, 1.8 * 240.0, -7, 3, -9},
      {"odd negative sums", Vorne, -5, -2, -4, -3, -10, 3, 1.8 * 240.0 / 14, 3, 3, 3},
      {"top", Oben, 0, 99, 0, 199, 0, 5, 1.8 * 240.0 / 200, -49, -99, -2},
      {"top, x limits", Oben, 0, 999, 0, 9, 0, 5, 1.8 * 320.0 / 1000, -499, -4, -2},
      {"right", Rechts, 0, 5, 0, 639, 0, 9, 1.8 * 320.0 / 640, -2, -319, -4},
      {"right, z limits", Rechts, 0, 5, 0, 9, 0, 479, 1.8 * 240.0 / 480, -2, -4, -239},
  };
  for (const auto& c : cases) {
    Ansicht = c.view;
    Box(c.x0, c.x1, c.y0, c.y1, c.z0, c.z1);
    ZoomFakt();
    EXPECT_DOUBLE_EQ(Zoom, c.zoom) << c.what;
    EXPECT_DOUBLE_EQ(ZoomOld, c.zoom) << c.what;
    EXPECT_EQ(ZOffsetX, c.ox) << c.what;
    EXPECT_EQ(ZOffsetY, c.oy) << c.what;
    EXPECT_EQ(ZOffsetZ, c.oz) << c.what;
  }
}

// The pseudo-3D fit of the box sX = 100, sY = 50, sZ = 20 per view: the ratios widened by 0.2 times
// the depth extent, the offsets of the widened box, and the offset along the depth axis kept.
TEST_F(ZoomTest, PseudoThreeD) {
  D3on = true;
  const double k = 0.2;
  const struct {
    ATyp view;
    double zoom;
    Longint ox, oy, oz;   // 777 where the offset must keep its earlier value
  } cases[] = {
      // a = 320 / (sX + k sY + 1), b = 240 / (sZ + k sY + 1); X -Trunc((100 + 10) / 2),
      // Z -Trunc((20 - 10) / 2)
      {Vorne, 1.8 * std::min(320.0 / (100 + k * 50 + 1), 240.0 / (20 + k * 50 + 1)), -55, 777, -5},
      // a = 320 / (sX + k sZ + 1), c = 240 / (sY + k sZ + 1); X -Trunc((100 + 4) / 2),
      // Y -Trunc((30 - 4) / 2)
      {Oben, 1.8 * std::min(320.0 / (100 + k * 20 + 1), 240.0 / (50 + k * 20 + 1)), -52, -13, 777},
      // b = 240 / (sZ + k sX + 1), d = 320 / (sY + k sX + 1); Y -Trunc((30 + 20) / 2),
      // Z -Trunc((20 - 20) / 2)
      {Rechts, 1.8 * std::min(240.0 / (20 + k * 100 + 1), 320.0 / (50 + k * 100 + 1)), 777, -25, 0},
      // No view: the scale keeps its value times the margin, and no offset changes.
      {Keine, 1.8 * 2.5, 777, 777, 777},
  };
  for (const auto& c : cases) {
    Box(0, 100, -10, 40, 0, 20);
    ZOffsetX = ZOffsetY = ZOffsetZ = 777;
    Ansicht = c.view;
    Zoom = 2.5;
    ZoomFakt();
    EXPECT_DOUBLE_EQ(Zoom, c.zoom) << c.view;
    EXPECT_DOUBLE_EQ(ZoomOld, c.zoom) << c.view;
    EXPECT_EQ(ZOffsetX, c.ox) << c.view;
    EXPECT_EQ(ZOffsetY, c.oy) << c.view;
    EXPECT_EQ(ZOffsetZ, c.oz) << c.view;
  }

  // Truncation toward zero of a negative half: (-7 + 0.2 * 2) / 2 = -3.3 gives +3.
  Box(-4, -3, 0, 2, 0, 0);
  Ansicht = Vorne;
  ZoomFakt();
  EXPECT_EQ(ZOffsetX, 3);
}

TEST_F(ZoomTest, RotationShrinksToTwoThirdsAndKeineKeepsTheRatio) {
  Box(0, 100, 0, 0, 0, 50);
  ZoomFakt();
  double plain = Zoom;
  Rotation = true;
  ZoomFakt();
  EXPECT_DOUBLE_EQ(Zoom, plain * 1.2 / 1.8);

  Rotation = false;
  Ansicht = Keine;
  Zoom = 2.0;
  ZoomFakt();
  EXPECT_DOUBLE_EQ(Zoom, 3.6);
  EXPECT_EQ(ZOffsetX, -50);
}

TEST_F(ZoomTest, ObjectWithoutPointsFitsAsAPointAtTheOrigin) {
  for (bool d3 : {false, true}) {
    D3on = d3;
    Box(32767, -32768, 32767, -32768, 32767, -32768);
    ZoomFakt();
    EXPECT_DOUBLE_EQ(Zoom, 1.8 * 240.0) << d3;
    EXPECT_EQ(ZOffsetX, 0) << d3;
    EXPECT_EQ(ZOffsetZ, 0) << d3;
  }
}

TEST_F(ZoomTest, ZoomRealFaktor) {
  struct {
    Longint x0, x1, y0, y1, z0, z1;
    double real;
  } cases[] = {
      {-65534, 1000, 0, 0, 0, 0, 2.0},
      {-32767, 32767, -5, 5, 0, 0, 1.0},
      {0, 0, 0, 98301, 0, 0, 3.0},
      {-32768, 0, 0, 0, 0, 0, 32768.0 / 32767},
      {0, 0, 0, 0, -2147483647 - 1, 0, 2147483648.0 / 32767},
      // The maxima are taken as they are: a negative maximum does not count by its size.
      {0, 0, 0, 0, 0, -100000, 1.0},
  };
  for (const auto& c : cases) {
    Box(c.x0, c.x1, c.y0, c.y1, c.z0, c.z1);
    ZoomRealFaktor(32767);
    EXPECT_DOUBLE_EQ(ZoomReal, c.real) << c.x0 << " " << c.y1 << " " << c.z0;
  }
}

TEST_F(ZoomTest, WinkelNullRestoresTheFittedScale) {
  Box(0, 100, 0, 0, 0, 50);
  ZoomFakt();
  double fitted = Zoom;
  Zoom = 99;
  ZoomStep = 4;
  WinkelX = 10;
  WinkelY = 20;
  WinkelZ = 30;
  ZOffsetX2 = 5;
  ZOffsetY2 = -5;
  WinkelNull();
  EXPECT_DOUBLE_EQ(Zoom, fitted);
  EXPECT_EQ(ZoomStep, 0);
  EXPECT_EQ(WinkelX, 0);
  EXPECT_EQ(WinkelY, 0);
  EXPECT_EQ(WinkelZ, 0);
  EXPECT_EQ(ZOffsetX2, 0);
  EXPECT_EQ(ZOffsetY2, 0);
}

}  // namespace
