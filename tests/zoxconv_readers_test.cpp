// zoxconv's outputs read back by programs nobody here wrote: assimp (obj, stl, ply, glb, dxf),
// POV-Ray (the pov scene renders), ezdxf under /usr/bin/python3 (the dxf's 3DFACEs and layers).
// Expected counts, bounds and names are worked out by hand from the small objects below.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

// Two named objects; every corner at its own position, bounds (0 0 0) .. (1.5 2.25 1.000001).
const std::string TwoObjects =
    "Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\nDach\n0 0 1 1 0 1 0.125 1 1.000001 Ziegel\n";
// One object of two triangles sharing an edge: 4 positions, 6 corners.
const std::string SharedEdge = "0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n";
const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";

struct Info {
  int vertices = -1, faces = -1, meshes = -1;
  double lo[3] = {}, hi[3] = {};
  std::string nodes;   // the node hierarchy as printed
  std::string all;
};

int Field(const std::string& out, const std::string& key) {
  const size_t p = out.find(key);
  return p == std::string::npos ? -1 : std::atoi(out.c_str() + p + key.size());
}

void Point(const std::string& out, const std::string& key, double* v) {
  const size_t p = out.find(key);
  if (p == std::string::npos) return;
  std::sscanf(out.c_str() + out.find('(', p), "(%lf %lf %lf)", &v[0], &v[1], &v[2]);
}

Info AssimpInfo(const std::string& dir, const std::string& file, bool raw = false) {
  std::vector<std::string> args = {"info", file};
  if (raw) args.push_back("-r");
  RunResult r = RunProgram("assimp", args, dir);
  Info i;
  i.all = r.out + r.err;
  i.vertices = Field(r.out, "Vertices:");
  i.faces = Field(r.out, "Faces:");
  i.meshes = Field(r.out, "Meshes:");
  Point(r.out, "Minimum point", i.lo);
  Point(r.out, "Maximum point", i.hi);
  const size_t n = r.out.find("Node hierarchy:");
  if (n != std::string::npos) i.nodes = r.out.substr(n);
  return i;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ReadBack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("assimp") || !HaveProgram("povray") || !HaveProgram("/usr/bin/python3"))
      GTEST_FAIL() << "assimp-utils, povray and python3-ezdxf are needed: scripts/install-deps.sh";
  }
  TempDir d;
};

}  // namespace

TEST_F(ReadBack, AssimpReadsEveryFormatWithCountsBoundsAndNames) {
  d.Write("TWO.RAW", TwoObjects);
  struct Case {
    const char* format;
    double lo[3], hi[3];   // as assimp reports them: obj and glb are y up, dxf comes back y up
    std::vector<std::string> names;
  } cases[] = {
      {"obj", {0, 0, -2.25}, {1.5, 1.000001, 0}, {"Boden", "Dach"}},
      {"stl", {0, 0, 0}, {1.5, 2.25, 1.000001}, {}},
      {"ply", {0, 0, 0}, {1.5, 2.25, 1.000001}, {}},
      {"glb", {0, 0, -2.25}, {1.5, 1.000001, 0}, {"Boden", "Dach"}},
      {"dxf", {0, 0, -2.25}, {1.5, 1.000001, 0}, {"BODEN", "DACH"}},
  };
  for (const Case& c : cases) {
    RunResult r = RunZoxconv({"-f", c.format, "TWO.RAW"}, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.format << r.err;
    Info i = AssimpInfo(d.path, std::string("TWO.") + c.format);
    EXPECT_EQ(i.faces, 2) << c.format << i.all;
    EXPECT_EQ(i.vertices, 6) << c.format << i.all;
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(i.lo[k], c.lo[k], 1e-6) << c.format << " min " << k;
      EXPECT_NEAR(i.hi[k], c.hi[k], 1e-6) << c.format << " max " << k;
    }
    for (const std::string& n : c.names) EXPECT_TRUE(Has(i.nodes, "\xe2\x95\xb4" + n + " (mesh")) << c.format << i.nodes;
  }
}

TEST_F(ReadBack, AssimpSeesWeldedPositionsInPly) {
  d.Write("EDGE.RAW", SharedEdge);
  ASSERT_EQ(RunZoxconv({"-f", "ply", "EDGE.RAW"}, d.path).exitCode, 0);
  Info welded = AssimpInfo(d.path, "EDGE.ply", true);
  EXPECT_EQ(welded.vertices, 4) << welded.all;
  EXPECT_EQ(welded.faces, 2);
  ASSERT_EQ(RunZoxconv({"-f", "ply", "--no-weld", "--force", "EDGE.RAW"}, d.path).exitCode, 0);
  Info apart = AssimpInfo(d.path, "EDGE.ply", true);
  EXPECT_EQ(apart.vertices, 6) << apart.all;
}

