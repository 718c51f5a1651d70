// The single view as a user meets it: the real binary, headless, with a key script and screen
// snapshots; expected pixels come from the fit and projection formulas worked out here. Also the
// two status lines and the loop's limits in-process, where the state can be read directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "input/getkeyg.h"
#include "model/objekt.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/zeichnen.h"
#include "support/zoxrun.h"
#include "viewer/einzel.h"
#include "render/zoom.h"
#include "tests/support/headless_screen.h"

namespace {

// ---- the formulas, worked out independently of the program ----

struct Box { long x0, x1, y0, y1, z0, z1; };
struct View { double zoom; long ox, oy, oz; };
struct Pt { long x, y, z; };   // store coordinates (file Z negated)

constexpr double K = 0.2;

// The fit of the whole 640 x 480 screen (h 319, v 239) or of the given half-sizes.
View FitFor(const Box& b, ATyp a, bool d3, bool rot, double h = 319, double v = 239) {
  const double sx = b.x1 - b.x0, sy = b.y1 - b.y0, sz = b.z1 - b.z0;
  double ra, rb, rc, rd;
  if (d3) {
    ra = a == Vorne ? h / (sx + K * sy + 1) : h / (sx + K * sz + 1);
    rb = a == Vorne ? v / (sz + K * sy + 1) : v / (sz + K * sx + 1);
    rc = v / (sy + K * sz + 1);
    rd = h / (sy + K * sx + 1);
  } else {
    ra = h / (sx + 1); rb = v / (sz + 1); rc = v / (sy + 1); rd = h / (sy + 1);
  }
  View r{};
  r.zoom = a == Vorne ? std::min(ra, rb) : a == Oben ? std::min(ra, rc) : std::min(rb, rd);
  r.zoom *= rot ? 1.2 : 1.8;
  if (!d3) {
    r.ox = -((b.x1 + b.x0) / 2);
    r.oy = -((b.y1 + b.y0) / 2);
    r.oz = -((b.z1 + b.z0) / 2);
  } else if (a == Vorne) {
    r.ox = -long(std::trunc(((b.x1 + b.x0) + K * sy) / 2));
    r.oz = -long(std::trunc(((b.z1 + b.z0) - K * sy) / 2));
  }
  return r;
}

// Plain or pseudo-3D projection of one point with the origin at (cx, cy).
std::pair<int, int> Project(const Pt& p, ATyp a, bool d3, const View& w, const Box& b, int cx = 319,
                            int cy = 239) {
  long hx, vy, depth;
  double oh, ov;
  if (a == Vorne) { hx = p.x; vy = p.z; depth = p.y - b.y0; oh = w.ox; ov = w.oz; }
  else if (a == Oben) { hx = p.x; vy = p.y; depth = p.z - b.z0; oh = w.ox; ov = w.oy; }
  else { hx = p.y; vy = p.z; depth = p.x - b.x0; oh = w.oy; ov = w.oz; }
  const double d = d3 ? depth * K : 0;
  return {int(std::trunc((hx + oh + d) * w.zoom)) + cx, int(std::trunc((vy + ov - d) * w.zoom)) + cy};
}

// ---- the object: three corners, stored A(0,0,0) B(100,50,0) C(0,50,100), colour 3 ----

const Pt A{0, 0, 0}, B{100, 50, 0}, C{0, 50, 100};
const Box Abc{0, 100, 0, 50, 0, 100};
const std::string AbcFile = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 50 0\n0 50 -100\n1\n0 1 2 3\n");
constexpr int Gelb = 14;   // object colour 3 in the colour row

struct Viewer : ::testing::Test {
  TempDir dir;
  int snaps = 0;
  std::vector<std::string> paths;
  // "snap" in keys stands for a fresh snapshot path.
  RunResult Run(const std::string& file, const std::string& body, std::string keys,
                std::vector<std::string> opts = {"-M", "1"}) {
    dir.Write(file, body);
    std::string out;
    std::istringstream in(keys);
    for (std::string tok; in >> tok;) {
      if (tok == "snap") {
        paths.push_back(dir.path + "/s" + std::to_string(snaps++) + ".png");
        tok = "snap:" + paths.back();
      }
      out += tok + " ";
    }
    std::vector<std::string> args{file};
    args.insert(args.end(), opts.begin(), opts.end());
    return RunZox(args, dir.path, out.c_str(), {{"ZOX_SNAPSHOT", dir.path + "/end.png"}});
  }
  Snapshot Snap(int i) { return ReadSnapshot(paths.at(size_t(i))); }
  Snapshot End() { return ReadSnapshot(dir.path + "/end.png"); }
};

std::string Rep(const std::string& k, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += k + " ";
  return s;
}

// A lit pixel of colour c within r of (x, y).
bool Near(const Snapshot& s, int x, int y, int c, int r = 0) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      int px = x + dx, py = y + dy;
      if (px >= 0 && py >= 0 && px < s.w && py < s.h && s.at(px, py) == c) return true;
    }
  return false;
}

