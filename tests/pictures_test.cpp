// Pictures and contact sheets in-process, read back from the PNG they write: the lines of small
// known objects where each view puts them (reckoned here from the fit's rule), colour, inverse,
// the screen given back, the sheet's size, the texts in its cells and a faulty input's cell.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "pictures/picture.h"
#include "pictures/sheet.h"
#include "platform/framebuffer.h"
#include "platform/process.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "tests/support/zoxrun.h"

namespace {

std::string Obt(const std::vector<std::string>& punkte, const std::vector<std::string>& dreiecke) {
  std::string s = "HM_OBT\n1.000000\n" + std::to_string(punkte.size()) + "\n";
  for (const auto& p : punkte) s += p + "\n";
  s += std::to_string(dreiecke.size()) + "\n";
  for (const auto& d : dreiecke) s += d + "\n";
  return Dos(s);
}

// A triangle upright in the front plane: 100 wide along x, 50 high along z, at y = 0.
const std::string kUpright = Obt({"0 0 0", "100 0 0", "0 0 50"}, {"0 1 2 3"});
// A triangle lying flat: 100 along x, 50 deep along y, at z = 0.
const std::string kFlat = Obt({"0 0 0", "100 0 0", "0 50 0"}, {"0 1 2 3"});

struct Px {
  int x, y;
};

// Every pixel of the line from a to b as the surface draws it: one per step of the longer axis,
// the other coordinate rounded with halves away from a.
std::vector<Px> LinePixels(Px a, Px b) {
  std::vector<Px> out;
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int n = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i <= n; ++i) {
    auto off = [&](int d) {
      if (n == 0) return 0;
      const int m = std::abs(d), s = d < 0 ? -1 : 1;
      return s * ((2 * i * m + n) / (2 * n));
    };
    out.push_back({a.x + off(dx), a.y + off(dy)});
  }
  return out;
}

// The pixels lit by the triangle a b c, each counted once.
long TrianglePixels(Px a, Px b, Px c, const Snapshot& s, uint8_t colour) {
  std::set<std::pair<int, int>> all;
  for (auto [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}})
    for (Px px : LinePixels(p, q)) {
      EXPECT_EQ(s.at(px.x, px.y), colour) << "pixel " << px.x << "," << px.y;
      all.insert({px.x, px.y});
    }
  return long(all.size());
}

// A 64-pixel picture in view v, mono, not inverted.
PictureStyle Small(PictureView v) {
  PictureStyle s;
  s.size = 64;
  s.view = v;
  return s;
}

struct Pictures : ::testing::Test {
  TempDir dir;
  Snapshot Draw(const std::string& bytes, PictureStyle style) {
    std::string fault;
    const std::string in = dir.Write("T.OBT", bytes);
    EXPECT_TRUE(PictureFile(in, dir.path + "/t.png", style, fault)) << fault;
    return ReadSnapshot(dir.path + "/t.png");
  }
};

// A 64-pixel picture has its centre at 31, 31 (XMaxB 63 div 2). For the upright triangle the
// front view fits x (extent 100) before z (extent 50): Zoom = 31 / 101 * 1.8 = 0.5525. The
// reader stores -z (up in the file is up on the screen), so the offsets are -50 and +25:
// x = trunc((X - 50) * Zoom) + 31, y = trunc((25 - Z) * Zoom) + 31.
TEST_F(Pictures, FrontViewPutsTheLinesWhereTheFitPutsThem) {
  PictureStyle style = Small(PictureView::Front);
  Snapshot s = Draw(kUpright, style);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.w, 64);
  EXPECT_EQ(s.h, 64);
  const long lit = TrianglePixels({4, 44}, {58, 44}, {4, 18}, s, 15);
  EXPECT_EQ(s.Count(15), lit);
  EXPECT_EQ(s.Count(0), 64 * 64 - lit);
}

