// The drawers, the four-side view and the list grid in-process: objects built straight in the
// page store, drawn on the headless 640 x 480 screen, pixels read back from the framebuffer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <vector>
#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "model/xms.h"
#include "platform/console.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/vierseiten.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "tests/support/raw_store.h"
#include "tests/support/headless_screen.h"
#include "tests/support/zoxrun.h"

namespace {

using Px = std::pair<int, int>;

// The colour roles as the colour row lists them for object colours 0..7.
constexpr int Farben[8] = {4, 2, 1, 14, 15, 5, 7, 8};

struct Draw : ::testing::Test {
  static void SetUpTestSuite() {
    StartHeadlessWithDefaults();
    AllocFrames();
  }
  static void TearDownTestSuite() {
    FreeHandle();
    FreeFrames();
    CloseGraph();
  }
  void SetUp() override {
    FreeHandle();
    ClearDevice();
    Ansicht = Vorne;
    D3on = Rotation = S4on = FastMode = false;
    ColorMode = 1;
    Zoom = ZoomOld = ZoomReal = 1;
    ZOffsetX = ZOffsetY = ZOffsetZ = ZOffsetX2 = ZOffsetY2 = 0;
    WinkelX = WinkelY = WinkelZ = 0;
    ZoomStep = 0;
    XMaxB2 = 319;
    YMaxB2 = 239;
    Xmin = Ymin = Zmin = 0;
  }
  // Origin at the screen's top-left corner: object X, Z (front view) are pixel x, y.
  static void ObenLinks() { ZOffsetX2 = -319; ZOffsetY2 = -239; }

  // v in pages of n slots through the frame behind slots, one page more than whole pages fill;
  // returns the number of pages.
  template <typename T>
  static Longint Seiten(const std::vector<T>& v, Longint n, void* frame, T* slots, void (*store)(Longint)) {
    const Longint pages = Longint(v.size()) / n + 1;
    for (Longint p = 0; p < pages; ++p) {
      std::memset(frame, 0, PageSize);
      for (Longint i = 0; i < n && p * n + i < Longint(v.size()); ++i) slots[i] = v[size_t(p * n + i)];
      store(p);
    }
    return pages;
  }

  static void StoreOBT(const std::vector<PunktRec>& pts, const std::vector<DEckRec>& tris) {
    FreeHandle();
    PPageAnz = Seiten(pts, PunktMaxFrame, Frame0, PRec, StorePunktPage);
    DPageAnz = Integer(Seiten(tris, DreieckMaxFrame, Frame1, DRec, StoreDEckPage));
    PunktAnz = PunktAnzOBT = Longint(pts.size());
    DEckAnzObt = Longint(tris.size());
    FStep = Word(tris.size() / 1500 + 1);
    PrintObjekt = pts.size() > size_t(PunktMaxFrame) ? PrintOBTBig : PrintOBT;
  }

  static void StoreRAW(const std::vector<RAWRec>& pts) { StoreRAWPoints(pts); }

