// PrintRAW against the drawing it stands for, done here corner by corner: each RAW point
// divided by ZoomReal and truncated, the colour of a triangle's first point, Koordinaten, then
// PrintLine. Meshes with shared corners, scattered triangles, quotients that land on whole
// numbers, far points; every view and way of projecting, fast mode on and off, zoomed in and
// seen from afar, two screen sizes. The pictures must agree pixel for pixel and the state after
// the drawing field by field, Farbe and dummy of PRec1..PRec3 untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/objekt.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "tests/support/raw_store.h"

namespace {

// The quotient as the drawing takes it, by plain division.
Integer Teile(Longint v) {
  const double q = v / ZoomReal;
  if (q <= -32768.0) return -32768;
  if (q >= 32767.0) return 32767;
  return Integer(std::trunc(q));
}

// The drawing corner by corner, after the steps of a RAW drawing.
void ZeichneEinzeln() {
  WinkelNeu();
  ZOffsetX3 = Longint(XMaxB2) + ZOffsetX2;
  ZOffsetY3 = Longint(YMaxB2) + ZOffsetY2;
  FastStep = FastMode ? Word(3 * FStep + 1) : 1;
  if (Ansicht == Vorne) Koordinaten = KoordinatenVorne;
  if (Ansicht == Oben) Koordinaten = KoordinatenOben;
  if (Ansicht == Rechts) Koordinaten = KoordinatenRechts;
  const Longint schritt = FastMode ? 3 * Longint(FStep) + 1 : 1;
  Longint rest = PunktAnzOBT, start = 1;
  int ecke = 0;
  PunktRec* const ziel[3] = {&PRec1, &PRec2, &PRec3};
  for (PPageCount = 0; PPageCount < PPageAnz; ++PPageCount) {
    LoadPunktPage(PPageCount, "Move Real PRec");
    for (PunktCount = start; rest > 0 && PunktCount <= RAWPunktMaxFrame;) {
      const RAWRec& r = RRec[PunktCount - 1];
      ziel[ecke]->X = Teile(r.X);
      ziel[ecke]->Y = Teile(r.Y);
      ziel[ecke]->Z = Teile(r.Z);
      if (ecke == 0) SetColor(ColorMap[ColorMode][r.Farbe]);
      if (++ecke == 3) {
        Koordinaten();
        PrintLine();
        ecke = 0;
        rest -= schritt;
        PunktCount += schritt;
      } else {
        --rest;
        ++PunktCount;
      }
    }
    start = PunktCount - RAWPunktMaxFrame;
  }
}

// The bounds of the stored points as the reader leaves them: divided by ZoomReal, which is
// the reader's choice when zr is 0.
void Schranken(const std::vector<RAWRec>& pts, double zr) {
  Xmin = Ymin = Zmin = 2147483647;
  Xmax = Ymax = Zmax = -2147483647;
  for (const RAWRec& p : pts) {
    const Longint x = p.X, y = p.Y, z = p.Z;   // copies: the packed fields are not aligned
    Xmin = std::min(Xmin, x), Xmax = std::max(Xmax, x);
    Ymin = std::min(Ymin, y), Ymax = std::max(Ymax, y);
    Zmin = std::min(Zmin, z), Zmax = std::max(Zmax, z);
  }
  ZoomRealFaktor(32767);
  if (zr != 0) ZoomReal = zr;
  for (Longint* v : {&Xmin, &Xmax, &Ymin, &Ymax, &Zmin, &Zmax}) *v = Longint(std::trunc(*v / ZoomReal));
}

// A sheet of nx x ny points written triangle by triangle, two per cell, as mesh exporters
// write RAW files: most corners repeat one of the triangle before. Colours change by rows.
std::vector<RAWRec> Netz(int nx, int ny, Longint abstand) {
  std::vector<RAWRec> v;
  auto punkt = [&](int x, int y, Byte f) {
    const double a = 6.283185307179586 * x / nx;
    return RAWRec{Longint(std::cos(a) * abstand * nx / 7), Longint(y * abstand - ny * abstand / 2),
                  Longint(std::sin(a) * abstand * nx / 7 + (x * y) % 13 * abstand / 5), f};
  };
  for (int y = 0; y + 1 < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const Byte f = Byte(y / 3 % 8);
      v.push_back(punkt(x, y, f)), v.push_back(punkt(x + 1, y, f)), v.push_back(punkt(x, y + 1, f));
      v.push_back(punkt(x + 1, y, f)), v.push_back(punkt(x + 1, y + 1, f)), v.push_back(punkt(x, y + 1, f));
    }
  return v;
}

// Triangles of every size anywhere, some sharing corners, some degenerate.
std::vector<RAWRec> Streu(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<Longint> weit(-150000, 150000), nah(-400, 400);
  std::uniform_int_distribution<int> farbe(0, 7), art(0, 9);
  std::vector<RAWRec> v;
  for (int t = 0; t < n; ++t) {
    const Byte f = Byte(farbe(rng));
    const RAWRec a{weit(rng), weit(rng), weit(rng), f};
    const int k = art(rng);
    if (k == 0 && !v.empty()) {   // the triangle before, again
      for (int i = 0; i < 3; ++i) v.push_back(v[v.size() - 3]);
    } else if (k <= 6) {   // small
      v.push_back(a);
      v.push_back({a.X + nah(rng), a.Y + nah(rng), a.Z + nah(rng), f});
      v.push_back({a.X + nah(rng), a.Y + nah(rng), a.Z + nah(rng), f});
    } else if (k == 7) {   // a point
      for (int i = 0; i < 3; ++i) v.push_back(a);
    } else {
      v.push_back(a);
      v.push_back({weit(rng), weit(rng), weit(rng), f});
      v.push_back({weit(rng), weit(rng), weit(rng), f});
    }
  }
  return v;
}

// Coordinates that are whole multiples of e, so that many quotients are whole numbers, which a
// product with the reciprocal can miss by a hair (143 / 1.3 is 110, 143 * (1 / 1.3) a hair less).
std::vector<RAWRec> Ganz(Longint e) {
  std::vector<RAWRec> v;
  for (int i = 0; i < 900; ++i) {
    const Longint b = Longint((i % 60) * e - 30 * e), c = Longint((i / 60) * 2 * e - 15 * e);
    const Byte f = Byte(i % 8);
    v.push_back({b, c, b + c, f});
    v.push_back({b + e, c, b + c + e / 4, f});
    v.push_back({b, c + 2 * e, b - c, f});
  }
  return v;
}

struct Stand {
  std::vector<uint8_t> pix, frame;
  PunktRec p1, p2, p3;
  PointType d[3];
  Longint dl[3][2];
  Word farbe, fastStep;
  Longint x3, y3, pPage, punkt;
  KoordiProc k;
};

Stand Jetzt() {
  Stand s;
  s.pix = gScreen.pix;
  s.frame.assign(Frame0, Frame0 + PageSize);
  s.p1 = PRec1, s.p2 = PRec2, s.p3 = PRec3;
  std::memcpy(s.d, DEckPunkte, sizeof s.d);
  std::memcpy(s.dl, DEckPunkteL, sizeof s.dl);
  s.farbe = GetColor();
  s.fastStep = FastStep;
  s.x3 = ZOffsetX3, s.y3 = ZOffsetY3, s.pPage = PPageCount, s.punkt = PunktCount;
  s.k = Koordinaten;
  return s;
}

bool GleicherPunkt(const PunktRec& a, const PunktRec& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

class RAWDrawer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ZOX_DISPLAY", "headless", 1);
    unsetenv("ZOX_SNAPSHOT");
    SetDefaults();
    AllocFrames();
  }
  static void TearDownTestSuite() {
    FreeHandle();
    FreeFrames();
    CloseGraph();
  }
};