// Each view from its axes and fit: top (x across, y down) and right (y across, z down) see the
// upright triangle edge-on as one line; the pseudo-3D view of the flat triangle shifts its deep
// corner right and up. Pseudo-3D: Zoom = 31 / (100 + 0.2 * 50 + 1) * 1.8 = 0.5027, offsets
// x -55 and z +5, the deep corner moved by 0.2 * 50 = 10 units.
TEST_F(Pictures, EveryViewByItsAxes) {
  struct Case {
    const char* name;
    PictureView view;
    const std::string* object;
    Px a, b, c;
  };
  const Case cases[] = {
      {"top", PictureView::Top, &kUpright, {4, 31}, {58, 31}, {4, 31}},
      {"right", PictureView::Right, &kUpright, {31, 58}, {31, 58}, {31, 4}},
      {"3d", PictureView::Pseudo3D, &kFlat, {4, 33}, {53, 33}, {9, 29}},
      {"front of the flat one", PictureView::Front, &kFlat, {4, 31}, {58, 31}, {4, 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureStyle style = Small(c.view);
    Snapshot s = Draw(*c.object, style);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.Count(15), TrianglePixels(c.a, c.b, c.c, s, 15));
  }
}

TEST_F(Pictures, FourSidesDrawTheCrossAndAPictureInEachQuarter) {
  PictureStyle style = Small(PictureView::Four);
  Snapshot s = Draw(kFlat, style);
  ASSERT_TRUE(s.ok);
  for (int i = 0; i <= 62; ++i) {
    EXPECT_EQ(s.at(31, i), i == 31 ? s.at(31, 31) : 7) << "vertical at " << i;
    EXPECT_EQ(s.at(i, 31), i == 31 ? s.at(31, 31) : 7) << "horizontal at " << i;
  }
  EXPECT_GT(s.Count(15, 0, 0, 30, 30), 0);
  EXPECT_GT(s.Count(15, 32, 0, 63, 30), 0);
  EXPECT_GT(s.Count(15, 0, 32, 30, 63), 0);
  EXPECT_GT(s.Count(15, 32, 32, 63, 63), 0);
}

TEST_F(Pictures, ColourAndInverseAsTheViewerShowsThem) {
  PictureStyle style = Small(PictureView::Front);
  Snapshot mono = Draw(kUpright, style);
  style.colour = true;
  Snapshot colour = Draw(kUpright, style);   // colour number 3 of the triangle: yellow, 14
  style.invert = true;
  Snapshot inverse = Draw(kUpright, style);
  ASSERT_TRUE(mono.ok && colour.ok && inverse.ok);
  EXPECT_EQ(colour.Count(14), mono.Count(15));
  EXPECT_EQ(colour.at(4, 44), 14);
  const std::vector<uint8_t> black = {0, 0, 0}, white = {255, 255, 255}, yellow = {255, 255, 36};
  auto pal = [](const Snapshot& s, int i) { return std::vector<uint8_t>(&s.pal[3 * i], &s.pal[3 * i + 3]); };
  EXPECT_EQ(pal(mono, 0), black);
  EXPECT_EQ(pal(mono, 15), white);
  EXPECT_EQ(pal(colour, 14), yellow);
  EXPECT_EQ(pal(inverse, 0), white);
  EXPECT_EQ(pal(inverse, 15), black);
}

TEST_F(Pictures, SizesAtTheLimitsAndTheScreenGivenBack) {
  gScreen.w = 3;
  gScreen.h = 2;
  gScreen.pix.assign(6, 9);
  XMaxB = 2;
  YMaxB2 = 0;
  Ansicht = Rechts;
  ColorMode = 1;
  for (int size : {PictureSizeMin, 257, PictureSizeMax}) {
    PictureStyle style;
    style.size = size;
    Snapshot s = Draw(kFlat, style);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.w, size);
    EXPECT_EQ(s.h, size);
    EXPECT_GT(s.Count(15), 2);
  }
  EXPECT_EQ(gScreen.w, 3);
  EXPECT_EQ(gScreen.pix, std::vector<uint8_t>(6, 9));
  EXPECT_EQ(XMaxB, 2);
  EXPECT_EQ(YMaxB2, 0);
  EXPECT_EQ(Ansicht, Rechts);
  EXPECT_EQ(ColorMode, 1);
}

