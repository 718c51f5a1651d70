// Objects of today's mesh formats read in: small hand-written files of each format (quads,
// n-gons, negative OBJ indices, a PLY with face colours, a glTF node transform), files the
// library's own exporter writes, round trips RAW -> each format -> back, the page store an import
// fills, zoxconv and zox on them, and the library loaded only when a file needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/import.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "tests/support/browser_fixtures.h"
#include "tests/support/runprog.h"
#include "tests/support/store_fixture.h"

namespace {

using Corners = std::array<float, 9>;

// Every triangle of the mesh as nine floats, sorted: the same triangles whatever order or
// object a writer put them in.
std::vector<Corners> AllCorners(const Mesh& m) {
  std::vector<Corners> v;
  for (const MeshObject& o : m.objects)
    for (const MeshTriangle& t : o.triangles) {
      Corners c;
      for (int k = 0; k < 9; ++k) c[k] = float(t.v[k / 3][k % 3]);
      // A triangle's first corner is any of its three after a writer: start at the smallest.
      Corners best = c;
      for (int r = 1; r < 3; ++r) {
        Corners s;
        for (int k = 0; k < 9; ++k) s[k] = c[(k + 3 * r) % 9];
        best = std::min(best, s);
      }
      v.push_back(best);
    }
  std::sort(v.begin(), v.end());
  return v;
}

double Area(const MeshTriangle& t) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) a[k] = t.v[1][k] - t.v[0][k], b[k] = t.v[2][k] - t.v[0][k];
  const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
  return std::sqrt(x * x + y * y + z * z) / 2;
}

std::string Base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(in[i])) << 16;
    if (i + 1 < in.size()) n |= uint32_t(uint8_t(in[i + 1])) << 8;
    if (i + 2 < in.size()) n |= uint8_t(in[i + 2]);
    out += k[n >> 18 & 63];
    out += k[n >> 12 & 63];
    out += i + 1 < in.size() ? k[n >> 6 & 63] : '=';
    out += i + 2 < in.size() ? k[n & 63] : '=';
  }
  return out;
}

std::string Floats(std::initializer_list<float> v) {
  std::string s(v.size() * 4, '\0');
  std::memcpy(s.data(), v.begin(), s.size());
  return s;
}

// A binary STL of the given triangles (nine floats each), normals zero.
std::string BinaryStl(const std::vector<Corners>& tris) {
  std::string s(80, ' ');
  const uint32_t n = uint32_t(tris.size());
  s.append(reinterpret_cast<const char*>(&n), 4);
  for (const Corners& c : tris) {
    s.append(12, '\0');
    s.append(reinterpret_cast<const char*>(c.data()), 36);
    s.append(2, '\0');
  }
  return s;
}

// A triangle in the xy plane at x0, one unit each side.
Corners Tri(float x0) { return {x0, 0, 0, x0 + 1, 0, 0, x0, 1, 0}; }

struct Expected {
  std::string name;
  size_t triangles;
};

// One glTF triangle (0 0 0) (1 0 0) (0 1 0) under node "Outer" (translation 10 20 30, scale 2)
// whose child "Moved" (translation 1 0 0) holds it, in material "Leaf" of base colour green.
std::string GltfWithTransform() {
  const std::string buffer = Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
"nodes":[{"name":"Outer","translation":[10,20,30],"scale":[2,2,2],"children":[1]},
         {"name":"Moved","translation":[1,0,0],"mesh":0}],
"meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"material":0}]}],
"materials":[{"name":"Leaf","pbrMetallicRoughness":{"baseColorFactor":[0,1,0,1]}}],
"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
"bufferViews":[{"buffer":0,"byteLength":36}],
"buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
         Base64(buffer) + R"("}]})";
}

// A binary big-endian PLY of one quad, 2 x 3, its count a uchar and its indices ints.
std::string BigEndianPlyQuad() {
  std::string s =
      "ply\nformat binary_big_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  auto put = [&](uint32_t v) {
    for (int k = 3; k >= 0; --k) s += char(v >> (8 * k) & 0xFF);
  };
  for (float f : {0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 2.f, 3.f, 0.f, 0.f, 3.f, 0.f}) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put(v);
  }
  s += char(4);
  for (uint32_t i : {0u, 1u, 2u, 3u}) put(i);
  return s;
}

const std::string kQuadObj =
    "mtllib quad.mtl\no Plate\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 2 0\nusemtl red\nf 1 2 3 4\n"
    "o Roof\nusemtl blue\nf -3 -2 -1\n";
const std::string kQuadMtl = "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n";

