// Rotation and projection in-process: the three views in their three ways, the rotation order
// and signs, truncation toward zero, what happens to points zoomed far off the screen, and
// many points projected at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "state/settings.h"
#include "model/objekt.h"
#include "render/projektion.h"
#include "render/zoom.h"

namespace {

struct Proj : ::testing::Test {
  void SetUp() override {
    D3on = Rotation = false;
    Zoom = 1;
    ZOffsetX = ZOffsetY = ZOffsetZ = 0;
    ZOffsetX3 = ZOffsetY3 = 0;
    WinkelX = WinkelY = WinkelZ = 0;
    Xmin = Ymin = Zmin = 0;
    WinkelNeu();
  }
  static PunktRec P(Integer x, Integer y, Integer z) { return PunktRec{x, y, z, 0x5A, 0xA5}; }
  // The view transform: scale, model offsets and the screen origin.
  static void Lage(double zoom, Longint ox, Longint oy, Longint oz, Longint x3 = 0, Longint y3 = 0) {
    Zoom = zoom;
    ZOffsetX = ox;
    ZOffsetY = oy;
    ZOffsetZ = oz;
    ZOffsetX3 = x3;
    ZOffsetY3 = y3;
  }
  static void Winkel(Integer wx, Integer wy, Integer wz) {
    WinkelX = wx;
    WinkelY = wy;
    WinkelZ = wz;
    WinkelNeu();
  }
  // Projects one point (as all three corners) and returns screen x, y.
  static std::pair<Longint, Longint> Eins(KoordiProc k, PunktRec p) {
    PRec1 = PRec2 = PRec3 = p;
    k();
    return {DEckPunkte[0].X, DEckPunkte[0].Y};
  }
};

Longint T(double v) { return Longint(std::trunc(v)); }

TEST_F(Proj, PlainViewsMapTheirAxes) {
  Lage(1.7, -11, 23, -5, 319, 239);
  const PunktRec p = P(40, -30, 17);
  struct { KoordiProc k; Longint sx, sy; } rows[] = {
      {KoordinatenVorne, T((40 - 11) * 1.7) + 319, T((17 - 5) * 1.7) + 239},
      {KoordinatenOben, T((40 - 11) * 1.7) + 319, T((-30 + 23) * 1.7) + 239},
      {KoordinatenRechts, T((-30 + 23) * 1.7) + 319, T((17 - 5) * 1.7) + 239},
  };
  for (auto& r : rows) {
    auto [x, y] = Eins(r.k, p);
    EXPECT_EQ(x, r.sx);
    EXPECT_EQ(y, r.sy);
    EXPECT_EQ(PRec1.X, 40) << "plain view must not touch the record";
  }
}

TEST_F(Proj, ThreeCornersGoToThreeScreenPoints) {
  PRec1 = P(1, 0, 2);
  PRec2 = P(3, 0, 4);
  PRec3 = P(5, 0, 6);
  KoordinatenVorne();
  EXPECT_EQ(DEckPunkte[0].X, 1); EXPECT_EQ(DEckPunkte[0].Y, 2);
  EXPECT_EQ(DEckPunkte[1].X, 3); EXPECT_EQ(DEckPunkte[1].Y, 4);
  EXPECT_EQ(DEckPunkte[2].X, 5); EXPECT_EQ(DEckPunkte[2].Y, 6);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(DEckPunkteL[i][0], DEckPunkte[i].X);
    EXPECT_EQ(DEckPunkteL[i][1], DEckPunkte[i].Y);
  }
}

TEST_F(Proj, TruncationIsTowardZero) {
  Zoom = 0.9;
  ZOffsetX3 = 100;
  ZOffsetY3 = 100;
  auto [x, y] = Eins(KoordinatenVorne, P(-3, 0, 3));   // -2.7 and 2.7
  EXPECT_EQ(x, 100 - 2);
  EXPECT_EQ(y, 100 + 2);
}