// Whatever the caller's view and screen hold, a picture comes out the same, and every part of
// them (each structure compared whole) is as the caller left it, after a picture and a sheet
// alike: a field that one picture changed and the borrow forgot would show in the next.
TEST_F(Pictures, NoViewOrScreenStateLeaksIntoOrOutOfAPicture) {
  const std::string in = dir.Write("T.OBT", kFlat);
  std::string fault;
  DirRec row;
  Longint line = 0;
  // The reading resets the view as the viewer's does; the borrow is what is tested here.
  ASSERT_TRUE(LoadPictureObjekt(in, Alle, false, row, fault, line)) << fault;
  auto picture = [&](PictureView view) {
    PictureStyle style = Small(view);
    style.colour = true;
    EXPECT_TRUE(WritePicture(dir.path + "/t.png", style));
    return dir.Read("t.png");
  };
  const std::string front = picture(PictureView::Front);
  const std::string four = picture(PictureView::Four);
  ASSERT_FALSE(front.empty());

  // A caller in the middle of a view: turned, zoomed, panned, in pseudo-3D fast mode, drawing
  // a list whose palette and metrics are its own.
  WinkelX = 30, WinkelY = -20, WinkelZ = 10;
  Zoom = 7.5, ZoomOld = 3.25, ZoomReal = 2.0, ZoomStep = 4;
  ZOffsetX = 11, ZOffsetY = -12, ZOffsetZ = 13, ZOffsetX2 = 40, ZOffsetY2 = -40, ZOffsetX3 = 5, ZOffsetY3 = 6;
  XMaxB2Old = 99, YMaxB2Old = 77;
  Ansicht = Oben, D3on = true, S4on = false, FastMode = true, Rotation = true, ColorMode = 2, FastStep = 9;
  XMaxB = 319, YMaxB = 199, XMaxB2 = 100, YMaxB2 = 50, DirYMaxB = 170, DirYMaxB2 = 85;
  EGAColors[3] = {1, 2, 3};
  PalBuf[200] = {4, 5, 6};
  SetColor(5);
  SetTextStyle(SmallFont, HorizDir, 7);
  SetFillStyle(EmptyFill, 2);
  MoveTo(12, 34);
  const ViewState view = View;
  const ViewSettings settings = Darstellung;
  const ScreenState screen = Bildschirm;
  const GraphState graph = GetGraphState();
  // The sheet writes its cells' texts from the rows it read: the list stays where it was, and a
  // program without a table gets none.
  AktDirPos = 4711;
  ASSERT_EQ(OBTDir, nullptr);
  auto unchanged = [&](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_TRUE(View == view);
    EXPECT_TRUE(Darstellung == settings);
    EXPECT_TRUE(Bildschirm == screen);
    EXPECT_TRUE(GetGraphState() == graph);
  };

  EXPECT_TRUE(picture(PictureView::Four) == four);
  unchanged("a four-side picture");
  EXPECT_TRUE(picture(PictureView::Front) == front);
  unchanged("a front picture");
  FreeHandle();
  PictureStyle style = Small(PictureView::Pseudo3D);
  ASSERT_TRUE(WriteSheet({in, dir.Write("B.OBT", "no object")}, dir.path + "/s.png", style, 2, nullptr, fault))
      << fault;
  unchanged("a sheet");
  EXPECT_EQ(AktDirPos, 4711);
  EXPECT_EQ(OBTDir, nullptr);
  // The sheet's cells read objects of their own: the object is read again for the last picture.
  ASSERT_TRUE(LoadPictureObjekt(in, Alle, false, row, fault, line)) << fault;
  EXPECT_TRUE(picture(PictureView::Front) == front);
  FreeHandle();
}

TEST_F(Pictures, AFaultyFileMakesNoPicture) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* fault;
  };
  const Case cases[] = {
      {"BADHEAD.OBT", Dos("HM_OBX\n1.0\n"), "line 1: no HM_OBT identification"},
      {"BADTRI.OBT", Obt({"0 0 0", "1 0 0", "0 0 1"}, {"0 1 3 4"}), "line 8: faulty triangle line"},
      {"BADLINE.RAW", Dos("1 2 3 4 5 6 7 8 9\n1 2 x 4 5 6 7 8 9\n"), "line 2: not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    EXPECT_FALSE(PictureFile(dir.Write(c.name, c.bytes), dir.path + "/bad.png", PictureStyle{}, fault));
    EXPECT_EQ(fault, c.fault);
    EXPECT_FALSE(dir.Exists("bad.png"));
  }
  std::string fault;
  EXPECT_FALSE(PictureFile(dir.path + "/NONE.OBT", dir.path + "/bad.png", PictureStyle{}, fault));
  EXPECT_FALSE(fault.empty());
  EXPECT_FALSE(dir.Exists("bad.png"));
}