TEST(Import, EachFormatGivesItsObjectsNamesAndTriangles) {
  struct Case {
    const char* what;
    std::string name, bytes;
    std::vector<Expected> objects;
    double area;   // of all triangles: a wrong split of a polygon changes it
  } cases[] = {
      {"OBJ quad and a triangle by negative indices", "quad.obj", kQuadObj, {{"Plate", 2}, {"Roof", 1}}, 1.5},
      {"OBJ hexagon", "hex.obj",
       "o Hex\nv 2 0 0\nv 1 1 0\nv -1 1 0\nv -2 0 0\nv -1 -1 0\nv 1 -1 0\nf 1 2 3 4 5 6\n", {{"Hex", 4}}, 6},
      {"OFF quad and triangle", "q.off", "OFF\n5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0.5 2 0\n4 0 1 2 3\n3 2 4 3\n",
       {{"q", 3}}, 1.5},
      {"ASCII STL", "a.stl",
       "solid Part\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 2 0 0\nvertex 0 2 0\nendloop\nendfacet\n"
       "endsolid Part\n",
       {{"Part", 1}}, 2},
      {"binary STL", "b.stl", BinaryStl({Tri(0), Tri(5)}), {{"b", 2}}, 1},
      {"ASCII PLY with a quad", "p.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n3 0 0\n3 1 0\n0 1 0\n4 0 1 2 3\n",
       {{"p", 2}}, 3},
      {"glTF with a node transform", "t.gltf", GltfWithTransform(), {{"Moved", 1}}, 2},
      {"big-endian PLY with a quad", "be.ply", BigEndianPlyQuad(), {{"be", 2}}, 6},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("quad.mtl", kQuadMtl);
    const std::string path = d.Write(c.name, c.bytes);
    Mesh m;
    std::string fault;
    ASSERT_TRUE(ImportMesh(path, c.name.substr(0, c.name.find('.')), m, fault)) << c.what << ": " << fault;
    EXPECT_EQ(m.typ, RAW);
    ASSERT_EQ(m.objects.size(), c.objects.size()) << c.what;
    double area = 0;
    for (size_t i = 0; i < c.objects.size(); ++i) {
      EXPECT_EQ(m.objects[i].name, c.objects[i].name) << c.what;
      EXPECT_EQ(m.objects[i].triangles.size(), c.objects[i].triangles) << c.what;
      for (const MeshTriangle& t : m.objects[i].triangles) {
        area += Area(t);
        EXPECT_LT(t.material, m.materials.size()) << c.what;
      }
    }
    EXPECT_NEAR(area, c.area, 1e-6) << c.what;
  }
}

TEST(Import, CornersMaterialsAndTransformsAreTheFilesOwn) {
  TempDir d;
  d.Write("quad.mtl", kQuadMtl);
  Mesh m;
  std::string fault;
  ASSERT_TRUE(ImportMesh(d.Write("quad.obj", kQuadObj), "quad", m, fault)) << fault;
  ASSERT_EQ(m.objects.size(), 2u);
  // f -3 -2 -1 after five points: points 3 4 5, (1 1 0) (0 1 0) (0.5 2 0) in the file's y-up,
  // (x -z y) in z-up.
  const MeshTriangle& roof = m.objects[1].triangles[0];
  const double want[3][3] = {{1, 0, 1}, {0, 0, 1}, {0.5, 0, 2}};
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(roof.v[c][k], want[c][k]) << c << k;
  const MeshMaterial& red = m.materials[m.objects[0].triangles[0].material];
  const MeshMaterial& blue = m.materials[roof.material];
  EXPECT_EQ(red.name, "red");
  EXPECT_EQ(std::vector<int>({red.r, red.g, red.b}), std::vector<int>({255, 0, 0}));
  EXPECT_EQ(blue.name, "blue");
  EXPECT_EQ(std::vector<int>({blue.r, blue.g, blue.b}), std::vector<int>({0, 0, 255}));

  // The child's translation is scaled by its parent: (0 0 0) lands on 10 + 2 * 1; glTF's y-up
  // (x y z) is (x -z y) in z-up.
  Mesh g;
  ASSERT_TRUE(ImportMesh(d.Write("t.gltf", GltfWithTransform()), "t", g, fault)) << fault;
  ASSERT_EQ(AllCorners(g), (std::vector<Corners>{{12, -30, 20, 14, -30, 20, 12, -30, 22}}));
  const MeshMaterial& leaf = g.materials[g.objects[0].triangles[0].material];
  EXPECT_EQ(leaf.name, "Leaf");
  EXPECT_EQ(std::vector<int>({leaf.r, leaf.g, leaf.b}), std::vector<int>({0, 255, 0}));
}

TEST(Import, PlyFaceColoursBecomeMaterials) {
  TempDir d;
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 3\nproperty list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
      "property uchar blue\nend_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2 255 0 0\n3 0 2 3 0 0 255\n"
      "3 1 2 3 255 0 0\n";
  Mesh m;
  std::string fault;
  ASSERT_TRUE(ImportMesh(d.Write("fc.ply", ply), "fc", m, fault)) << fault;
  ASSERT_EQ(m.objects.size(), 1u);
  ASSERT_EQ(m.objects[0].triangles.size(), 3u);
  const auto& t = m.objects[0].triangles;
  EXPECT_EQ(m.materials[t[0].material].name, "#ff0000");
  EXPECT_EQ(m.materials[t[1].material].name, "#0000ff");
  EXPECT_EQ(t[2].material, t[0].material);
  EXPECT_EQ(m.materials[t[1].material].b, 255);
}