TEST_F(Proj, PseudoThreeDShiftsByDepth) {
  Zoom = 2.5;
  D3on = true;
  Xmin = -7;
  Ymin = 4;
  Zmin = 9;
  // On the depth minimum the pseudo-3D view equals the plain one.
  auto on = Eins(KoordinatenVorne, P(10, 4, 20));
  EXPECT_EQ(on.first, T(10 * 2.5));
  EXPECT_EQ(on.second, T(20 * 2.5));
  // Ten units deeper: 2 * Zoom right and up, before truncation.
  auto deep = Eins(KoordinatenVorne, P(10, 14, 20));
  EXPECT_EQ(deep.first, T((10 + 2.0) * 2.5));
  EXPECT_EQ(deep.second, T((20 - 2.0) * 2.5));
  // The other views take Z and X as depth.
  auto top = Eins(KoordinatenOben, P(10, 20, 9 + 10));
  EXPECT_EQ(top.first, T((10 + 2.0) * 2.5));
  EXPECT_EQ(top.second, T((20 - 2.0) * 2.5));
  auto right = Eins(KoordinatenRechts, P(-7 + 10, 10, 20));
  EXPECT_EQ(right.first, T((10 + 2.0) * 2.5));
  EXPECT_EQ(right.second, T((20 - 2.0) * 2.5));
}

TEST_F(Proj, PseudoThreeDWinsOverRotation) {
  D3on = Rotation = true;
  WinkelX = 90;
  WinkelNeu();
  auto [x, y] = Eins(KoordinatenVorne, P(10, 0, 20));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(PRec1.X, 10);
  EXPECT_EQ(PRec1.Z, 20);
}

TEST_F(Proj, RotationAtZeroAnglesIsThePlainView) {
  Lage(1.37, 5, -8, 3, 300, 200);
  for (KoordiProc k : {KoordinatenVorne, KoordinatenOben, KoordinatenRechts}) {
    for (PunktRec p : {P(-17, 33, 101), P(250, -250, 0), P(-1, -1, -1)}) {
      Rotation = false;
      auto plain = Eins(k, p);
      Rotation = true;
      auto rot = Eins(k, p);
      EXPECT_EQ(rot, plain);
      EXPECT_EQ(PRec1.Farbe, 0x5A);
      EXPECT_EQ(PRec1.dummy, 0xA5);
    }
  }
}

TEST_F(Proj, RotationAtZeroAnglesIsThePlainViewAtAnyWholeSum) {
  // Zoom 1.2, the fit of an object 238 units high at 640 x 480 in rotation mode (239 / 239 times
  // 1.2), offsets -119: each sum times 1.2 is the plain view's product, also where it is a whole
  // number in decimal but not in binary (-115 * 1.2 truncates to -138, not -137).
  EXPECT_EQ(T(-115 * 1.2), -138);
  Lage(1.2, -119, -119, 119, 319, 239);
  for (KoordiProc k : {KoordinatenVorne, KoordinatenOben, KoordinatenRechts}) {
    int differ = 0;
    for (Integer a = 0; a <= 238; ++a)
      for (Integer b : {Integer(0), Integer(1), Integer(5), Integer(119), Integer(238)}) {
        const PunktRec p = P(a, b, Integer(-a));
        Rotation = false;
        auto plain = Eins(k, p);
        Rotation = true;
        auto rot = Eins(k, p);
        differ += rot != plain;
        const PunktRec q = P(b, a, Integer(-b));
        Rotation = false;
        plain = Eins(k, q);
        Rotation = true;
        rot = Eins(k, q);
        differ += rot != plain;
      }
    EXPECT_EQ(differ, 0);
  }
  Rotation = false;
  // RotPunkt itself: the point (4 0 0) of the smallest case, sums -115, -119, 119.
  PunktRec out{};
  RotPunkt(out, P(4, 0, 0));
  EXPECT_EQ(out.X, -138);
  EXPECT_EQ(out.Y, T(-119 * 1.2));
  EXPECT_EQ(out.Z, T(119 * 1.2));
}