// ---- a picture's cost bounded by its pixels ----

// RAW text: a ring of nu x nv cells, two triangles each, in the front plane (x across, z up),
// tube radius 2.5 round a circle of 6.
std::string Ring(int nu, int nv) {
  std::string s;
  char b[160];
  auto at = [&](int i, int j, double& x, double& y, double& z) {
    const double a = 2 * M_PI * i / nu, c = 2 * M_PI * j / nv, r = 6.0 + 2.5 * std::cos(c);
    x = r * std::cos(a), y = 2.5 * std::sin(c), z = r * std::sin(a);
  };
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      double p[4][3];
      at(i, j, p[0][0], p[0][1], p[0][2]);
      at(i + 1, j, p[1][0], p[1][1], p[1][2]);
      at(i, j + 1, p[2][0], p[2][1], p[2][2]);
      at(i + 1, j + 1, p[3][0], p[3][1], p[3][2]);
      const int tri[2][3] = {{0, 1, 2}, {1, 3, 2}};
      for (const auto& t : tri) {
        std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", p[t[0]][0], p[t[0]][1],
                      p[t[0]][2], p[t[1]][0], p[t[1]][1], p[t[1]][2], p[t[2]][0], p[t[2]][1], p[t[2]][2]);
        s += b;
      }
    }
  return s;
}

// RAW text: n triangles of random corners in a cube of side 200, most of them across the picture.
std::string Splinters(int n) {
  std::string s;
  char b[160];
  uint32_t r = 12345;
  auto next = [&r] {
    r = r * 1103515245u + 12345u;
    return double(r >> 8 & 0xFFFF) / 65535.0 * 200.0 - 100.0;
  };
  for (int i = 0; i < n; ++i) {
    double v[9];
    for (double& x : v) x = next();
    std::snprintf(b, sizeof b, "%.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", v[0], v[1], v[2], v[3], v[4],
                  v[5], v[6], v[7], v[8]);
    s += b;
  }
  return s;
}

// The front view of the loaded object at size x size: thinned as pictures are (with the pixel
// writes it took), and every triangle drawn as the single view draws them.
struct TwoDrawings {
  std::vector<uint8_t> picture, full;
  uint64_t writes = 0;
};
TwoDrawings DrawBoth(const std::string& path, int size) {
  TwoDrawings d;
  DirRec row;
  std::string fault;
  Longint line = 0;
  EXPECT_TRUE(LoadPictureObjekt(path, Alle, false, row, fault, line)) << fault;
  {
    ScreenBorrow borrow;
    PictureScreen(size, size, false, false);
    const uint64_t start = PixelsDrawn();
    DrawPicture(PictureView::Front);
    d.writes = PixelsDrawn() - start;
    d.picture = gScreen.pix;
    PictureScreen(size, size, false, false);
    Ansicht = Vorne;
    D3on = S4on = Rotation = FastMode = false;
    WinkelNull();
    ZoomFakt();
    PrintObjekt();
    d.full = gScreen.pix;
  }
  FreeHandle();
  return d;
}

