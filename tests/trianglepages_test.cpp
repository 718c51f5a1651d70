// OBT objects of more than one triangle page (9216 triangles a page), read from real files and
// drawn by both OBT drawers: every triangle is drawn, the last of each full page and the first of
// the next included. Each probed triangle lights a pixel of its own; the others share one.
// Leans on the OBT reader, the drawers and the headless framebuffer.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "state/settings.h"
#include "render/vgainit.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/zeichnen.h"
#include "tests/support/store_fixture.h"
#include "render/zoom.h"
#include "tests/support/headless_screen.h"

namespace {

using Px = std::pair<int, int>;

struct TrianglePages : StoreFixture {
  static void SetUpTestSuite() { StartHeadlessWithDefaults(); }
};

// Triangles near the start and the end of every page, and the last ones of the object.
bool Probe(long t, long d) {
  const long slot = (t - 1) % 9216;
  return slot < 40 || slot >= 9216 - 40 || t > d - 40;
}

TEST_F(TrianglePages, EveryTriangleOfEveryPageIsDrawn) {
  struct Case {
    long points, triangles;
  };
  for (Case c : {Case{8064, 9216}, Case{8064, 9217}, Case{8064, 18433}, Case{8065, 9216}, Case{8065, 9217},
                 Case{8065, 18433}}) {
    // Point n at pixel (n mod 640, n div 640) of the front view with the origin at the top left:
    // the file's Z is the negated row.
    std::string body = "HM_OBT\r\n1.000000\r\n" + std::to_string(c.points) + "\r\n";
    for (long n = 0; n < c.points; ++n)
      body += std::to_string(n % 640) + " 0 " + std::to_string(-(n / 640)) + "\r\n";
    body += std::to_string(c.triangles) + "\r\n";
    std::set<Px> want;
    long next = 1;
    for (long t = 1; t <= c.triangles; ++t) {
      long p = 0;
      if (Probe(t, c.triangles)) p = next++;
      want.insert({int(p % 640), int(p / 640)});
      const std::string n = std::to_string(p);
      body += n + " " + n + " " + n + " " + std::to_string(t % 8) + "\r\n";
    }
    ASSERT_LT(next, c.points);
    FreeHandle();
    Row("BIG.OBT", body, OBT);
    ReadObjekt(1);
    ASSERT_EQ(OBTDir[1].OBTTyp, OBT);
    EXPECT_EQ(PrintObjekt, c.points > 8064 ? PrintOBTBig : PrintOBT) << c.points;
    EXPECT_EQ(DPageAnz, c.triangles / 9216 + 1);

    Ansicht = Vorne;
    D3on = Rotation = FastMode = false;
    ColorMode = 2;
    Zoom = 1;
    ZOffsetX = ZOffsetY = ZOffsetZ = 0;
    ZOffsetX2 = -XMaxB2;
    ZOffsetY2 = -YMaxB2;
    ClearDevice();
    PrintObjekt();
    EXPECT_EQ(Ink(), want) << c.points << " points, " << c.triangles << " triangles";
    ZOffsetX2 = ZOffsetY2 = 0;
  }
}

}  // namespace