TEST_F(Viewer, FrontTopRightAndPseudo3D) {
  auto r = Run("ABC.OBT", AbcFile, "snap F2 snap F3 snap F1 F4 snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct { ATyp a; bool d3; } views[] = {{Vorne, false}, {Oben, false}, {Rechts, false}, {Vorne, true}};
  for (int i = 0; i < 4; ++i) {
    Snapshot s = Snap(i);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.w, 640);
    const View w = FitFor(Abc, views[i].a, views[i].d3, false);
    for (const Pt& p : {A, B, C}) {
      auto [x, y] = Project(p, views[i].a, views[i].d3, w, Abc);
      EXPECT_EQ(s.at(x, y), Gelb) << "view " << i << " at " << x << "," << y;
    }
  }
  // The front view exactly: the two legs and the 45-degree edge, nothing else in yellow.
  Snapshot s = Snap(0);
  const View w = FitFor(Abc, Vorne, false, false);
  auto [ax, ay] = Project(A, Vorne, false, w, Abc);
  auto [bx, by] = Project(B, Vorne, false, w, Abc);
  auto [cx, cy] = Project(C, Vorne, false, w, Abc);
  ASSERT_EQ(by, ay);
  ASSERT_EQ(cx, ax);
  ASSERT_EQ(bx - ax, cy - ay);
  long n = bx - ax;
  EXPECT_EQ(s.Count(Gelb), 3 * (n + 1) - 3);
  for (int i = 0; i <= n; ++i) {
    EXPECT_EQ(s.at(ax + i, ay), Gelb);
    EXPECT_EQ(s.at(ax, ay + i), Gelb);
    EXPECT_EQ(s.at(bx - i, by + i), Gelb);
  }
  // The pseudo-3D view has moved B and C (10 units deep) right and up against the plain view.
  const View w3 = FitFor(Abc, Vorne, true, false);
  auto b3 = Project(B, Vorne, true, w3, Abc);
  auto b0 = Project(B, Vorne, false, w3, Abc);
  EXPECT_GT(b3.first, b0.first);
  EXPECT_LT(b3.second, b0.second);
}