TEST_F(RAWDrawer, SamePictureAndStateAsCornerByCorner) {
  struct Objekt {
    const char* name;
    std::vector<RAWRec> pts;
  };
  std::vector<Objekt> objekte = {
      {"mesh", Netz(60, 40, 1700)},
      {"scattered", Streu(5000, 11)},
      {"whole quotients", Ganz(420)},
      {"whole quotients 143", Ganz(1144)},
      {"one corner short", Streu(3001, 5)},
      // Nine pages: in rotation mode a redraw is made from what the drawing before kept.
      {"large mesh", Netz(120, 60, 900)},
  };
  objekte[4].pts.resize(objekte[4].pts.size() - 1);
  struct { bool svga; int vid; } screens[] = {{false, 0}, {true, 3}};
  for (auto& sc : screens) {
    CloseGraph();
    SetDefaults();
    if (sc.svga) {
      Vid = sc.vid;
      EGAVGA = false;
    }
    VGAInit();
    // The larger screen draws with its own line table; two objects suffice there.
    for (size_t oi = 0; oi < (sc.svga ? 2 : objekte.size()); ++oi) {
      const Objekt& o = objekte[oi];
      StoreRAWPoints(o.pts);
      for (double zr : {0.0, 1.0, 1.1, 1.3, 2.5, 4.0, 7.0}) {
        if (sc.svga && zr > 1.1) break;
        Schranken(o.pts, zr);
        for (ATyp a : {Vorne, Oben, Rechts}) {
          for (int weise = 0; weise < 3; ++weise) {
            for (int lage = 0; lage < 4; ++lage) {
              const bool fast = lage & 1, fern = lage & 2;
              Ansicht = a;
              D3on = weise == 1;
              Rotation = weise == 2;
              FastMode = fast;
              S4on = false;
              ColorMode = 1;
              WinkelNull();
              ZoomFakt();
              // Zoomed in and panned a little, so that part of the object leaves the screen; or
              // seen from afar, where most triangles shrink to a few pixels.
              Zoom *= fern ? 0.2 : 1.7;
              ZOffsetX2 = 37;
              ZOffsetY2 = -21;
              if (Rotation) WinkelX = 30, WinkelY = -40, WinkelZ = 50;
              // A drawing writes only the coordinates of PRec1..PRec3.
              const PunktRec vorher[3] = {{1, 2, 3, 0x5A, 0xA5}, {4, 5, 6, 0x3C, 0xC3}, {7, 8, 9, 0x0F, 0xF0}};
              PRec1 = vorher[0], PRec2 = vorher[1], PRec3 = vorher[2];
              ClearDevice();
              ZeichneEinzeln();
              const Stand soll = Jetzt();
              if (Rotation) {   // a drawing a key before, turned otherwise
                WinkelX = Integer(WinkelX + 10);
                ClearDevice();
                PrintRAW();
                WinkelX = Integer(WinkelX - 10);
              }
              PRec1 = vorher[0], PRec2 = vorher[1], PRec3 = vorher[2];
              ClearDevice();
              PrintRAW();
              const Stand ist = Jetzt();
              const std::string wo = std::string(o.name) + " ZoomReal " + std::to_string(ZoomReal) + " view " +
                                     std::to_string(a) + " way " + std::to_string(weise) + (fast ? " fast" : "") +
                                     (fern ? " afar" : "") + (sc.svga ? " 1024x768" : " 640x480");
              size_t anders = 0, tinte = 0;
              for (size_t i = 0; i < soll.pix.size(); ++i) anders += soll.pix[i] != ist.pix[i], tinte += soll.pix[i] != 0;
              ASSERT_EQ(anders, 0u) << wo;
              EXPECT_GT(tinte, fern ? 100u : 300u) << wo;   // a picture worth comparing
              EXPECT_TRUE(GleicherPunkt(ist.p1, soll.p1) && GleicherPunkt(ist.p2, soll.p2) &&
                          GleicherPunkt(ist.p3, soll.p3))
                  << wo;
              EXPECT_TRUE(ist.p1.Farbe == vorher[0].Farbe && ist.p1.dummy == vorher[0].dummy &&
                          ist.p2.Farbe == vorher[1].Farbe && ist.p2.dummy == vorher[1].dummy &&
                          ist.p3.Farbe == vorher[2].Farbe && ist.p3.dummy == vorher[2].dummy)
                  << wo;
              EXPECT_EQ(std::memcmp(ist.d, soll.d, sizeof ist.d), 0) << wo;
              EXPECT_EQ(std::memcmp(ist.dl, soll.dl, sizeof ist.dl), 0) << wo;
              EXPECT_EQ(ist.frame, soll.frame) << wo;
              EXPECT_EQ(ist.farbe, soll.farbe) << wo;
              EXPECT_EQ(ist.fastStep, soll.fastStep) << wo;
              EXPECT_EQ(ist.x3, soll.x3) << wo;
              EXPECT_EQ(ist.y3, soll.y3) << wo;
              EXPECT_EQ(ist.pPage, soll.pPage) << wo;
              EXPECT_EQ(ist.punkt, soll.punkt) << wo;
              EXPECT_EQ(ist.k, soll.k) << wo;
            }
          }
        }
      }
    }
  }
  Rotation = D3on = FastMode = false;
}

}  // namespace