TEST(Import, BadFilesAreFaultsWithAReason) {
  struct Case {
    const char* what;
    std::string name, bytes;
  } cases[] = {
      {"text that is no OBJ", "junk.obj", "this is not\na mesh at all\n"},
      {"an OBJ of points only", "points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n"},
      {"an empty STL", "empty.stl", ""},
      {"a binary STL cut short", "short.stl", BinaryStl({Tri(0), Tri(1)}).substr(0, 120)},
      {"a binary STL of no triangles", "none.stl", BinaryStl({})},
      {"a PLY header without its end", "head.ply", "ply\nformat ascii 1.0\nelement vertex 3\n"},
      {"a glb of a wrong length", "cut.glb", std::string("glTF\x02\0\0\0\xff\xff\0\0", 12)},
      {"an OBJ face of a point that is not there", "far.obj", "v 0 0 0\nv 1 0 0\nf 1 2 7\n"},
      // The library takes a PLY under another name for one, and its PLY reader loops on this.
      {"a PLY under a glb name", "ply.glb",
       std::string("ply\nformat ascii property l\x8fst uchar int ver\xd2\xd2\xd2\xd2\xd2\xd2!\xd2\xd2\n")},
  };
  for (const Case& c : cases) {
    TempDir d;
    Mesh m;
    std::string fault;
    EXPECT_FALSE(ImportMesh(d.Write(c.name, c.bytes), "x", m, fault)) << c.what;
    EXPECT_FALSE(fault.empty()) << c.what;
    EXPECT_TRUE(m.objects.empty()) << c.what;
  }
  Mesh m;
  std::string fault;
  EXPECT_FALSE(ImportMesh("/nonexistent/dir/x.obj", "x", m, fault));
  EXPECT_NE(fault.find("cannot be opened"), std::string::npos) << fault;
}