TEST_F(Viewer, RotationByNinetyDegrees) {
  // F9, then 7 nine times: 90 degrees about X; the front view then shows X across and Y down.
  auto r = Run("ABC.OBT", AbcFile, "F9 snap " + Rep("7", 9) + "snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const View w = FitFor(Abc, Vorne, false, true);
  Snapshot s0 = Snap(0), s1 = Snap(1);
  for (const Pt& p : {A, B, C}) {
    const int x = int(std::trunc((p.x + w.ox) * w.zoom)) + 319;
    EXPECT_TRUE(Near(s0, x, int(std::trunc((p.z + w.oz) * w.zoom)) + 239, Gelb)) << "unrotated";
    EXPECT_TRUE(Near(s1, x, int(std::trunc((p.y + w.oy) * w.zoom)) + 239, Gelb, 1)) << "rotated";
  }
}

TEST_F(Viewer, RotationModeAtZeroAnglesHitsThePlainPixels) {
  // An object 238 units high: F9 fits it with Zoom 239 / 239 * 1.2 = 1.2 exactly. Each triangle
  // is one point, drawn as one pixel. (4 0 0) lies at (4 - 119) * 1.2 = -138 from the centre:
  // x 181, not 182; the file's Z is negated in the store.
  const std::string file = Dos("HM_OBT\n1.000000\n3\n0 0 0\n238 0 238\n4 0 0\n3\n0 0 0 0\n1 1 1 0\n2 2 2 0\n");
  auto r = Run("KLEIN.OBT", file, "F9 snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Box b{0, 238, 0, 0, -238, 0};
  const View w = FitFor(b, Vorne, false, true);
  EXPECT_EQ(w.zoom, 239.0 / 239.0 * 1.2);
  Snapshot s = Snap(0);
  ASSERT_TRUE(s.ok);
  EXPECT_NE(s.at(181, 381), 0);
  EXPECT_EQ(s.at(182, 381), 0);
  for (const Pt& p : {Pt{0, 0, 0}, Pt{238, 0, -238}, Pt{4, 0, 0}}) {
    auto [x, y] = Project(p, Vorne, false, w, b);
    EXPECT_NE(s.at(x, y), 0) << p.x;
  }
}

TEST_F(Viewer, FourSideViewAt640x480) {
  auto r = Run("ABC.OBT", AbcFile, "snap F8 snap F8 snap ESC", {"-M", "1", "-4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int i : {0, 2}) {   // from -4, and F8 again after a single view
    Snapshot s = Snap(i);
    // The cross, where no object line crosses it.
    long cross = 0;
    for (int y = 0; y <= 478; ++y) cross += s.at(319, y) == 7 || s.at(319, y) == Gelb;
    for (int x = 0; x <= 638; ++x) cross += s.at(x, 239) == 7 || s.at(x, 239) == Gelb;
    EXPECT_EQ(cross, 479 + 639);
    EXPECT_NE(s.at(319, 479), 7);
    EXPECT_NE(s.at(639, 239), 7);
    struct { ATyp a; bool d3; int cx, cy; } q[] = {
        {Vorne, false, 159, 119}, {Rechts, false, 478, 119}, {Oben, false, 159, 358}, {Vorne, true, 478, 358}};
    for (auto& v : q) {
      View w = FitFor(Abc, v.a, v.d3, false);
      w.zoom /= 2;
      for (const Pt& p : {A, B, C}) {
        auto [x, y] = Project(p, v.a, v.d3, w, Abc, v.cx, v.cy);
        EXPECT_EQ(s.at(x, y), Gelb) << "quadrant at " << v.cx << "," << v.cy;
      }
    }
  }
  // F8 in between went back to a single (front) view.
  Snapshot s1 = Snap(1);
  const View w = FitFor(Abc, Vorne, false, false);
  auto [ax, ay] = Project(A, Vorne, false, w, Abc);
  EXPECT_EQ(s1.at(ax, ay), Gelb);
  EXPECT_EQ(s1.Count(7), 0);
}

// 3000 one-point triangles on a 60 x 50 grid, 10 units apart; triangle t sits on point t - 1.
std::string Raster3000() {
  std::string s = "HM_OBT\n1.000000\n3000\n";
  for (int i = 0; i < 3000; ++i) s += std::to_string(i % 60 * 10) + " 0 " + std::to_string(-(i / 60) * 10) + "\n";
  s += "3000\n";
  for (int i = 0; i < 3000; ++i) s += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i) + " 3\n";
  return Dos(s);
}

TEST_F(Viewer, FastModeDrawsEveryThirdOf3000) {
  auto r = Run("GRID.OBT", Raster3000(), "snap F10 snap ESC", {"-M", "1", "-F"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Box b{0, 590, 0, 0, 0, 490};
  const View w = FitFor(b, Vorne, false, false);
  Snapshot fast = Snap(0), full = Snap(1);
  for (int t = 1; t <= 3000; ++t) {
    const int i = t - 1;
    auto [x, y] = Project({i % 60 * 10, 0, i / 60 * 10}, Vorne, false, w, b);
    ASSERT_EQ(fast.at(x, y), (t - 1) % 3 == 0 ? Gelb : 0) << t;
    ASSERT_EQ(full.at(x, y), Gelb) << t;
  }
  EXPECT_EQ(fast.Count(Gelb), 1000);
  EXPECT_EQ(full.Count(Gelb), 3000);
}

TEST_F(Viewer, BackSwapsColourAndMono) {
  auto r = Run("ABC.OBT", AbcFile, "snap BACK snap BACK snap ESC", {});   // starts in mono
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const View w = FitFor(Abc, Vorne, false, false);
  auto [bx, by] = Project(B, Vorne, false, w, Abc);
  EXPECT_EQ(Snap(0).at(bx, by), 15);
  EXPECT_EQ(Snap(1).at(bx, by), Gelb);
  EXPECT_EQ(Snap(2).at(bx, by), 15);
  EXPECT_EQ(Snap(0).Count(Gelb), 0);
}

TEST_F(Viewer, ZoomAndPanLimits) {
  // Rotation mode; ten F6 reach the limit, an eleventh changes nothing; ten F7 go back.
  // (F10 twice leaves fast mode as it was and refits, once zoom step and pan are back at 0.)
  std::string keys = "F9 snap " + Rep("F6", 10) + "snap F6 snap " + Rep("F7", 10) + "F10 F10 snap ";
  // Five F7 reach -5; a sixth changes nothing.
  keys += Rep("F7", 5) + "snap F7 snap " + Rep("F6", 5) + "F10 F10 ";
  // One step right is 239 div 5 = 47 pixels.
  keys += "RIGHT snap LEFT ";
  // Right stops once 639 + pan reaches 30000 (after 625 steps): 700 right, 625 left is home.
  keys += Rep("RIGHT", 700) + Rep("LEFT", 625) + "snap ";
  // Up stops once 479 + pan falls to -30000 or below: 650 up, then 649 down is home.
  keys += Rep("UP", 650) + Rep("DOWN", 649) + "snap ";
  auto r = Run("ABC.OBT", AbcFile, keys + "ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(Snap(1).pix, Snap(0).pix);
  EXPECT_EQ(Snap(2).pix, Snap(1).pix);
  EXPECT_EQ(Snap(3).pix, Snap(0).pix);
  EXPECT_NE(Snap(4).pix, Snap(0).pix);
  EXPECT_EQ(Snap(5).pix, Snap(4).pix);
  const View w = FitFor(Abc, Vorne, false, true);
  auto [ax, ay] = Project(A, Vorne, false, w, Abc);
  EXPECT_EQ(Snap(6).at(ax + 47, ay), Gelb);
  EXPECT_EQ(Snap(6).at(ax, ay), 0);
  EXPECT_EQ(Snap(7).pix, Snap(0).pix);
  EXPECT_EQ(Snap(8).pix, Snap(0).pix);
}

TEST_F(Viewer, KeysOutsideRotationOnlyRewriteTheStatus) {
  auto r = Run("ABC.OBT", AbcFile, "snap 1 7 RIGHT UP F6 F7 0 snap SPACE snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Snap(1).pix, Snap(0).pix);
  // Space in the single view is no way out: the loop asked for the key after it.
  EXPECT_EQ(Snap(2).pix, Snap(0).pix);
}

TEST_F(Viewer, EscClearsAndLeaves) {
  auto r = Run("ABC.OBT", AbcFile, "snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot before = Snap(0), after = End();
  ASSERT_TRUE(after.ok);
  EXPECT_GT(before.Count(Gelb), 0);
  EXPECT_EQ(after.Count(Gelb), 0);
  // Status lines only: text at the top and the bottom, nothing between.
  EXPECT_GT(after.Count(15, 0, 0, 639, 20), 0);
  EXPECT_GT(after.Count(15, 0, 440, 639, 479), 0);
  EXPECT_EQ(after.Count(15, 0, 30, 639, 430), 0);
  // The view line lost its view name: it is shorter than before.
  auto rightmost = [](const Snapshot& s) {
    int m = -1;
    for (int y = 440; y < 480; ++y)
      for (int x = 0; x < 640; ++x) if (s.at(x, y) == 15) m = std::max(m, x);
    return m;
  };
  EXPECT_LT(rightmost(after), rightmost(before));
}

TEST_F(Viewer, ExtremeViewsEndCleanly) {
  const std::string all = "F2 F3 F4 F8 F1 F10 F9 " + Rep("7", 200) + Rep("8", 150) + Rep("3", 300) +
                          Rep("F6", 12) + Rep("RIGHT", 700) + Rep("DOWN", 700) + "F4 F9 F9 " +
                          Rep("F6", 11) + Rep("LEFT", 700) + Rep("UP", 700) + "F8 BACK ESC";
  const struct { const char* name; std::string body; } objs[] = {
      {"ONE.OBT", Dos("HM_OBT\n1.000000\n1\n5 -7 9\n1\n0 0 0 2\n")},
      {"NOTRI.OBT", Dos("HM_OBT\n1.000000\n3\n0 0 0\n10 10 10\n-5 3 2\n0\n")},
      {"EMPTY.OBT", Dos("HM_OBT\n1.000000\n0\n0\n")},   // bounds never set
      {"ABC.OBT", AbcFile},
      {"WIDE.OBT", Dos("HM_OBT\n1.000000\n3\n-32768 -32768 -32768\n32767 32767 32767\n32767 -32768 0\n1\n0 1 2 5\n")},
  };
  for (auto& o : objs) {
    TempDir d;
    d.Write(o.name, o.body);
    auto r = RunZox({o.name, "-M", "1"}, d.path, all.c_str());
    EXPECT_EQ(r.exitCode, 0) << o.name << ": " << r.err;
  }
}

TEST_F(Viewer, ZoomedPannedObjectStaysOffTheScreen) {
  // At the largest zoom and pan the object lies far to the right and below: nothing of it is
  // drawn, no line folds back over the screen.
  auto r = Run("ABC.OBT", AbcFile, "F9 " + Rep("F6", 10) + Rep("RIGHT", 700) + Rep("DOWN", 700) + "snap ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Snap(0).Count(Gelb), 0);
}

TEST_F(Viewer, IgnoredKeysRefitButDoNotRedraw) {
  // F9 F6 F2 F7: rotation mode, the top view drawn at the front view's scale (F7 itself does not
  // refit). An ignored key refits to the top view without clearing or drawing; the next key
  // that redraws shows the refit.
  for (const char* k : {"X", "SPACE", "5", "F5"}) {
    paths.clear();
    snaps = 0;
    auto r = Run("ABC.OBT", AbcFile, std::string("F9 F6 F2 F7 snap ") + k + " snap F10 F10 snap ESC");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Snap(1).pix, Snap(0).pix) << k;
    EXPECT_NE(Snap(2).pix, Snap(0).pix) << k;
    const View w = FitFor(Abc, Oben, false, true);
    auto [bx, by] = Project(B, Oben, false, w, Abc);
    EXPECT_TRUE(Near(Snap(2), bx, by, Gelb, 1)) << k;
  }
}

// ---- in-process: the status lines and the loop state ----

struct Loop : ::testing::Test {
  static void SetUpTestSuite() {
    unsetenv("ZOX_KEYS");
    StartHeadlessWithDefaults();
    AllocFrames();
    AllocDirTable();
    OBTDir[1].Name = "ROBOT.OBT";
    OBTDir[1].PunktAnz = 120;
    OBTDir[1].DEckAnz = 56;
    DirPos = 1;
    // One triangle in the page store.
    PRec[0] = {0, 0, 0, 0, 0};
    PRec[1] = {100, 50, 0, 0, 0};
    PRec[2] = {0, 50, 100, 0, 0};
    StorePunktPage(0);
    PPageAnz = 1;
    DRec[0] = {0, 1, 2, 3};
    StoreDEckPage(0);
    DPageAnz = 1;
    PunktAnz = PunktAnzOBT = 3;
    DEckAnzObt = 1;
    FStep = 1;
    Xmin = 0; Xmax = 100; Ymin = 0; Ymax = 50; Zmin = 0; Zmax = 100;
    PrintObjekt = PrintOBT;
  }
  static void TearDownTestSuite() {
    unsetenv("ZOX_KEYS");
    KbdResetForTest();
    FreeHandle();
    FreeFrames();
    FreeDirTable();
    CloseGraph();
  }
  void SetUp() override {
    script.clear();
    Ansicht = Vorne;
    D3on = S4on = Rotation = FastMode = false;
    DirMode = false;
    XMaxB2 = 319;
    YMaxB2 = 239;
    ZoomFakt();
    WinkelNull();
  }
  // The keys go into a key script, which, unlike the window's buffer of 15, holds any number; each
  // call adds to the keys given since SetUp, none of which a drawing has read yet.
  static inline std::string script;
  static void Keys(std::initializer_list<int> keys) {
    for (int k : keys) script += " " + Token(k);
    setenv("ZOX_KEYS", script.c_str(), 1);
    KbdResetForTest();
    KbdInit();
  }
  static std::string Token(int k) {
    static const char* const kF[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    if (k >= Ext(0x3B) && k <= Ext(0x44)) return kF[k - Ext(0x3B)];
    switch (k) {
      case 256 + 0x48: return "UP";
      case 256 + 0x4B: return "LEFT";
      case 256 + 0x4D: return "RIGHT";
      case 256 + 0x50: return "DOWN";
      case ESC: return "ESC";
      case Space: return "SPACE";
      case Back: return "BACK";
      default: break;
    }
    EXPECT_TRUE(k > 32 && k < 127) << "no script token for key " << k;
    return std::string(1, char(k));
  }
  static constexpr int Ext(int scan) { return 256 + scan; }
};

TEST_F(Loop, StatusLines) {
  struct { ATyp a; bool d3, s4, rot, fast; std::string want; } rows[] = {
      {Vorne, false, false, false, true, "   Ansicht: Vorne   " + std::string(4 + 10, ' ') + "FastMode  "},
      {Oben, true, false, true, false, "   Ansicht: Oben    3D  Rotation  " + std::string(10, ' ')},
      {Rechts, false, false, false, false, "   Ansicht: Rechts  " + std::string(24, ' ')},
      {Keine, false, false, false, false, "   Ansicht: " + std::string(24, ' ')},
      {Rechts, true, true, true, true, "   Ansicht: 4-Seiten  Rotation  FastMode  "},
  };
  for (auto& r : rows) {
    Ansicht = r.a; D3on = r.d3; S4on = r.s4; Rotation = r.rot; FastMode = r.fast;
    EXPECT_EQ(StatusAnsichtZeile(), r.want);
  }
  EXPECT_EQ(StatusObjektZeile(), "    Name: ROBOT.OBT     Punkte:    120     Dreiecke:     56");
  OBTDir[1].PunktAnz = 1234567;
  EXPECT_EQ(StatusObjektZeile(), "    Name: ROBOT.OBT     Punkte: 1234567     Dreiecke:     56");
  OBTDir[1].PunktAnz = 120;
  // A name in UTF-8 is shown in the code page's letters, and the line cut at 80 of those: thirty
  // "Ü" are thirty characters, not sixty.
  std::string name;
  for (int i = 0; i < 30; ++i) name += "\xC3\x9C";
  const std::string robot = OBTDir[1].Name;
  OBTDir[1].Name = name + ".OBT";
  EXPECT_EQ(StatusObjektZeile(), "    Name: " + std::string(30, '\x9A') + ".OBT     Punkte:    120     Dreiecke:   ");
  OBTDir[1].Name = robot;
}

TEST_F(Loop, StatusLineLeavesColourSeven) {
  ClearDevice();
  StatusLine();
  EXPECT_EQ(GetColor(), 7);
  const int y = YMaxB - TextHeight(StatusAnsichtZeile()) - 5;
  long lit = 0;
  for (int x = 0; x < gScreen.w; ++x)
    for (int yy = y; yy <= YMaxB - 5; ++yy) lit += gScreen.pix[size_t(yy) * gScreen.w + x] == 15;
  EXPECT_GT(lit, 0);
  for (int x = 0; x < gScreen.w; ++x)
    for (int yy = YMaxB - 4; yy <= YMaxB; ++yy) EXPECT_EQ(gScreen.pix[size_t(yy) * gScreen.w + x], 0);
}

TEST_F(Loop, ZoomStepsAndPanStops) {
  Keys({Ext(0x43)});   // F9
  for (int i = 0; i < 11; ++i) Keys({Ext(0x40)});   // F6
  Keys({ESC});
  PrintEinzelOBT();
  EXPECT_TRUE(Rotation);
  EXPECT_TRUE(FastMode);
  EXPECT_EQ(ZoomStep, 10);
  // ZoomOld is the fit of rotation mode (F9 refitted; zoomed, ESC does not).
  EXPECT_NEAR(Zoom / (ZoomOld * std::pow(1.5, 10)), 1.0, 1e-12);
  EXPECT_EQ(Ansicht, Keine);

  SetUp();
  Rotation = true;
  for (int i = 0; i < 6; ++i) Keys({Ext(0x41)});   // F7
  for (int i = 0; i < 700; ++i) Keys({Ext(0x4D)});  // right
  for (int i = 0; i < 700; ++i) Keys({Ext(0x48)});  // up
  Keys({ESC});
  PrintEinzelOBT();
  EXPECT_EQ(ZoomStep, -5);
  EXPECT_EQ(ZOffsetX2, 625 * 47);
  EXPECT_EQ(ZOffsetY2, -649 * 47);   // 479 - 648 * 47 = -29977 > -30000: one step more

  SetUp();
  Rotation = true;
  const Integer y2 = YMaxB2;
  YMaxB2 = 383;   // the 1024 x 768 step
  Keys({Ext(0x50), ESC});   // down
  PrintEinzelOBT();
  EXPECT_EQ(ZOffsetY2, 76);
  YMaxB2 = y2;
}

TEST_F(Loop, RotationKeysAndLeavingRotation) {
  Keys({Ext(0x43), '7', '7', '1', '8', '2', '2', '9', Ext(0x40), Ext(0x4D)});
  Keys({Ext(0x3E), ESC});   // F4 leaves rotation without resetting
  PrintEinzelOBT();
  EXPECT_FALSE(Rotation);
  EXPECT_TRUE(D3on);
  EXPECT_EQ(WinkelX, 10);
  EXPECT_EQ(WinkelY, -10);
  EXPECT_EQ(WinkelZ, 10);
  EXPECT_EQ(ZoomStep, 1);
  EXPECT_EQ(ZOffsetX2, 47);

  SetUp();
  Keys({Ext(0x43), '7', Ext(0x40), Ext(0x50), Ext(0x43), ESC});   // F9 twice: back to rest
  PrintEinzelOBT();
  EXPECT_FALSE(Rotation);
  EXPECT_TRUE(FastMode);
  EXPECT_EQ(WinkelX, 0);
  EXPECT_EQ(ZoomStep, 0);
  EXPECT_EQ(ZOffsetY2, 0);
}

TEST_F(Loop, SpaceLeavesOnlyFromTheBrowser) {
  DirMode = true;
  PrintObjekt();
  Keys({Space});
  PrintEinzelOBT();   // returns at once
  EXPECT_EQ(Ansicht, Keine);
  EXPECT_EQ(Ch, Space);
  // The screen was cleared and holds the status lines only; the object was not drawn again.
  long text = 0;
  for (size_t i = 0; i < gScreen.pix.size(); ++i) {
    const int y = int(i) / gScreen.w;
    if (gScreen.pix[i] == 0) continue;
    EXPECT_EQ(gScreen.pix[i], ColorMap[ColorMode][9]);
    EXPECT_TRUE(y < 30 || y > 440) << y;
    ++text;
  }
  EXPECT_GT(text, 0);
}

TEST_F(Loop, StatusLinePlacesBothLines) {
  for (Word mode : {1, 2}) {
    ColorMode = mode;
    FastMode = true;
    const std::string sicht = StatusAnsichtZeile(), objekt = StatusObjektZeile();
    ClearDevice();
    SetColor(ColorMap[mode][9]);
    OutTextXY(0, Integer(YMaxB - TextHeight(sicht) - 5), sicht);
    OutTextXY(0, 0, objekt);
    const std::vector<uint8_t> want = gScreen.pix;
    ClearDevice();
    SetColor(3);
    StatusLine();
    EXPECT_EQ(gScreen.pix, want) << mode;
    EXPECT_EQ(GetColor(), 7);
  }
}

TEST_F(Loop, EveryViewKey) {
  struct St { bool d3, s4, rot, fast; Word colour; Integer wx, step; Longint px; };
  const KoordiProc V = KoordinatenVorne, O = KoordinatenOben, R = KoordinatenRechts;
  // The view before, the state before, the key, the state after, and the projection the key's
  // drawing chose (the view after the key; the four-side view ends on the front view).
  struct { ATyp a; St vor; int key; St nach; KoordiProc k; } rows[] = {
      {Oben, {false, true, false, false, 1, 0, 0, 0}, Ext(0x3B), {false, false, false, false, 1, 0, 0, 0}, V},   // F1
      {Vorne, {false, true, false, false, 1, 0, 0, 0}, Ext(0x3C), {false, false, false, false, 1, 0, 0, 0}, O},  // F2
      {Vorne, {true, true, false, true, 1, 0, 0, 0}, Ext(0x3D), {true, false, false, true, 1, 0, 0, 0}, R},      // F3
      {Rechts, {false, true, true, true, 1, 20, 1, 47}, Ext(0x3E), {true, false, false, true, 1, 20, 1, 47}, R}, // F4
      {Oben, {true, false, false, false, 1, 0, 0, 0}, Ext(0x3E), {false, false, false, false, 1, 0, 0, 0}, O},   // F4
      // F8 on: the four-side view itself resets angles, zoom step and pan.
      {Rechts, {true, false, true, false, 1, 20, 1, 47}, Ext(0x42), {false, true, false, false, 1, 0, 0, 0}, V},   // F8
      {Oben, {false, true, false, false, 1, 0, 0, 0}, Ext(0x42), {false, false, false, false, 1, 0, 0, 0}, O},   // F8
      {Rechts, {true, true, false, false, 1, 0, 0, 0}, Ext(0x43), {false, false, true, true, 1, 0, 0, 0}, R},    // F9 on
      {Oben, {false, false, true, true, 1, 20, 1, 47}, Ext(0x43), {false, false, false, true, 1, 0, 0, 0}, O},   // F9 off
      {Vorne, {false, false, false, false, 1, 0, 0, 0}, Ext(0x44), {false, false, false, true, 1, 0, 0, 0}, V},  // F10
      {Vorne, {false, false, true, true, 1, 0, 0, 0}, Ext(0x44), {false, false, true, false, 1, 0, 0, 0}, V},    // F10
      {Oben, {false, false, false, false, 1, 0, 0, 0}, Back, {false, false, false, false, 2, 0, 0, 0}, O},
      {Oben, {false, false, false, false, 2, 0, 0, 0}, Back, {false, false, false, false, 1, 0, 0, 0}, O},
      {Vorne, {false, false, true, false, 1, 20, 2, 94}, '0', {false, false, true, false, 1, 0, 0, 0}, V},
      {Vorne, {false, false, true, false, 1, 20, 0, 0}, '1', {false, false, true, false, 1, 10, 0, 0}, V},
      {Vorne, {false, false, true, false, 1, 20, 0, 0}, '7', {false, false, true, false, 1, 30, 0, 0}, V},
      {Rechts, {false, false, true, false, 1, 0, 0, 0}, Ext(0x4B), {false, false, true, false, 1, 0, 0, -47}, R},  // left
  };
  for (auto& r : rows) {
    SetUp();
    const int at = int(&r - rows);
    Ansicht = r.a;
    Koordinaten = nullptr;
    D3on = r.vor.d3; S4on = r.vor.s4; Rotation = r.vor.rot; FastMode = r.vor.fast;
    ColorMode = r.vor.colour;
    WinkelX = r.vor.wx;
    ZoomStep = r.vor.step;
    ZOffsetX2 = r.vor.px;
    Keys({r.key, ESC});
    PrintEinzelOBT();
    EXPECT_EQ(D3on, r.nach.d3) << at;
    EXPECT_EQ(S4on, r.nach.s4) << at;
    EXPECT_EQ(Rotation, r.nach.rot) << at;
    EXPECT_EQ(FastMode, r.nach.fast) << at;
    EXPECT_EQ(ColorMode, r.nach.colour) << at;
    EXPECT_EQ(WinkelX, r.nach.wx) << at;
    EXPECT_EQ(ZoomStep, r.nach.step) << at;
    EXPECT_EQ(ZOffsetX2, r.nach.px) << at;
    EXPECT_EQ(Koordinaten, r.k) << at;
    EXPECT_EQ(Ansicht, Keine) << at;
  }
  ColorMode = 1;
}

TEST_F(Loop, ZoomKeysDoNotRefitTheNextKeyDoes) {
  // Box 100 x 50 x 100 on 319 x 239: the front view fits at 239 / 101, the top view at 319 / 101;
  // rotation mode takes 1.2 of that. ESC's own refit has no view and multiplies by 1.2 again.
  const double vorne = 239.0 / 101 * 1.2, oben = 319.0 / 101 * 1.2;
  struct { std::initializer_list<int> keys; double zoom; } rows[] = {
      {{Ext(0x43), Ext(0x40), Ext(0x3C), Ext(0x41)}, vorne * 1.2},              // F9 F6 F2 F7
      {{Ext(0x43), Ext(0x40), Ext(0x3C), Ext(0x41), 'X'}, oben * 1.2},          // ... an ignored key
      {{Ext(0x43), Ext(0x40), Ext(0x3C), Ext(0x41), Ext(0x44)}, oben * 1.2},    // ... F10
      {{Ext(0x43), Ext(0x41), Ext(0x3C), Ext(0x40)}, vorne * 1.2},              // F9 F7 F2 F6
      {{Ext(0x43), Ext(0x4D), Ext(0x3C), Ext(0x4B)}, oben * 1.2},               // pan and back
  };
  for (auto& r : rows) {
    SetUp();
    Keys(r.keys);
    Keys({ESC});
    PrintEinzelOBT();
    EXPECT_NEAR(Zoom / r.zoom, 1.0, 1e-9) << r.keys.size();
    EXPECT_EQ(ZoomStep, 0);
  }
}

}  // namespace