// A picture's lines write at most about 8 times its pixels plus 16 a triangle (a triangle of
// short lines is drawn whatever the count); beyond that the drawing is thinned, and what it
// leaves out is covered by the other lines of the object.
TEST_F(Pictures, LongLinesAreThinnedToThePicturesPixelsAndKeepTheLook) {
  struct Case {
    const char* what;
    std::string bytes;
    long triangles;
    int size;
    bool thinned;
    double covered;   // of the full drawing's lit pixels, at least this share lit in the picture
  };
  const Case cases[] = {
      {"a small object", Ring(12, 6), 144, 64, false, 1.0},
      {"a finely meshed ring: short lines, every one drawn", Ring(400, 100), 80000, 64, false, 1.0},
      {"the ring large, its lines longer", Ring(400, 100), 80000, 1024, false, 1.0},
      {"splinters across the picture", Splinters(6000), 6000, 64, true, 0.9},
      {"splinters in a large picture", Splinters(6000), 6000, 512, true, 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TwoDrawings d = DrawBoth(dir.Write("T.RAW", c.bytes), c.size);
    const uint64_t budget = 8 * uint64_t(c.size) * uint64_t(c.size) + 16 * uint64_t(c.triangles);
    long lit = 0, kept = 0, extra = 0;
    for (size_t i = 0; i < d.full.size(); ++i) {
      lit += d.full[i] != 0;
      kept += d.full[i] != 0 && d.picture[i] != 0;
      extra += d.full[i] == 0 && d.picture[i] != 0;
    }
    ASSERT_GT(lit, 0);
    EXPECT_EQ(extra, 0);   // thinning only leaves lines out
    // A quarter more for the sample that measures the triangles, and room for its error.
    EXPECT_LE(d.writes, budget * 3 / 2);
    if (!c.thinned) {
      EXPECT_TRUE(d.picture == d.full);
      continue;
    }
    EXPECT_FALSE(d.picture == d.full);
    EXPECT_GE(double(kept) / double(lit), c.covered) << kept << " of " << lit;
  }
}

// The front view of path, read for a picture of loadSize pixels a side (0: every line read) and
// drawn at size, with the triangles the reading kept.
struct ReadFor {
  std::vector<uint8_t> pix;
  Longint triangles = 0;
};
ReadFor LoadAndDraw(const std::string& path, int loadSize, int size, bool colour) {
  ReadFor r;
  DirRec row;
  std::string fault;
  Longint line = 0;
  EXPECT_TRUE(LoadPictureObjekt(path, Alle, false, row, fault, line, loadSize)) << fault;
  r.triangles = DEckAnzObt;
  {
    ScreenBorrow borrow;
    PictureScreen(size, size, colour, false);
    DrawPicture(PictureView::Front);
    r.pix = gScreen.pix;
  }
  FreeHandle();
  return r;
}

// A RAW object of many more triangles than its picture has pixels is read by a sample of its
// lines, and the picture still shows what the whole shows: a solid ring stays solid.
TEST_F(Pictures, AHugeRawObjectIsReadThinnedForItsPictureAndLooksTheSame) {
  struct Case {
    const char* what;
    std::string bytes;
    int size;
    bool thinned;
  };
  const std::string dense = Ring(400, 100);   // 80000 triangles, about 70 bytes a line
  const Case cases[] = {
      {"a small object, read whole", Ring(12, 6), 16, false},
      {"a dense ring for a large picture, read whole", dense, 512, false},
      {"a dense ring for a small picture", dense, 64, true},
      {"a dense ring for the smallest picture", dense, 16, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("T.RAW", c.bytes);
    const ReadFor whole = LoadAndDraw(path, 0, c.size, false);
    const ReadFor thin = LoadAndDraw(path, c.size, c.size, false);
    if (!c.thinned) {
      EXPECT_EQ(thin.triangles, whole.triangles);
      EXPECT_TRUE(thin.pix == whole.pix);
      continue;
    }
    EXPECT_LE(thin.triangles, whole.triangles / 3);
    long lit = 0, litThin = 0, both = 0;
    for (size_t i = 0; i < whole.pix.size(); ++i) {
      lit += whole.pix[i] != 0;
      litThin += thin.pix[i] != 0;
      both += whole.pix[i] != 0 && thin.pix[i] != 0;
    }
    ASSERT_GT(lit, 0);
    // The sample's extent may fit the picture a hair larger: the ring's pixels, nearly all.
    EXPECT_GE(double(both) / double(lit), 0.97) << both << " of " << lit;
    EXPECT_LE(std::abs(litThin - lit), lit / 30) << litThin << " against " << lit;
  }
}

// The name lines of a thinned reading are all read, whatever the stride: each object keeps its
// colour.
TEST_F(Pictures, AThinnedReadingKeepsEveryObjectsColour) {
  std::string bytes;
  const char* names[] = {"first", "second", "third"};
  for (int k = 0; k < 3; ++k) {
    bytes += std::string(names[k]) + "\n";
    const std::string ring = Ring(200, 50);   // 20000 triangles, each object beside the last
    for (size_t s = 0, e; (e = ring.find('\n', s)) != std::string::npos; s = e + 1) {
      double v[9];
      ASSERT_EQ(std::sscanf(ring.c_str() + s, "%lf %lf %lf %lf %lf %lf %lf %lf %lf", v, v + 1, v + 2, v + 3, v + 4,
                            v + 5, v + 6, v + 7, v + 8), 9);
      char b[200];
      std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n", v[0] + 20 * k, v[1], v[2],
                    v[3] + 20 * k, v[4], v[5], v[6] + 20 * k, v[7], v[8]);
      bytes += b;
    }
  }
  const std::string path = dir.Write("T.RAW", bytes);
  const ReadFor whole = LoadAndDraw(path, 0, 64, true);
  const ReadFor thin = LoadAndDraw(path, 64, 64, true);
  ASSERT_LE(thin.triangles, whole.triangles / 2);
  const std::set<uint8_t> coloursWhole(whole.pix.begin(), whole.pix.end());
  const std::set<uint8_t> coloursThin(thin.pix.begin(), thin.pix.end());
  EXPECT_EQ(coloursWhole.size(), 4u);   // the background and three objects
  EXPECT_EQ(coloursThin, coloursWhole);
}

// A terminating signal ends a picture's drawing at its next page, as it ends a reading: a run
// told to stop does not first draw the whole object.
TEST_F(Pictures, ASignalEndsTheDrawing) {
  for (const auto& [name, bytes] : {std::pair{"T.OBT", kUpright}, std::pair{"T.RAW", Splinters(100)}}) {
    SCOPED_TRACE(name);
    DirRec row;
    std::string fault;
    Longint line = 0;
    ASSERT_TRUE(LoadPictureObjekt(dir.Write(name, bytes), Alle, false, row, fault, line)) << fault;
    EXPECT_EXIT(
        {
          ZoxInstallSignals();
          std::raise(SIGTERM);   // noted by the handler, acted on where the program can stop
          ScreenBorrow borrow;
          PictureScreen(64, 64, false, false);
          DrawPicture(PictureView::Front);
          std::exit(0);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
    FreeHandle();
  }
}

TEST(SheetSize, CellsAcrossAndRows) {
  struct Case {
    size_t count;
    int columns, cell, across, down;
  };
  const Case cases[] = {{1, 4, 256, 1, 1}, {3, 4, 64, 3, 1}, {4, 4, 64, 4, 1}, {5, 4, 64, 4, 2},
                        {500, 4, 256, 4, 125}, {7, 1, 32, 1, 7}, {7, 0, 32, 1, 7}, {10, 3, 100, 3, 4}};
  for (const Case& c : cases) {
    const SheetSize s = SheetSizeFor(c.count, c.columns, c.cell);
    EXPECT_EQ(s.columns, c.across) << c.count << " in " << c.columns;
    EXPECT_EQ(s.rows, c.down) << c.count << " in " << c.columns;
    EXPECT_EQ(s.width, c.across * c.cell);
    EXPECT_EQ(s.height, c.down * c.cell);
  }
}

// What text of the font looks like at (x, y) on a blank cell: the expected pixels of a line.
Snapshot TextAlone(int cell, int x, int y, const std::string& text) {
  Screen saved = gScreen;
  gScreen.w = gScreen.h = cell;
  gScreen.pix.assign(size_t(cell) * cell, 0);
  SetTextStyle(SmallFont, HorizDir, Word(SheetTextSize(cell)));
  SetColor(15);
  OutTextXY(Integer(x), Integer(y), text);
  Snapshot s;
  s.w = s.h = cell;
  s.pix = gScreen.pix;
  s.ok = true;
  gScreen = saved;
  return s;
}

// The pixels of colour c in the band of rows y1..y2 of cell (col, row) of the sheet, against
// the same band of the text drawn alone (the cell's frame left out).
void ExpectBand(const Snapshot& sheet, int cell, int col, int row, const Snapshot& alone, int y1, int y2) {
  for (int y = y1; y <= y2; ++y)
    for (int x = 1; x < cell - 1; ++x)
      ASSERT_EQ(sheet.at(col * cell + x, row * cell + y) == 15, alone.at(x, y) == 15)
          << "cell " << col << "," << row << " pixel " << x << "," << y;
}

struct Sheets : Pictures {};

TEST_F(Sheets, SizeNamesCountsAndAFaultyCell) {
  std::vector<std::string> inputs = {
      dir.Write("UPRIGHT.OBT", kUpright),
      dir.Write("FLAT.OBT", kFlat),
      dir.Write("BROKEN.OBT", Obt({"0 0 0"}, {"0 1 2 3"})),
      dir.Write("SOUP.RAW", Dos("0 0 0 10 0 0 0 0 10\n0 0 0 0 10 0 0 0 10\n")),
      dir.Write("FLAT2.OBT", kFlat),
  };
  PictureStyle style;
  style.size = 256;
  std::vector<std::string> told;
  std::string fault;
  ASSERT_TRUE(WriteSheet(inputs, dir.path + "/sheet.png", style, 2,
                         [&](size_t i, bool ok, const std::string& why, long line) {
                           told.push_back(std::to_string(i) + (ok ? " ok" : " faulty: " + why + " in line " + std::to_string(line)));
                         },
                         fault))
      << fault;
  EXPECT_EQ(told, (std::vector<std::string>{"0 ok", "1 ok", "2 faulty: faulty triangle line in line 6", "3 ok", "4 ok"}));
  Snapshot s = ReadSnapshot(dir.path + "/sheet.png");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.w, 2 * 256);
  EXPECT_EQ(s.h, 3 * 256);

  SetTextStyle(SmallFont, HorizDir, Word(SheetTextSize(256)));
  const int h = TextHeight("X");
  const int countY = 256 - h - 5;
  struct Cell {
    int col, row;
    std::string name, counts;
  };
  const Cell cells[] = {
      {0, 0, " UPRIGHT.OBT  V. 1.0", " P:      3  D:      1"},
      {1, 0, " FLAT.OBT  V. 1.0", " P:      3  D:      1"},
      {0, 1, " BROKEN.OBT  V. 1.0", ""},
      {1, 1, " SOUP.RAW  V. ", " P:      6  D:      2"},
      {0, 2, " FLAT2.OBT  V. 1.0", " P:      3  D:      1"},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(c.name);
    ExpectBand(s, 256, c.col, c.row, TextAlone(256, 0, 3, c.name), 0, 3 + h);
    ExpectBand(s, 256, c.col, c.row, TextAlone(256, 0, countY, c.counts), countY - 1, 255 - 1);
  }
  SetTextStyle(SmallFont, HorizDir, Word(SheetTextSize(256)));
  const std::string fehler = "* Fehler *";
  ExpectBand(s, 256, 0, 1, TextAlone(256, 127 - TextWidth(fehler) / 2, 127, fehler), 4 + h, countY - 2);
  // The picture of a loaded object lies between the two lines; the cell after the last is empty.
  EXPECT_GT(s.Count(15, 20, 4 + h, 236, countY - 2), 20);
  EXPECT_EQ(s.Count(0, 256, 512, 511, 767), 256L * 256);
  // Every cell is framed.
  EXPECT_EQ(s.at(0, 0), 7);
  EXPECT_EQ(s.at(255, 100), 7);
  EXPECT_EQ(s.at(256, 300), 7);
}

TEST_F(Sheets, AnUnwritableSheetIsAFailure) {
  std::string fault;
  EXPECT_FALSE(WriteSheet({dir.Write("A.OBT", kFlat)}, dir.path + "/no/such/dir/s.png", PictureStyle{}, 4, nullptr,
                          fault));
  EXPECT_NE(fault.find("cannot write"), std::string::npos);
  EXPECT_FALSE(WriteSheet({}, dir.path + "/s.png", PictureStyle{}, 4, nullptr, fault));
  EXPECT_FALSE(dir.Exists("s.png"));
}

}  // namespace