TEST_F(Proj, RotationOrderAndSigns) {
  // Scaled point (x, y, z) = (30, 50, 70) after Zoom 2.
  Zoom = 2;
  const PunktRec q = P(15, 25, 35);
  const double x = 30, y = 50, z = 70;
  struct { Integer wx, wy, wz; double ex, ey, ez; } rows[] = {
      {90, 0, 0, x, -z, y},      // about X
      {0, 90, 0, -z, y, x},      // about Y: the minus sits on the z term of the new x
      {0, 0, 90, -y, x, z},      // about Z
      {90, 90, 0, -y, -z, x},    // X first, then Y
      {90, 90, 90, z, -y, x},    // then Z
      {-90, 0, 0, x, z, -y},
      {3600 + 90, 0, 0, x, -z, y},   // angles are not reduced first, and need not be
  };
  for (auto& r : rows) {
    Winkel(r.wx, r.wy, r.wz);
    PunktRec out{};
    RotPunkt(out, q);
    EXPECT_NEAR(out.X, r.ex, 1.0) << r.wx << " " << r.wy << " " << r.wz;
    EXPECT_NEAR(out.Y, r.ey, 1.0);
    EXPECT_NEAR(out.Z, r.ez, 1.0);
  }
}

TEST_F(Proj, RotPunktInPlaceEqualsTwoRecords) {
  Lage(1.3, -4, 0, 0);
  Winkel(30, -70, 140);
  PunktRec a = P(123, -45, 67), b{};
  RotPunkt(b, a);
  RotPunkt(a, a);
  EXPECT_EQ(a.X, b.X);
  EXPECT_EQ(a.Y, b.Y);
  EXPECT_EQ(a.Z, b.Z);
  EXPECT_EQ(a.Farbe, 0x5A);
}

TEST_F(Proj, RotationModeProjectsRotatedAxes) {
  Rotation = true;
  WinkelZ = 90;   // (x, y, z) -> (-y, x, z)
  WinkelNeu();
  ZOffsetX3 = 300;
  ZOffsetY3 = 200;
  struct { KoordiProc k; double ex, ey; } rows[] = {
      {KoordinatenVorne, -20, 30},    // rotated X, rotated Z
      {KoordinatenOben, -20, 10},     // rotated X, rotated Y
      {KoordinatenRechts, 10, 30},    // rotated Y, rotated Z
  };
  for (auto& r : rows) {
    auto [sx, sy] = Eins(r.k, P(10, 20, 30));
    EXPECT_NEAR(sx, 300 + r.ex, 1.0);
    EXPECT_NEAR(sy, 200 + r.ey, 1.0);
    EXPECT_NEAR(PRec1.X, -20, 1.0) << "the record holds the rotated point";
  }
}

TEST_F(Proj, FarPointsKeepTheirPlaceInThirtyTwoBits) {
  // 65536 + 300 would fold back onto the screen at x = 300 if only the low 16 bits were kept.
  Zoom = 2;
  ZOffsetX3 = 0;
  PRec1 = P(32768 / 2 + 75, 0, 0);
  PRec2 = P(-20000, 0, 20000);
  PRec3 = P(0, 0, 0);
  ZOffsetX = 16384;   // (16459 + 16384) * 2 = 65686
  KoordinatenVorne();
  EXPECT_EQ(DEckPunkteL[0][0], (16384 + 75 + 16384) * 2);
  EXPECT_EQ(DEckPunkte[0].X, 32767);
  EXPECT_EQ(DEckPunkteL[1][0], (-20000 + 16384) * 2);
  EXPECT_EQ(DEckPunkteL[1][1], 40000);
  EXPECT_EQ(DEckPunkte[1].Y, 32767);

  Rotation = true;
  PRec1 = P(30000, 0, -30000);
  ZOffsetX = 0;
  Zoom = 3;
  KoordinatenVorne();
  EXPECT_EQ(DEckPunkteL[0][0], 90000);
  EXPECT_EQ(DEckPunkteL[0][1], -90000);
  EXPECT_EQ(PRec1.X, 32767);
  EXPECT_EQ(PRec1.Z, -32768);
}

TEST_F(Proj, DegenerateScalesStayFinite) {
  // A fit of an object whose bounds were never set may leave infinite or undefined scales.
  for (double z : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN(), 1e300}) {
    Zoom = z;
    for (bool rot : {false, true}) {
      Rotation = rot;
      for (KoordiProc k : {KoordinatenVorne, KoordinatenOben, KoordinatenRechts}) {
        PRec1 = P(5, -5, 7);
        PRec2 = P(0, 0, 0);
        PRec3 = P(-32768, 32767, 1);
        k();
        for (int i = 0; i < 3; ++i) {
          EXPECT_LE(std::abs(double(DEckPunkteL[i][0])), 2147483647.0);
          EXPECT_LE(std::abs(double(DEckPunkteL[i][1])), 2147483647.0);
        }
      }
    }
  }
  D3on = true;
  Ymin = std::numeric_limits<Longint>::max();
  Zoom = 1;
  PRec1 = PRec2 = PRec3 = P(5, -5, 7);
  KoordinatenVorne();   // the depth of a point below an unset minimum is formed without overflow
  EXPECT_GT(DEckPunkteL[0][1], 1000000);
}