  static uint8_t At(int x, int y) { return gScreen.pix[size_t(y) * gScreen.w + x]; }
  static std::set<Px> Lit() {
    std::set<Px> s;
    for (int y = 0; y < gScreen.h; ++y)
      for (int x = 0; x < gScreen.w; ++x)
        if (At(x, y)) s.insert({x, y});
    return s;
  }
};

// One triangle per pixel: triangle t (1-based) is point t - 1 three times, placed at
// (x, y) = ((t - 1) % 640, (t - 1) / 640), so the lit pixels name the drawn triangles.
std::vector<PunktRec> PunktRaster(int n) {
  std::vector<PunktRec> p;
  for (int i = 0; i < n; ++i) p.push_back({Integer(i % 640), 0, Integer(i / 640), 0, 0});
  return p;
}
std::vector<DEckRec> Einzeln(int n, Byte farbe = 4) {
  std::vector<DEckRec> d;
  for (int i = 0; i < n; ++i) d.push_back({Word(i), Word(i), Word(i), farbe});
  return d;
}
Px Stelle(int t) { return {(t - 1) % 640, (t - 1) / 640}; }

// A, B, C with the front view a right isosceles triangle of legs 20.
const std::vector<PunktRec> ABC = {{0, 0, 0, 0, 0}, {20, 10, 0, 0, 0}, {0, 10, 20, 0, 0}};

TEST_F(Draw, FrontViewDrawsTheThreeEdges) {
  StoreOBT(ABC, {{0, 1, 2, 3}});
  PrintObjekt();
  std::set<Px> want;
  for (int i = 0; i <= 20; ++i) {
    want.insert({319 + i, 239});        // A-B
    want.insert({319, 239 + i});        // C-A
    want.insert({339 - i, 239 + i});    // B-C
  }
  EXPECT_EQ(Lit(), want);
  for (auto [x, y] : want) ASSERT_EQ(At(x, y), Farben[3]);
}

TEST_F(Draw, EachViewPlacesTheCorners) {
  struct Row { ATyp a; Px corners[3]; Px h1, h2, v1, v2; } rows[] = {
      // top: B-C horizontal at y 249, A-C vertical at x 319
      {Oben, {{319, 239}, {339, 249}, {319, 249}}, {319, 249}, {339, 249}, {319, 239}, {319, 249}},
      // right: A-B horizontal at y 239, B-C vertical at x 329
      {Rechts, {{319, 239}, {329, 239}, {329, 259}}, {319, 239}, {329, 239}, {329, 239}, {329, 259}},
  };
  for (auto& r : rows) {
    SetUp();
    StoreOBT(ABC, {{0, 1, 2, 3}});
    Ansicht = r.a;
    PrintObjekt();
    for (auto [x, y] : r.corners) EXPECT_EQ(At(x, y), Farben[3]) << int(r.a) << " " << x << "," << y;
    for (int x = r.h1.first; x <= r.h2.first; ++x) EXPECT_EQ(At(x, r.h1.second), Farben[3]);
    for (int y = r.v1.second; y <= r.v2.second; ++y) EXPECT_EQ(At(r.v1.first, y), Farben[3]);
    for (auto [x, y] : Lit()) {
      EXPECT_GE(x, 319); EXPECT_LE(x, 339); EXPECT_GE(y, 239); EXPECT_LE(y, 259);
    }
    EXPECT_EQ(Koordinaten, r.a == Oben ? KoordinatenOben : KoordinatenRechts);
  }
}

TEST_F(Draw, NoViewKeepsTheLastProjection) {
  StoreOBT(ABC, {{0, 1, 2, 3}});
  Ansicht = Rechts;
  PrintObjekt();
  const auto rechts = Lit();
  ClearDevice();
  Ansicht = Keine;
  PrintObjekt();
  EXPECT_EQ(Lit(), rechts);
}

TEST_F(Draw, PseudoThreeDAndRotationMoveTheCorners) {
  // Pseudo-3D front view: B and C lie 10 deep, so they move 2 right and 2 up.
  StoreOBT(ABC, {{0, 1, 2, 3}});
  D3on = true;
  PrintObjekt();
  for (Px p : {Px{319, 239}, Px{341, 237}, Px{321, 257}}) EXPECT_NE(At(p.first, p.second), 0);
  EXPECT_EQ(At(319, 259), 0);   // where the plain view puts C

  // Rotated 90 degrees about X the front view shows (x, -z, y): X across, Y down.
  SetUp();
  StoreOBT(ABC, {{0, 1, 2, 3}});
  Rotation = true;
  WinkelX = 90;
  PrintObjekt();
  for (int x = 319; x <= 339; ++x) EXPECT_EQ(At(x, 249), Farben[3]);
  for (int y = 239; y <= 249; ++y) EXPECT_EQ(At(319, y), Farben[3]);
  EXPECT_EQ(At(319, 259), 0);
}

TEST_F(Draw, ColourAndMonoRows) {
  std::vector<PunktRec> pts;
  std::vector<DEckRec> tris;
  for (int n = 0; n < 8; ++n) {
    pts.push_back({Integer(10 * n + 5), 0, 5, 0, 0});
    tris.push_back({Word(n), Word(n), Word(n), Byte(n)});
  }
  StoreOBT(pts, tris);
  ObenLinks();
  for (Word mode : {1, 2}) {
    ClearDevice();
    ColorMode = mode;
    PrintObjekt();
    for (int n = 0; n < 8; ++n) EXPECT_EQ(At(10 * n + 5, 5), mode == 1 ? Farben[n] : 15) << n;
  }
}

TEST_F(Draw, FastModeThinsOBT) {
  StoreOBT(PunktRaster(3000), Einzeln(3000));
  ObenLinks();
  FastMode = true;   // FStep 3: triangles 1, 4, 7, ..., 2998
  PrintObjekt();
  std::set<Px> want;
  for (int t = 1; t <= 3000; t += 3) want.insert(Stelle(t));
  EXPECT_EQ(want.size(), 1000u);
  EXPECT_EQ(Lit(), want);

  ClearDevice();
  FastMode = false;
  PrintObjekt();
  EXPECT_EQ(Lit().size(), 3000u);
}

TEST_F(Draw, FastModeRestartsEachTrianglePage) {
  // 10000 points: the large-object drawer. FStep 7; the second triangle page starts again at
  // its slot 1 and draws 112 triangles before the count runs out.
  StoreOBT(PunktRaster(10000), Einzeln(10000));
  ASSERT_EQ(PrintObjekt, PrintOBTBig);
  ObenLinks();
  FastMode = true;
  PrintObjekt();
  std::set<Px> want;
  for (int k = 0; k < 1317; ++k) want.insert(Stelle(1 + 7 * k));
  for (int k = 0; k < 112; ++k) want.insert(Stelle(9216 + 1 + 7 * k));
  EXPECT_EQ(Lit(), want);
  EXPECT_LE(DEckAnz, 0);
  EXPECT_EQ(DEckAnzObt, 10000);
}

TEST_F(Draw, BothOBTDrawersDrawTheSamePicture) {
  // A mesh of 8064 points (the most one point page holds), with triangles of every colour.
  std::vector<PunktRec> pts;
  for (int i = 0; i < 8064; ++i) pts.push_back({Integer(i % 96 * 6 - 288), Integer(i % 7), Integer(i / 96 * 5 - 210), 0, 0});
  std::vector<DEckRec> tris;
  for (int i = 0; i + 97 < 8064; i += 3) tris.push_back({Word(i), Word(i + 1), Word(i + 97), Byte(i % 8)});
  StoreOBT(pts, tris);
  ASSERT_EQ(PrintObjekt, PrintOBT);
  Zoom = 1;
  PrintOBT();
  const std::vector<uint8_t> a = gScreen.pix;
  ClearDevice();
  PrintOBTBig();
  EXPECT_EQ(gScreen.pix, a);
  EXPECT_GT(Lit().size(), 5000u);
}

std::vector<RAWRec> RawRaster(int tris) {
  std::vector<RAWRec> r;
  for (int t = 0; t < tris; ++t)
    for (int k = 0; k < 3; ++k) r.push_back({t % 640, 0, t / 640, Byte(t % 8)});
  return r;
}

TEST_F(Draw, FastModeThinsRAWAcrossPageEnds) {
  struct { int tris; bool fast; int every; } rows[] = {
      {1000, false, 1},   // all
      {1000, true, 2},    // FStep 1: 1, 3, 5, ...
      {2000, true, 3},    // FStep 2: 1, 4, 7, ..., on over the page end after triangle 1654
  };
  for (auto& r : rows) {
    SetUp();
    StoreRAW(RawRaster(r.tris));
    ObenLinks();
    FastMode = r.fast;
    PrintObjekt();
    std::set<Px> want;
    for (int t = 1; t <= r.tris; t += r.every) want.insert(Stelle(t));
    EXPECT_EQ(Lit(), want) << r.tris << " " << r.fast;
    // A RAW triangle takes the colour of its first point.
    EXPECT_EQ(At(Stelle(1 + r.every).first, 0), Farben[r.every % 8]);
  }
}

TEST_F(Draw, RAWCoordinatesAreDividedAndTruncated) {
  StoreRAW({{-5, 0, 7, 3}, {41, 0, 7, 3}, {-5, 0, 47, 3}});
  ZoomReal = 2;   // -2.5 -> -2, 3.5 -> 3, 20.5 -> 20, 23.5 -> 23
  PrintObjekt();
  EXPECT_EQ(At(319 - 2, 239 + 3), Farben[3]);
  EXPECT_EQ(At(319 + 20, 239 + 3), Farben[3]);
  EXPECT_EQ(At(319 - 2, 239 + 23), Farben[3]);
  EXPECT_EQ(At(319 - 3, 239 + 3), 0);
}

TEST_F(Draw, EmptyAndSinglePointObjects) {
  StoreOBT({}, {});
  PrintObjekt();
  EXPECT_TRUE(Lit().empty());
  StoreRAW({});
  PrintObjekt();
  EXPECT_TRUE(Lit().empty());
  StoreOBT({{0, 0, 0, 0, 0}}, {{0, 0, 0, 1}});
  PrintObjekt();
  EXPECT_EQ(Lit(), (std::set<Px>{{319, 239}}));
  EXPECT_EQ(At(319, 239), Farben[1]);
}

TEST_F(Draw, FarZoomDrawsNoFoldedLines) {
  // Every corner lies 65536 + 100 and more pixels right of the origin: kept in 16 bits it
  // would fold back onto the screen.
  for (bool rot : {false, true}) {
    SetUp();
    StoreOBT({{100, 0, 0, 0, 0}, {101, 0, 0, 0, 0}, {100, 0, 1, 0, 0}}, {{0, 1, 2, 2}});
    Rotation = rot;
    Zoom = 656.36;
    PrintObjekt();
    EXPECT_TRUE(Lit().empty()) << rot;
  }
  // A line from the centre to a point 100000 pixels away keeps its slope of 1/2 on screen.
  SetUp();
  StoreOBT({{0, 0, 0, 0, 0}, {100, 0, 50, 0, 0}}, {{0, 1, 0, 2}});
  Zoom = 1000;
  PrintObjekt();
  int hits = 0;
  for (int y = 0; y < 480; ++y)
    if (At(619, y)) {
      ++hits;
      EXPECT_NEAR(y, 239 + 150, 1);
    }
  EXPECT_GE(hits, 1);
}

TEST_F(Draw, FailedPageMovesAreFatal) {
  // A page whose block was never allocated: the move fails with the service's bad-handle code.
  struct { const char* text; void (*setup)(); } rows[] = {
      {"Move Real PRec", [] { StoreOBT(ABC, {{0, 1, 2, 3}}); PHandleArr[0] = 0xFFFF; PPageAnz = 0; }},
      {"Move Real DRec", [] { StoreOBT(ABC, {{0, 1, 2, 3}}); DHandleArr[0] = 0xFFFF; }},
      {"Move Real BIG PRec", [] { StoreOBT(PunktRaster(8065), Einzeln(3)); PHandleArr[0] = 0xFFFF; }},
      {"Move Real PRec", [] { StoreRAW(RawRaster(3)); PHandleArr[0] = 0xFFFF; }},
  };
  const std::string code =
      XmsErrorString(MoveExtMemBlock(PageSize, 0xFFFF, 0, 0, RealPtr(Frame1)));
  ASSERT_FALSE(code.empty());
  const TempDir dir;   // of this run alone: another build's tests may run beside it
  const std::string out = dir.path + "/fatal.txt";
  for (auto& r : rows) {
    std::remove(out.c_str());
    EXPECT_EXIT(
        {
          r.setup();
          fflush(stdout);
          int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          dup2(fd, 1);
          PrintObjekt();
        },
        ::testing::ExitedWithCode(1), "");
    // The first line is the move's text and the error; FEnde's release of the broken page may
    // report in between; "Ende" closes.
    std::ifstream in(out);
    std::string first, line, last;
    std::getline(in, first);
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(first, Cp437ToUtf8(std::string(r.text) + code)) << r.text;
    EXPECT_EQ(last, "Ende");
  }
}

TEST_F(Draw, FourSideViewAt640x480) {
  // A single point: each quadrant's fit puts it at the quadrant's centre.
  StoreOBT({{5, -3, 8, 0, 0}}, {{0, 0, 0, 4}});
  Xmin = Xmax = 5;
  Ymin = Ymax = -3;
  Zmin = Zmax = 8;
  D3on = true;
  Ansicht = Rechts;
  WinkelX = 40;
  ZOffsetX2 = 12;
  ZoomStep = 3;
  PrintS4OBT();
  std::set<Px> want;
  for (int y = 0; y <= 478; ++y) want.insert({319, y});
  for (int x = 0; x <= 638; ++x) want.insert({x, 239});
  for (auto [x, y] : want) ASSERT_EQ(At(x, y), 7) << x << "," << y;
  for (Px c : {Px{159, 119}, Px{478, 119}, Px{159, 358}, Px{478, 358}}) {
    EXPECT_EQ(At(c.first, c.second), 15) << c.first << "," << c.second;
    want.insert(c);
  }
  EXPECT_EQ(Lit(), want);
  EXPECT_EQ(Ansicht, Vorne);
  EXPECT_FALSE(D3on);
  EXPECT_EQ(XMaxB2, 319);
  EXPECT_EQ(YMaxB2, 239);
  EXPECT_EQ(XMaxB2Old, 319);
  EXPECT_EQ(YMaxB2Old, 239);
  EXPECT_EQ(WinkelX, 0);
  EXPECT_EQ(ZOffsetX2, 0);
  EXPECT_EQ(ZoomStep, 0);
  EXPECT_EQ(Koordinaten, KoordinatenVorne);
}

TEST_F(Draw, FourSideViewQuadrantsInOrder) {
  // Each quadrant is the full-screen fit of its view at half zoom, centred in the quadrant;
  // the later quadrant wins where drawings meet. Quadrants 1 to 3 take D3on as found.
  for (bool d3 : {false, true}) {
    SetUp();
    StoreOBT(ABC, {{0, 1, 2, 3}});
    Xmin = 0; Xmax = 20; Ymin = 0; Ymax = 10; Zmin = 0; Zmax = 20;
    struct { ATyp a; bool d3; Integer cx, cy; } q[] = {
        {Vorne, d3, 159, 119}, {Rechts, d3, 478, 119}, {Oben, d3, 159, 358}, {Vorne, true, 478, 358}};
    std::vector<uint8_t> want(gScreen.pix.size(), 0);
    double zoom4 = 0;
    Longint ox4 = 0, oy4 = 0, oz4 = 0;
    for (auto& v : q) {
      ClearDevice();
      Ansicht = v.a;
      D3on = v.d3;
      XMaxB2 = 319;
      YMaxB2 = 239;
      ZoomFakt();
      Zoom /= 2;
      zoom4 = Zoom; ox4 = ZOffsetX; oy4 = ZOffsetY; oz4 = ZOffsetZ;
      XMaxB2 = v.cx;
      YMaxB2 = v.cy;
      PrintObjekt();
      for (size_t i = 0; i < want.size(); ++i)
        if (gScreen.pix[i]) want[i] = gScreen.pix[i];
    }
    for (int y = 0; y <= 478; ++y) if (!want[size_t(y) * 640 + 319]) want[size_t(y) * 640 + 319] = 7;
    for (int x = 0; x <= 638; ++x) if (!want[size_t(239) * 640 + x]) want[size_t(239) * 640 + x] = 7;
    ClearDevice();
    Ansicht = Oben;
    D3on = d3;
    XMaxB2 = 319;
    YMaxB2 = 239;
    PrintS4OBT();
    EXPECT_EQ(gScreen.pix, want) << d3;
    // Zoom and offsets are those of quadrant 4.
    EXPECT_DOUBLE_EQ(Zoom, zoom4);
    EXPECT_EQ(ZOffsetX, ox4);
    EXPECT_EQ(ZOffsetY, oy4);
    EXPECT_EQ(ZOffsetZ, oz4);
    EXPECT_FALSE(D3on);
    EXPECT_EQ(Ansicht, Vorne);
  }
}

TEST_F(Draw, Gitter) {
  const Integer dy = DirYMaxB, dy2 = DirYMaxB2;
  DirYMaxB = 429;
  DirYMaxB2 = 214;
  XMaxB2Old = 319;
  YMaxB2Old = 214;
  SetColor(4);
  Gitter();
  std::set<Px> want;
  for (int x = 0; x <= 639; ++x) {
    want.insert({x, 143});
    want.insert({x, 285});
    want.insert({x, 0});
    want.insert({x, 429});
  }
  for (int y = 0; y <= 429; ++y) {
    want.insert({213, y});
    want.insert({425, y});
    want.insert({0, y});
    want.insert({639, y});
  }
  EXPECT_EQ(Lit(), want);
  EXPECT_EQ(At(213, 143), 4);
  DirYMaxB = dy;
  DirYMaxB2 = dy2;
}

TEST_F(Draw, StateAfterADrawing) {
  // Triangle t has colour (t - 1) % 8; the drawing colour stays the last drawn triangle's.
  enum Wer { Obt, Big, Raw };
  struct { Wer w; bool fast; int tris; Word step; int last; ATyp a; KoordiProc k; } rows[] = {
      {Obt, false, 3000, 1, 3000, Vorne, KoordinatenVorne},
      {Obt, true, 3000, 3, 2998, Oben, KoordinatenOben},    // FStep 3
      {Big, true, 3000, 3, 2998, Rechts, KoordinatenRechts},
      {Raw, false, 2000, 1, 2000, Oben, KoordinatenOben},
      {Raw, true, 2000, 7, 1999, Rechts, KoordinatenRechts},   // FStep 2: 3 * 2 + 1
  };
  for (auto& r : rows) {
    SetUp();
    if (r.w == Raw) {
      StoreRAW(RawRaster(r.tris));
    } else {
      std::vector<DEckRec> tris;
      for (int i = 0; i < r.tris; ++i) tris.push_back({Word(i), Word(i), Word(i), Byte(i % 8)});
      StoreOBT(PunktRaster(r.w == Big ? 8065 : r.tris), tris);
    }
    XMaxB2 = 100;
    YMaxB2 = 50;
    ZOffsetX2 = 7;
    ZOffsetY2 = -3;
    WinkelX = 30;
    WinkelZ = -60;
    FastMode = r.fast;
    Ansicht = r.a;
    PrintObjekt();
    EXPECT_EQ(FastStep, r.step) << r.w << " " << r.fast;
    EXPECT_EQ(ZOffsetX3, 107);
    EXPECT_EQ(ZOffsetY3, 47);
    EXPECT_EQ(Koordinaten, r.k);
    EXPECT_EQ(GetColor(), Farben[(r.last - 1) % 8]) << r.w << " " << r.fast;
    EXPECT_DOUBLE_EQ(CosX, std::cos(30 * 3.14159265358979323846 / 180));
    EXPECT_DOUBLE_EQ(SinZ, std::sin(-60 * 3.14159265358979323846 / 180));
    // A following drawing with no view keeps the projection and takes the new angles.
    Ansicht = Keine;
    WinkelZ = 0;
    PrintObjekt();
    EXPECT_EQ(Koordinaten, r.k);
    EXPECT_DOUBLE_EQ(SinZ, 0.0);
  }
}

TEST_F(Draw, HugeRAWStrideStillMovesOn) {
  // FStep 21845 makes 3 * FStep + 1 = 65536, which a 16-bit stride would take as 0 and never
  // leave the first triangle. The stride passes every later triangle of a small object.
  EXPECT_EXIT(
      {
        alarm(10);
        StoreRAW(RawRaster(20));
        ObenLinks();
        FStep = 21845;
        FastMode = true;
        PrintObjekt();
        const bool one = Lit() == std::set<Px>{Stelle(1)};
        FreeHandle();
        std::exit(one ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