TEST_F(ReadBack, AssimpReadsAnObtWithItsIntegersAndMaterials) {
  d.Write("A.OBT", SmallObt);
  for (const char* f : {"obj", "glb"}) {
    ASSERT_EQ(RunZoxconv({"-f", f, "A.OBT"}, d.path).exitCode, 0) << f;
    Info i = AssimpInfo(d.path, std::string("A.") + f);
    EXPECT_EQ(i.faces, 2) << f;
    // colour0..colour7 are written; assimp keeps the two the triangles use
    EXPECT_TRUE(Has(i.all, "Materials:          2\n")) << f << i.all;
  }
  // y up: (0 100 0) becomes (0 0 -100), (0 0 -50) becomes (0 -50 0)
  Info obj = AssimpInfo(d.path, "A.obj");
  EXPECT_NEAR(obj.lo[1], -50, 0);
  EXPECT_NEAR(obj.lo[2], -100, 0);
  EXPECT_NEAR(obj.hi[0], 100, 0);
  EXPECT_NEAR(obj.hi[1], 0, 0);
}

TEST_F(ReadBack, PovRayRendersTheScene) {
  d.Write("TWO.RAW", TwoObjects);
  d.Write("A.OBT", SmallObt);
  ASSERT_EQ(RunZoxconv({"-f", "pov", "TWO.RAW", "A.OBT"}, d.path).exitCode, 0);
  for (const char* scene : {"TWO", "A"}) {
    RunResult r = RunProgram("povray", {std::string("+I") + scene + ".pov", std::string("+O") + scene + ".png",
                                        "+W64", "+H48", "-D", "+FN", "-V"},
                             d.path);
    EXPECT_EQ(r.exitCode, 0) << scene << r.err;
    EXPECT_FALSE(Has(r.err, "Parse Error")) << r.err;
    const std::string png = d.Read(std::string(scene) + ".png");
    ASSERT_GT(png.size(), 8u) << scene;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

// The front view: x to the right, z up. A.OBT's triangle (0,0,0) (100,0,0) (0,0,-50) has its right
// angle at the top left; the other triangle lies in z = 0 and is seen edge on. The picture spans
// x from -5 to 105 and z from 16.25 down to -66.25 (a 4:3 frame of 110 x 82.5 around the object).
TEST_F(ReadBack, PovRaySceneShowsTheFrontView) {
  d.Write("A.OBT", SmallObt);
  ASSERT_EQ(RunZoxconv({"-f", "pov", "A.OBT"}, d.path).exitCode, 0);
  RunResult r = RunProgram("povray", {"+IA.pov", "+OA.ppm", "+W64", "+H48", "-D", "+FP", "-V"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string ppm = d.Read("A.ppm");
  // P6, comment lines, width height, maximum, one blank, then the pixels
  std::istringstream in(ppm);
  std::string magic, word;
  in >> magic;
  std::vector<int> dims;
  while (dims.size() < 3 && in >> word) {
    if (word[0] == '#') std::getline(in, word);
    else dims.push_back(std::stoi(word));
  }
  ASSERT_EQ(magic, "P6");
  ASSERT_EQ(dims, (std::vector<int>{64, 48, 255}));
  const size_t start = size_t(in.tellg()) + 1;
  ASSERT_EQ(ppm.size(), start + 64 * 48 * 3);
  auto lit = [&](int x, int y) {
    const size_t at = start + (size_t(y) * 64 + x) * 3;
    return int(uint8_t(ppm[at])) + uint8_t(ppm[at + 1]) + uint8_t(ppm[at + 2]) > 30;
  };
  struct Case {
    double x, z;
    bool inside;
  } cases[] = {{10, -10, true}, {45, -5, true}, {10, -40, true}, {90, -10, false}, {90, -40, false}, {50, 10, false}};
  for (const Case& c : cases) {
    const int px = int((c.x + 5) / 110 * 64), py = int((16.25 - c.z) / 82.5 * 48);
    EXPECT_EQ(lit(px, py), c.inside) << c.x << " " << c.z << " at " << px << "," << py;
  }
}

TEST_F(ReadBack, EzdxfFindsTheFacesTheirLayersAndTheExactNumbers) {
  d.Write("TWO.RAW", TwoObjects);
  ASSERT_EQ(RunZoxconv({"-f", "dxf", "TWO.RAW"}, d.path).exitCode, 0);
  const char* script =
      "import ezdxf, sys\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "print('version', doc.dxfversion)\n"
      "print('layers', sorted(l.dxf.name for l in doc.layers))\n"
      "for e in doc.modelspace():\n"
      "    print(e.dxftype(), e.dxf.layer, e.dxf.color, *[repr(c) for v in e.wcs_vertices() for c in v])\n";
  d.Write("read.py", script);
  RunResult r = RunProgram("/usr/bin/python3", {"read.py", "TWO.dxf"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::string l;
  std::vector<std::string> got;
  while (std::getline(lines, l)) got.push_back(l);
  ASSERT_EQ(got.size(), 4u) << r.out;
  EXPECT_EQ(got[0], "version AC1009");
  EXPECT_TRUE(Has(got[1], "'BODEN'") && Has(got[1], "'DACH'")) << got[1];
  // ezdxf gives a 3DFACE whose fourth corner repeats the third as the triangle it is
  EXPECT_EQ(got[2].rfind("3DFACE BODEN ", 0), 0u) << got[2];
  EXPECT_TRUE(Has(got[2], " 0.0 0.0 0.0 1.5 0.0 0.0 0.0 2.25 0.0")) << got[2];
  EXPECT_EQ(got[3].rfind("3DFACE DACH ", 0), 0u) << got[3];
  EXPECT_TRUE(Has(got[3], " 0.0 0.0 1.0 1.0 0.0 1.0 0.125 1.0 1.000001")) << got[3];
}