// RotPunkt worked step by step: offset and scale, then about X, Y and Z in turn.
struct Gedreht { double x, y, z; };
Gedreht Schritte(const PunktRec& q, double zoom, Longint ox, Longint oy, Longint oz, int wx, int wy, int wz) {
  const double g = 3.14159265358979323846 / 180;
  const double x = (q.X + ox) * zoom, y = (q.Y + oy) * zoom, z = (q.Z + oz) * zoom;
  const double y1 = y * std::cos(wx * g) - z * std::sin(wx * g);
  const double z1 = y * std::sin(wx * g) + z * std::cos(wx * g);
  const double x2 = x * std::cos(wy * g) - z1 * std::sin(wy * g);
  const double z2 = x * std::sin(wy * g) + z1 * std::cos(wy * g);
  const double x3 = x2 * std::cos(wz * g) - y1 * std::sin(wz * g);
  const double y3 = x2 * std::sin(wz * g) + y1 * std::cos(wz * g);
  return {std::trunc(x3), std::trunc(y3), std::trunc(z2)};
}

TEST_F(Proj, WinkelNeuTakesDegrees) {
  const double g = 3.14159265358979323846 / 180;
  struct { Integer wx, wy, wz; } rows[] = {{30, -70, 140}, {0, 90, -180}, {-32768, 32767, 3610}, {1, 2, 3}};
  for (auto& r : rows) {
    Winkel(r.wx, r.wy, r.wz);
    EXPECT_DOUBLE_EQ(CosX, std::cos(r.wx * g));
    EXPECT_DOUBLE_EQ(CosY, std::cos(r.wy * g));
    EXPECT_DOUBLE_EQ(CosZ, std::cos(r.wz * g));
    EXPECT_DOUBLE_EQ(SinX, std::sin(r.wx * g));
    EXPECT_DOUBLE_EQ(SinY, std::sin(r.wy * g));
    EXPECT_DOUBLE_EQ(SinZ, std::sin(r.wz * g));
  }
}

TEST_F(Proj, RotationWithOffsetsFollowsTheSteps) {
  // The offsets are added before scaling and rotating; all three angles at once.
  struct { double zoom; Longint ox, oy, oz; Integer wx, wy, wz; PunktRec q; } rows[] = {
      {1.3, -4, 17, 250, 30, -70, 140, P(123, -45, 67)},
      {0.37, -1900, 40, -1500, 10, 20, 30, P(2000, 0, 3000)},
      {2.75, 300, -300, 0, -50, 110, -200, P(-90, 33, 12)},
      {1, 8000, -8000, 4000, 45, 45, 45, P(8000, -8000, 4000)},   // length 24000: within 16 bits
  };
  for (auto& r : rows) {
    Lage(r.zoom, r.ox, r.oy, r.oz, 500, 400);
    Winkel(r.wx, r.wy, r.wz);
    const Gedreht e = Schritte(r.q, r.zoom, r.ox, r.oy, r.oz, r.wx, r.wy, r.wz);
    PunktRec out{};
    RotPunkt(out, r.q);
    EXPECT_NEAR(out.X, e.x, 1.0) << r.wx;
    EXPECT_NEAR(out.Y, e.y, 1.0) << r.wx;
    EXPECT_NEAR(out.Z, e.z, 1.0) << r.wx;
    // Rotation mode in each view: the rotated axes of the table plus the screen origin.
    Rotation = true;
    struct { KoordiProc k; double ex, ey; } views[] = {
        {KoordinatenVorne, e.x, e.z}, {KoordinatenOben, e.x, e.y}, {KoordinatenRechts, e.y, e.z}};
    for (auto& v : views) {
      auto [sx, sy] = Eins(v.k, r.q);
      EXPECT_NEAR(sx, 500 + v.ex, 1.0);
      EXPECT_NEAR(sy, 400 + v.ey, 1.0);
    }
    Rotation = false;
  }
}