// A file that makes the library itself crash (found by the fuzz target: a PLY header under a
// glTF name) costs the child process that reads it, and is a fault like any other.
TEST(Import, AFileThatCrashesTheLibraryIsAFault) {
  const std::string crash(
      "\x70\x6c\x79\x0a\x66\x6f\x72\x6d\x61\x74\x20\x61\x73\x63\x69\x69\x20\x31\x33\x30\x0a\x65\x6c\x65"
      "\x6d\x65\x6e\x74\x20\x76\x65\x72\x74\x65\x78\x20\x33\x61\x74\x20\x00\x03\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x01\x70\x6c\x79\x0a\x74\x20\x76\x65\x72\x74\x65\x78\x20\x33\x61\x74\x20"
      "\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfa\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfa\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x79\x62\x6c\x75\x65\x0a\x65\x6e\x00\x00\x00\x00\x00\x00\x00\x01"
      "\x70\x6c\x79\x0a\x74\x20\x76\x65\x72\x74\x65\x78\x20\x33\x61\x74\x20\x00\x03\x00\x00\x00\x64\x5f"
      "\x68\x65\x61\x64\x65\x72\x0a\x30\x20\x30\x20\x30\x0a\x31\x20\x30\x6e\x64\x76\x65\x72\x20\x31\x0a"
      "\x70\x72\x6f\x70\x65\x00\x00\x00\x00\x72",
      202);
  TempDir d;
  Mesh m;
  std::string fault;
  EXPECT_FALSE(ImportMesh(d.Write("crash.gltf", crash), "crash", m, fault));
  EXPECT_FALSE(fault.empty());
  EXPECT_TRUE(m.objects.empty());
  // And the program that asked goes on: zoxconv reports it in one line and converts the rest.
  d.Write("good.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  RunResult r = RunZoxconv({"-f", "stl", "crash.gltf", "good.obj"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE((r.out + r.err).find("crash.gltf: "), std::string::npos) << r.out << r.err;
  EXPECT_TRUE(d.Exists("good.stl"));
}

TEST(Import, OurBinaryStlReaderReadsWhatTheLibraryReads) {
  if (!HaveProgram("assimp")) GTEST_SKIP() << "no assimp";
  TempDir d;
  std::vector<Corners> tris;
  for (int i = 0; i < 50; ++i)
    tris.push_back({float(i) * 0.37f, -1.25f, 1e-3f * float(i), 3.5f, float(i) / 7, -2, 0.1f, 0.2f, float(i * i)});
  d.Write("many.stl", BinaryStl(tris));
  Mesh ours, lib;
  std::string fault;
  ASSERT_TRUE(ImportMesh(d.path + "/many.stl", "many", ours, fault)) << fault;
  ASSERT_TRUE(LibraryImportMesh(d.path + "/many.stl", "many", lib, fault)) << fault;
  EXPECT_EQ(AllCorners(ours), AllCorners(lib));
  std::vector<Corners> sorted = tris;
  Mesh m;
  m.objects.push_back({"x", {}});
  for (const Corners& c : tris) {
    MeshTriangle t{};
    for (int k = 0; k < 9; ++k) t.v[k / 3][k % 3] = c[k];
    m.objects[0].triangles.push_back(t);
  }
  EXPECT_EQ(AllCorners(ours), AllCorners(m));
}

// Our OBJ reader against the library's reading of the same files: the same objects, names,
// materials and triangles in the same order.
TEST(Import, OurObjReaderReadsWhatTheLibraryReads) {
  struct Case {
    const char* what;
    std::string obj;
  } cases[] = {
      {"objects, materials, a quad and negative indices", kQuadObj},
      {"groups, texture and normal indices",
       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\ng A\nf 1 2 3\ng B\nf 1/1/1 3/1/1 4/1/1\n"
       "f 1//1 2//1 3//1 4//1\n"},
      {"an unknown material, comments, CR LF, exponents",
       "# made by hand\r\nv 0 0 0\r\nv 1e2 0 0\r\nv 1 -2.5E-1 3\r\no X\r\nusemtl nomat\r\nf 3 2 1\r\n"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("quad.mtl", kQuadMtl);
    const std::string path = d.Write("t.obj", c.obj);
    Mesh ours, lib;
    std::string fault;
    ASSERT_TRUE(ReadObj(path, "t", ours, fault)) << c.what << ": " << fault;
    ASSERT_TRUE(LibraryImportMesh(path, "t", lib, fault)) << c.what << ": " << fault;
    ASSERT_EQ(ours.objects.size(), lib.objects.size()) << c.what;
    for (size_t i = 0; i < ours.objects.size(); ++i) {
      const MeshObject &a = ours.objects[i], &b = lib.objects[i];
      EXPECT_EQ(a.name, b.name) << c.what;
      ASSERT_EQ(a.triangles.size(), b.triangles.size()) << c.what;
      for (size_t k = 0; k < a.triangles.size(); ++k) {
        EXPECT_EQ(std::memcmp(a.triangles[k].v, b.triangles[k].v, sizeof a.triangles[k].v), 0) << c.what << " " << k;
        const MeshMaterial &x = ours.materials[a.triangles[k].material], &y = lib.materials[b.triangles[k].material];
        EXPECT_EQ(std::vector<std::string>({x.name, std::to_string(x.r), std::to_string(x.g), std::to_string(x.b)}),
                  std::vector<std::string>({y.name, std::to_string(y.r), std::to_string(y.g), std::to_string(y.b)}))
            << c.what;
      }
    }
  }
}

// The readers' numbers are the correctly rounded value of the text, as strtod gives it, on the
// short path and past it; text that is no number is refused.
TEST(Import, RealsReadAsTheCLibraryReadsThem) {
  for (const char* t : {"0", "-0", "0.1", "+2.5", ".5", "5.", "-3", "0.3", "2.675", "1234567890.12345",
                        "123456789012345", "0.000000000000001", "999999999999999.9", "9007199254740993",
                        "0.1000000000000000055511151231257827", "1e2", "-2.5E-1", "1.7976931348623157e308",
                        "4.9e-324", "3.4028234663852886e+38"}) {
    double v = -1;
    ASSERT_TRUE(ParseReal(t, t + std::strlen(t), v)) << t;
    const double want = std::strtod(t, nullptr);
    EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << t << ": " << v << " against " << want;
  }
  for (const char* t : {"", "-", "+", ".", "1.2.3", "1,5", "0x10", "1e", "1 2", "--1"}) {
    double v;
    EXPECT_FALSE(ParseReal(t, t + std::strlen(t), v)) << t;
  }
}

TEST(Import, NamesTellTheImportersFormatsInAnyCase) {
  for (const char* n : {"a.stl", "A.STL", "dir.x/b.Obj", "c.gltf", "d.GLB", "e.ply", "f.off", "g.3ds", "h.dae", "i.fbx"})
    EXPECT_TRUE(IsImportName(n)) << n;
  for (const char* n : {"a.OBT", "b.raw", "c", "d.txt", "dir.stl/e", "f.xml", "g.pov"}) EXPECT_FALSE(IsImportName(n)) << n;
  EXPECT_EQ(TypeOfExtension("part.Stl"), RAW);
  EXPECT_EQ(TypeOfExtension("part.obt"), OBT);
  EXPECT_EQ(TypeOfExtension("part.txt"), Alle);
}

TEST(Import, NearestColourIsTheViewersColourClosestToTheMaterials) {
  struct Case {
    uint8_t r, g, b, colour;
  } cases[] = {{255, 0, 0, 0}, {0, 200, 0, 1}, {0, 0, 255, 2}, {255, 255, 0, 3},
               {250, 250, 250, 4}, {180, 0, 160, 5}, {153, 153, 153, 6}, {60, 60, 60, 7}, {0, 0, 0, 7}};
  for (const Case& c : cases) EXPECT_EQ(NearestColour(c.r, c.g, c.b), c.colour) << int(c.r) << " " << int(c.g) << " " << int(c.b);
}

// RAW text of an imported mesh reads back, through the RAW reader, as the same objects,
// triangles and texture names.
class ImportStore : public StoreFixture {};

TEST_F(ImportStore, RawTextOfAMeshReadsBackAsTheSameMesh) {
  Mesh m;
  m.typ = RAW;
  m.materials = {{"red", 255, 0, 0}, {"3D print", 0, 0, 255}};
  m.objects.push_back({"Plate", {}});
  m.objects.push_back({"7up", {}});
  MeshTriangle a{{{0.1, 0.2, 0.3}, {1e-7, -2.5, 100000}, {3, 4, 5}}, 0};
  MeshTriangle b{{{-1, -2, -3}, {0.333333343, 7, 8}, {9, 10, 11}}, 1};
  m.objects[0].triangles = {a, b};
  m.objects[1].triangles = {b};
  std::string text;
  MeshRawText(m, text);
  dir.Write("back.RAW", text);
  Mesh back;
  std::string fault;
  Longint line = 0;
  ASSERT_TRUE(LoadMesh(dir.path + "/back.RAW", RAW, &back, fault, line)) << fault << " line " << line << "\n" << text;
  FreeHandle();
  ASSERT_EQ(back.objects.size(), 2u) << text;
  // A name the reader would take for a number keeps a "_" before it.
  EXPECT_EQ(back.objects[0].name, "Plate");
  EXPECT_EQ(back.objects[1].name, "_7up");
  EXPECT_EQ(AllCorners(back), AllCorners(m));
  EXPECT_EQ(back.materials[back.objects[0].triangles[0].material].name, "red");
  EXPECT_EQ(back.materials[back.objects[0].triangles[1].material].name, "_3D print");
}

// The page store of an import is that of the RAW file of the same triangles: what the viewer,
// the pictures and the menu's writers read.
TEST_F(ImportStore, AnImportFillsTheStoreAsItsRawFileDoes) {
  const std::vector<Corners> tris = {{0, 0, 0, 1.5f, 0, 0, 0, 2.25f, 0}, {0, 0, 1, 1, 0, 1, 0.125f, 1, -4}};
  const std::string raw = "0 0 0 1.5 0 0 0 2.25 0\n0 0 1 1 0 1 0.125 1 -4\n";
  for (RTyp modus : {Lesen, Konvertieren}) {
    std::vector<RAWRec> seen[2];
    Longint counts[2][8];
    for (int which = 0; which < 2; ++which) {
      DirRec& row = which == 0 ? Row("A.RAW", raw, RAW) : Row("A.stl", BinaryStl(tris), RAW);
      ReadRAW(1, modus);
      ASSERT_NE(row.OBTTyp, Fehler) << which;
      const Longint c[8] = {PunktAnz, DEckAnz, Xmin, Xmax, Ymin, Ymax, Zmin, Zmax};
      std::copy(c, c + 8, counts[which]);
      LoadPunktPage(0, "test");
      seen[which].assign(RRec, RRec + PunktAnz);
      FreeHandle();
    }
    EXPECT_TRUE(std::equal(counts[0], counts[0] + 8, counts[1])) << int(modus);
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t k = 0; k < seen[0].size(); ++k) {
      // Copies: the packed record's fields bind to no reference.
      const Longint a[3] = {seen[0][k].X, seen[0][k].Y, seen[0][k].Z}, b[3] = {seen[1][k].X, seen[1][k].Y, seen[1][k].Z};
      EXPECT_TRUE(std::equal(a, a + 3, b)) << k;
    }
  }
}

TEST_F(ImportStore, AFaultyImportMarksTheRowInTheBrowsersReading) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"junk.obj", "nothing here\n"},
               {"nan.stl", BinaryStl({Tri(0), {0, 0, 0, 1, nan, 0, 0, 1, 0}})},
               {"inf.stl", BinaryStl({{0, 0, inf, 1, 0, 0, 0, 1, 0}})}};
  for (const Case& c : cases) {
    Row(c.name, c.bytes, RAW);
    FastRead = true;
    ReadObjekt(1);
    FastRead = false;
    EXPECT_EQ(OBTDir[1].OBTTyp, Fehler) << c.name;
    FreeHandle();
  }
}