TEST_F(Proj, ScaleAndOffsetChangesTakeEffectAtOnce) {
  // Between two points nothing but the scale or an offset changes: the next point follows it.
  Rotation = true;
  Winkel(20, 40, 60);
  const PunktRec q = P(100, -200, 300);
  struct { double zoom; Longint ox, oy, oz; } rows[] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {2, 50, 0, 0}, {2, 50, -70, 0}, {2, 50, -70, 90}, {0.5, 0, 0, 0}};
  for (auto& r : rows) {
    Lage(r.zoom, r.ox, r.oy, r.oz);
    const Gedreht e = Schritte(q, r.zoom, r.ox, r.oy, r.oz, 20, 40, 60);
    PunktRec out{};
    RotPunkt(out, q);
    EXPECT_NEAR(out.X, e.x, 1.0) << r.zoom << " " << r.ox << " " << r.oy << " " << r.oz;
    EXPECT_NEAR(out.Y, e.y, 1.0);
    EXPECT_NEAR(out.Z, e.z, 1.0);
  }
  // New angles count from the next WinkelNeu, not before.
  Lage(1, 0, 0, 0);
  WinkelX = 90;
  PunktRec alt{};
  RotPunkt(alt, q);
  const Gedreht e = Schritte(q, 1, 0, 0, 0, 20, 40, 60);
  EXPECT_NEAR(alt.X, e.x, 1.0);
  EXPECT_NEAR(alt.Z, e.z, 1.0);
  WinkelNeu();
  RotPunkt(alt, q);
  const Gedreht n = Schritte(q, 1, 0, 0, 0, 90, 40, 60);
  EXPECT_NEAR(alt.X, n.x, 1.0);
  EXPECT_NEAR(alt.Z, n.z, 1.0);
}

// A drawer's points projected many at a time land where Koordinaten puts each one, in every
// view and way: near points, points zoomed past 2^30 and 2^31, far screen origins, scales that
// are not finite, an odd number of points; the records stay as they were.
TEST_F(Proj, ManyPointsAtOnceLandWhereEachAloneLands) {
  std::vector<PunktRec> pts;
  for (int i = 0; i < 101; ++i)
    pts.push_back(P(Integer(i * 653 % 65536 - 32768), Integer(i * 7919 % 65536 - 32768), Integer(i * 37 - 1800)));
  for (Integer v : {0, 1, -1, 32767, -32768}) pts.push_back(P(v, Integer(-v), v));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct { double zoom; Longint x3, y3; } lagen[] = {
      {0.013, 512, 384}, {1.7, -37, 21},      {33000.0, 0, 0},   {65600.0, 300, 200}, {0.5, 1073741900, -5},
      {0.5, 5, -1073741900}, {0.5, 2147480000, -2147480000}, {1e12, 0, 0}, {nan, 0, 0}, {inf, 10, 10},
      {-inf, 0, 0},
  };
  for (auto& l : lagen) {
    for (KoordiProc k : {KoordinatenVorne, KoordinatenOben, KoordinatenRechts}) {
      for (int weise = 0; weise < 3; ++weise) {
        Lage(l.zoom, 1234, -77, 15, l.x3, l.y3);
        Xmin = -900, Ymin = 33, Zmin = -32768;
        D3on = weise == 1;
        Rotation = weise == 2;
        Winkel(30, -40, 50);
        Koordinaten = k;
        std::vector<Longint> sx(pts.size(), 7), sy(pts.size(), 7);
        const std::vector<PunktRec> vorher = pts;
        ASSERT_TRUE(ProjiziereFeld(pts.data(), pts.size(), sx.data(), sy.data()));
        for (size_t i = 0; i < pts.size(); ++i) {
          PRec1 = PRec2 = PRec3 = pts[i];
          k();
          ASSERT_EQ(sx[i], DEckPunkteL[0][0]) << i << " zoom " << l.zoom << " way " << weise;
          ASSERT_EQ(sy[i], DEckPunkteL[0][1]) << i << " zoom " << l.zoom << " way " << weise;
          EXPECT_EQ(std::memcmp(&pts[i], &vorher[i], sizeof(PunktRec)), 0);
        }
      }
    }
  }
  Koordinaten = KoordinatenVorne;
  Xmin = Ymin = Zmin = 0;
}

}  // namespace