TEST_F(ImportStore, TheExtensionChoosesWhatTheDirectoryFinds) {
  for (const char* n : {"A.OBT", "B.RAW", "C.stl", "D.STL", "E.obj", "F.gltf", "G.txt"}) dir.Write(n, "x");
  struct Case {
    const char* ext;
    std::vector<std::string> names;
  } cases[] = {
      {"", {"A.OBT", "B.RAW"}},
      {".TXT", {"A.OBT", "B.RAW"}},
      {".STL", {"C.stl", "D.STL"}},
      {".GLTF", {"F.gltf"}},
      {".*", {"A.OBT", "B.RAW", "C.stl", "D.STL", "E.obj", "F.gltf"}},
  };
  for (const Case& c : cases) {
    Ext = c.ext;
    OBTTyp = Alle;
    ASSERT_TRUE(ReadOBTNamen(dir.path + "/*")) << c.ext;
    std::vector<std::string> got;
    for (Word i = 1; i <= MaxDirNamen; ++i) {
      got.push_back(OBTDir[i].Name);
      EXPECT_EQ(OBTDir[i].OBTTyp, OBTDir[i].Name == "A.OBT" ? OBT : RAW) << OBTDir[i].Name;
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.names) << c.ext;
  }
  Ext = "";
}

// Two named objects in two textures; positions exact in binary, so that every format holds them.
const std::string kTwoObjects =
    "Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\n0 0 0 1.5 2.25 0 0 2.25 0 Gras\nDach\n0 0 1 1 0 1 0.125 1 1.5 Ziegel\n";

TEST(ImportRoundTrip, RawToEachFormatAndBackKeepsTheTriangles) {
  TempDir d;
  d.Write("TWO.RAW", kTwoObjects);
  Mesh want;
  {
    // The RAW as triangles, worked out from its text.
    want.objects.push_back({"x", {}});
    const float v[3][9] = {{0, 0, 0, 1.5, 0, 0, 0, 2.25, 0}, {0, 0, 0, 1.5, 2.25, 0, 0, 2.25, 0},
                           {0, 0, 1, 1, 0, 1, 0.125, 1, 1.5}};
    for (const auto& c : v) {
      MeshTriangle t{};
      for (int k = 0; k < 9; ++k) t.v[k / 3][k % 3] = c[k];
      want.objects[0].triangles.push_back(t);
    }
  }
  struct Case {
    const char* format;
    const char* ext;
    bool names;   // the format keeps object names
  } cases[] = {{"obj", ".obj", true}, {"stl", ".stl", false}, {"ply", ".ply", false}, {"glb", ".glb", true}};
  for (const Case& c : cases) {
    RunResult r = RunZoxconv({"-f", c.format, "TWO.RAW"}, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.format << r.out << r.err;
    Mesh m;
    std::string fault;
    ASSERT_TRUE(ImportMesh(d.path + "/TWO" + c.ext, "TWO", m, fault)) << c.format << ": " << fault;
    EXPECT_EQ(AllCorners(m), AllCorners(want)) << c.format;
    if (c.names) {
      std::vector<std::string> names;
      for (const MeshObject& o : m.objects) names.push_back(o.name);
      EXPECT_EQ(names, (std::vector<std::string>{"Boden", "Dach"})) << c.format;
    }
    // And back to RAW: the same triangles once more, read by the RAW reader's mesh.
    RunResult b = RunZoxconv({"-f", "raw", "-o", "back", std::string("TWO") + c.ext}, d.path);
    ASSERT_EQ(b.exitCode, 0) << c.format << b.out << b.err;
    Mesh back;
    ASSERT_TRUE(ImportMesh(d.path + "/TWO" + c.ext, "TWO", back, fault));
    const std::string text = d.Read("back/TWO.RAW");
    std::string again;
    MeshRawText(back, again);
    EXPECT_EQ(text, again) << c.format;
    if (c.names) {
      EXPECT_EQ(text.substr(0, 7), "Boden\r\n") << c.format;
    }
    std::remove((d.path + "/back/TWO.RAW").c_str());
  }
}

// The library's own writers, of the OBJ that zoxconv makes of a RAW: each read back with the
// OBJ's numbers (glTF's turned from its y-up; 3DS turned by the library's writer, so counted only).
TEST(ImportRoundTrip, FilesTheLibraryWritesReadBack) {
  if (!HaveProgram("assimp")) GTEST_SKIP() << "no assimp";
  TempDir d;
  d.Write("TWO.RAW", kTwoObjects);
  ASSERT_EQ(RunZoxconv({"-f", "obj", "TWO.RAW"}, d.path).exitCode, 0);
  Mesh obj;
  std::string fault;
  ASSERT_TRUE(ImportMesh(d.path + "/TWO.obj", "TWO", obj, fault)) << fault;
  ASSERT_EQ(AllCorners(obj).size(), 3u);
  // The OBJ holds the RAW's corners in its y-up, (x z -y); the library's writers keep those
  // numbers, which our readers take as z-up, except glTF's, which they turn back.
  Mesh numbers = obj;
  for (MeshObject& o : numbers.objects)
    for (MeshTriangle& t : o.triangles)
      for (auto& c : t.v) {
        const double y = c[1];
        c[1] = c[2];
        c[2] = y == 0 ? 0.0 : -y;
      }
  enum Check { Same, Yup, Count };
  struct Case {
    const char* id;
    const char* file;
    Check check;
  } cases[] = {{"stl", "a.stl", Same},   {"stlb", "b.stl", Same},   {"ply", "a.ply", Same},
               {"plyb", "b.ply", Same},  {"gltf2", "a.gltf", Yup},  {"glb2", "b.glb", Yup},
               {"collada", "a.dae", Same}, {"x", "a.x", Same},     {"x3d", "a.x3d", Same},
               {"3mf", "a.3mf", Same},   {"3ds", "a.3ds", Count}};
  for (const Case& c : cases) {
    RunResult r = RunProgram("assimp", {"export", "TWO.obj", c.file, std::string("-f") + c.id}, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.id << r.out << r.err;
    Mesh m;
    ASSERT_TRUE(ImportMesh(d.path + "/" + c.file, "a", m, fault)) << c.id << ": " << fault;
    if (c.check == Count) EXPECT_EQ(AllCorners(m).size(), 3u) << c.id;
    else EXPECT_EQ(AllCorners(m), AllCorners(c.check == Same ? numbers : obj)) << c.id;
  }
}

TEST(ImportZoxconv, DirectoriesFindEveryFormatAndClashingNamesKeepTheirExtensions) {
  TempDir d;
  d.Write("in/ROBOT.RAW", kTwoObjects);
  d.Write("in/ROBOT.Stl", BinaryStl({Tri(0)}));
  d.Write("in/Arm.OBJ", "o Arm\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  d.Write("in/notes.txt", "not a mesh");
  RunResult r = RunZoxconv({"-f", "ply", "-o", "out", "in"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(d.List().size(), 2u);
  for (const char* n : {"out/ROBOT-RAW.ply", "out/ROBOT-Stl.ply", "out/Arm.ply"}) EXPECT_TRUE(d.Exists(n)) << n << r.out;

  // raw: the RAW input is skipped, the others become RAW; obt the same from the menu's scaling.
  RunResult raw = RunZoxconv({"-v", "-f", "raw", "-o", "raw", "in"}, d.path);
  EXPECT_EQ(raw.exitCode, 0) << raw.out << raw.err;
  EXPECT_NE((raw.out + raw.err).find("in/ROBOT.RAW: is RAW already; skipped"), std::string::npos) << raw.out << raw.err;
  EXPECT_TRUE(d.Exists("raw/ROBOT-Stl.RAW"));
  EXPECT_FALSE(d.Exists("raw/ROBOT-RAW.RAW"));
  // The OBJ's (0 1 0) is up: z in RAW and OBT.
  EXPECT_EQ(d.Read("raw/Arm.RAW"), "Arm\r\n0 0 0 1 0 0 0 0 1 #999999\r\n");
  RunResult obt = RunZoxconv({"-f", "obt", "-o", "obt", "in/Arm.OBJ"}, d.path);
  EXPECT_EQ(obt.exitCode, 0) << obt.out << obt.err;
  EXPECT_EQ(d.Read("obt/Arm.OBT"),
            "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n10000 0 0\r\n0 0 10000\r\n1\r\n0 1 2 6\r\n");

  // A pattern of one format finds that format only.
  RunResult p = RunZoxconv({"-v", "-f", "stl", "-o", "pat", "in/*.obj"}, d.path);
  EXPECT_EQ(p.exitCode, 0) << p.out << p.err;
  EXPECT_TRUE(d.Exists("pat/Arm.stl"));
  EXPECT_FALSE(d.Exists("pat/ROBOT.stl"));
}

TEST(ImportZoxconv, AFaultyFileIsOneLineAndTooLargeForObtIsTold) {
  TempDir d;
  d.Write("bad.obj", "nothing in here\n");
  std::vector<Corners> many;
  for (int i = 0; i < 20001; ++i) many.push_back(Tri(float(i)));
  d.Write("big.stl", BinaryStl(many));
  RunResult r = RunZoxconv({"-f", "obj", "-o", "out", "bad.obj"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  const std::string all = r.out + r.err;
  EXPECT_NE(all.find("bad.obj: "), std::string::npos) << all;
  size_t lines = 0;
  for (size_t p = all.find("bad.obj"); p != std::string::npos; p = all.find("bad.obj", p + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << all;
  RunResult big = RunZoxconv({"-f", "obt", "-o", "out", "big.stl"}, d.path);
  EXPECT_EQ(big.exitCode, 1);
  EXPECT_NE((big.out + big.err).find("too large for OBT (20001 triangles; at most 20000)"), std::string::npos)
      << big.out << big.err;
}

// The viewer's picture of an STL is the picture of the RAW it came from (below the status line,
// which names the file), in mono: an STL has no colours of the RAW's textures.
TEST(ImportZox, PicturesOfAnStlAreThoseOfItsRaw) {
  TempDir d;
  const std::string raw = SourceDir() + "/samples/GEAR.RAW";
  std::string bytes;
  {
    FILE* fp = std::fopen(raw.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) bytes.append(buf, n);
    std::fclose(fp);
  }
  d.Write("GEAR.RAW", bytes);
  ASSERT_EQ(RunZoxconv({"-f", "stl", "GEAR.RAW"}, d.path).exitCode, 0);
  for (const char* view : {"-V", "-O", "-3", "-4"}) {
    std::vector<Snapshot> shots;
    for (const char* name : {"GEAR.RAW", "GEAR.stl"}) {
      const std::string png = d.path + "/" + name + ".png";
      RunResult r = RunZox({name, view}, d.path, ("snap:" + png + " ESC").c_str());
      ASSERT_EQ(r.exitCode, 0) << name << r.out << r.err;
      shots.push_back(ReadSnapshot(png));
      ASSERT_TRUE(shots.back().ok);
    }
    long differ = 0, lit = 0;
    for (int y = 16; y < shots[0].h; ++y)
      for (int x = 0; x < shots[0].w; ++x) {
        differ += shots[0].at(x, y) != shots[1].at(x, y);
        lit += shots[0].at(x, y) != 0;
      }
    EXPECT_GT(lit, 1000) << view;
    EXPECT_EQ(differ, 0) << view;
  }
}

TEST(ImportZox, TheBrowserShowsConvertsAndSurvivesOtherFormats) {
  TempDir d;
  d.Write("Arm.obj", "o Arm\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  d.Write("Leg.stl", BinaryStl({Tri(0), Tri(2)}));
  d.Write("bad.ply", "ply\nrubbish\n");
  d.Write("OLD.OBT", "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 1\n");
  // A faulty file is a cell of its own and the run goes on: rows Arm, Leg, OLD, bad by name,
  // the last without counts.
  const std::string shot = d.path + "/list.png";
  RunResult all = RunZox({"*.*"}, d.path, ("snap:" + shot + " ESC").c_str());
  EXPECT_EQ(all.exitCode, 0) << all.out << all.err;
  EXPECT_EQ(Cells(ReadSnapshot(shot)), "oooF.....");
  std::remove(shot.c_str());
  // F2 makes RAW of both imported objects (rows 1 and 2, Arm.obj and Leg.stl by name).
  RunResult f2 = RunZox({"*.*"}, d.path, "TAB 1 2 F4 F2 J ESC");
  EXPECT_EQ(f2.exitCode, 0) << f2.out << f2.err;
  EXPECT_EQ(d.Read("Arm.RAW"), "Arm\r\n0 0 0 1 0 0 0 0 1 #999999\r\n");   // the OBJ's y up is z
  EXPECT_EQ(d.Read("Leg.RAW"), "Leg\r\n0 0 0 1 0 0 0 1 0 #ffffff\r\n2 0 0 3 0 0 2 1 0 #ffffff\r\n");
  // F1 OBT of the STL, in its nearest colour (white, 4).
  RunResult f1 = RunZox({"*.stl"}, d.path, "ESC");
  EXPECT_EQ(f1.exitCode, 0);
  d.Write("Leg2.stl", BinaryStl({Tri(5)}));
  RunResult obt = RunZox({"*.stl"}, d.path, "TAB 1 F4 F1 J ESC");
  EXPECT_EQ(obt.exitCode, 0) << obt.out << obt.err;
  EXPECT_NE(d.Read("Leg.OBT").find("\r\n0 1 2 4\r\n"), std::string::npos) << d.Read("Leg.OBT");
}

// Rename keeps an extension of any length, delete removes the file, as for OBT and RAW rows.
TEST(ImportZox, RenameAndDeleteKeepToTheFile) {
  TempDir d;
  d.Write("Arm.obj", "o Arm\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  d.Write("Part.gltf", GltfWithTransform());
  RunResult r = RunZox({"*.*"}, d.path, "TAB 2 F6 J CTRL-X n e w ENTER ESC");
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(d.List(), (std::vector<std::string>{"Arm.obj", "NEW.gltf"}));
  RunResult del = RunZox({"*.*"}, d.path, "TAB 1 F8 J ESC");
  EXPECT_EQ(del.exitCode, 0) << del.out << del.err;
  EXPECT_EQ(d.List(), (std::vector<std::string>{"NEW.gltf"}));
}

TEST(ImportZox, AFaultyFileInTheSingleViewEndsWithItsReason) {
  TempDir d;
  d.Write("bad.obj", "nothing here\n");
  RunResult r = RunZox({"bad.obj"}, d.path, "ESC");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("bad.obj: "), std::string::npos) << r.out;
}

TEST(ImportZox, TheLibraryIsLoadedOnlyForAFileThatNeedsIt) {
  TempDir d;
  d.Write("ROBOT.OBT", "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 1\n");
  d.Write("Leg.stl", BinaryStl({Tri(0)}));
  d.Write("Arm.obj", "o Arm\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  d.Write("Hip.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  struct Case {
    const char* file;
    bool loads;
  } cases[] = {{"ROBOT.OBT", false}, {"Leg.stl", false}, {"Arm.obj", false}, {"Hip.off", true}};
  for (const Case& c : cases) {
    RunResult r = RunZox({c.file}, d.path, "ESC", {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(r.exitCode, 0) << c.file << r.out;
    ASSERT_NE(r.err.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing to check";
    EXPECT_EQ(r.err.find("libassimp") != std::string::npos, c.loads) << c.file;
  }
}

}  // namespace
