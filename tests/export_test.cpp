// Tests of the exporters over meshes built here: welding, and the exact bytes or text of each
// format for small objects, with the expected values written out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

namespace {

MeshTriangle Tri(double a0, double a1, double a2, double b0, double b1, double b2, double c0, double c1,
                 double c2, uint16_t m = 0) {
  MeshTriangle t{};
  const double v[9] = {a0, a1, a2, b0, b1, b2, c0, c1, c2};
  for (int k = 0; k < 9; ++k) t.v[k / 3][k % 3] = v[k];
  t.material = m;
  return t;
}

// Two objects: a square of two triangles in red and green, and one triangle in red far away.
Mesh TwoObjects() {
  Mesh m;
  m.typ = RAW;
  m.materials = {{"red", 255, 0, 0}, {"green tex", 0, 255, 0}};
  MeshObject a;
  a.name = "square";
  a.triangles = {Tri(0, 0, 0, 1, 0, 0, 1, 0, 1, 0), Tri(0, 0, 0, 1, 0, 1, 0, 0, 1, 1)};
  MeshObject b;
  b.name = "far one";
  b.triangles = {Tri(10, 0.1, -2.5, 11, 0, -2.5, 10, 0, -1.5, 0)};
  m.objects = {a, b};
  return m;
}

float F(const std::string& s, size_t at) {
  float f;
  std::memcpy(&f, s.data() + at, 4);
  return f;
}
uint32_t U(const std::string& s, size_t at) {
  uint32_t u;
  std::memcpy(&u, s.data() + at, 4);
  return u;
}

}  // namespace

TEST(Numbers, ShortestFormReadsBack) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{100, "100"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {-0.0, "0"}, {1e-7, "1e-07"},
               {123456.789, "123456.789"}, {32767, "32767"}, {-32768, "-32768"}, {1.0 / 3, "0.3333333333333333"}};
  for (const Case& c : cases) {
    std::string s;
    AppendNumber(s, c.v);
    EXPECT_EQ(s, c.text) << c.v;
  }
}

TEST(Weld, EqualPositionsShareOneInOrderOfFirstUse) {
  MeshObject o;
  o.triangles = {Tri(0, 0, 0, 1, 0, 0, 1, 0, 1), Tri(-0.0, 0, 0, 1, 0, 1, 0, 0, 1)};
  IndexedObject w = IndexObject(o, true);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w.corners, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(w.Position(3), (std::array<double, 3>{0, 0, 1}));
  EXPECT_TRUE(std::signbit(w.Position(0)[0]) == false);   // the first use's 0, not the later -0
  IndexedObject n = IndexObject(o, false);
  EXPECT_EQ(n.size(), 6u);
  EXPECT_TRUE(std::signbit(n.Position(3)[0]));
  EXPECT_EQ(n.corners, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(Weld, KeysKeepEqualPositionsApart) {
  MeshObject o;
  o.triangles = {Tri(0, 0, 0, 1, 0, 0, 1, 0, 1, 0), Tri(0, 0, 0, 1, 0, 1, 0, 0, 1, 1),
                 Tri(0, 0, 0, 1, 0, 0, 0, 0, 1, 2)};
  // materials 0 and 2 share a key: their corners weld, material 1's stay apart
  const std::vector<uint32_t> keys = {7, 9, 7};
  IndexedObject w = IndexObject(o, true, &keys);
  EXPECT_EQ(w.corners, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 0, 1, 6}));
  std::vector<uint32_t> positionKeys;
  for (size_t i = 0; i < w.size(); ++i) positionKeys.push_back(keys[w.Material(i)]);
  EXPECT_EQ(positionKeys, (std::vector<uint32_t>{7, 7, 7, 9, 9, 9, 7}));
}

TEST(Weld, NearlyEqualPositionsStayApart) {
  MeshObject o;
  // 0.1 + 0.2 is the double after 0.3, so the two stay apart; 0.5 + 0.25 is exactly 0.75.
  o.triangles = {Tri(0.3, 0, 0, 0.75, 0, 0, 0, 1, 0), Tri(0.1 + 0.2, 0, 0, 0.5 + 0.25, 0, 0, 0, 1, 0)};
  IndexedObject w = IndexObject(o, true);
  EXPECT_EQ(w.size(), 4u);
  EXPECT_EQ(w.corners, (std::vector<uint32_t>{0, 1, 2, 3, 1, 2}));
}

// Packed lists are welded on their multiples, plain ones on their doubles: both give one answer,
// minus zero meeting zero, a value apart from its neighbour, a colour apart from another.
TEST(Weld, PackedAndPlainListsWeldAlike) {
  const std::vector<uint32_t> keys = {7, 9, 7};
  struct Case {
    std::vector<MeshTriangle> triangles;
    bool keyed;
    std::vector<uint32_t> corners;
  } cases[] = {
      {{Tri(0, 0, 0, 1, 0, 0, 1, 0, 1), Tri(-0.0, 0, -0.0, 1, 0, 1, 0, 0, 1)}, false, {0, 1, 2, 0, 2, 3}},
      {{Tri(0.3, 0, 0, 0.75, 0, 0, 0, 1, 0), Tri(0.3001, 0, 0, 0.75, 0, 0, 0, 1, 0)}, false, {0, 1, 2, 3, 1, 2}},
      {{Tri(0, 0, 0, 1, 0, 0, 1, 0, 1, 0), Tri(0, 0, 0, 1, 0, 0, 0, 0, 1, 1)}, true, {0, 1, 2, 3, 4, 5}},
      {{Tri(2.5, 0, 0, 1, 0, 0, 1, 0, 1, 0), Tri(2.5, 0, 0, 1, 0, 0, 0, 0, 1, 2)}, true, {0, 1, 2, 0, 1, 3}},
  };
  for (const Case& c : cases)
    for (bool packed : {false, true}) {
      MeshObject o;
      if (packed) o.triangles.PackExactly();
      for (const MeshTriangle& t : c.triangles) o.triangles.push_back(t);
      ASSERT_EQ(o.triangles.Packed(), packed);
      const IndexedObject w = IndexObject(o, true, c.keyed ? &keys : nullptr);
      EXPECT_EQ(w.corners, c.corners) << "packed " << packed;
      // each position keeps the first corner's own value, sign of zero and all
      for (size_t i = 0; i < w.size(); ++i) {
        const size_t t = w.firstUse[i] / 3, k = w.firstUse[i] % 3;
        for (int a = 0; a < 3; ++a) {
          EXPECT_EQ(w.Position(i)[a], c.triangles[t].v[k][a]);
          EXPECT_EQ(std::signbit(w.Position(i)[a]), std::signbit(c.triangles[t].v[k][a]));
        }
      }
    }
}

// Enough positions that the table grows several times, numbered as a plain map numbers them.
TEST(Weld, GrownTableNumbersAsAMap) {
  for (bool packed : {false, true}) {
    MeshObject o;
    if (packed) o.triangles.PackExactly();
    std::vector<MeshTriangle> plain;
    for (int j = 0; j < 60; ++j)
      for (int i = 0; i < 60; ++i) {
        const double x = i * 0.25 - 3, y = j * 0.5, z = (i * j) % 7 * 0.125;
        plain.push_back(Tri(x, y, z, x + 0.25, y, z, x + 0.25, y + 0.5, -0.0, uint16_t(i % 2)));
        plain.push_back(Tri(x, y, z, x + 0.25, y + 0.5, 0, x, y + 0.5, z, uint16_t(i % 2)));
      }
    for (const MeshTriangle& t : plain) o.triangles.push_back(t);
    ASSERT_EQ(o.triangles.Packed(), packed);
    const std::vector<uint32_t> keys = {1, 2};
    for (bool keyed : {false, true}) {
      std::map<std::tuple<double, double, double, uint32_t>, uint32_t> seen;
      std::vector<uint32_t> expected;
      for (const MeshTriangle& t : plain)
        for (const auto& v : t.v) {
          // + 0.0 makes -0 into 0
          const auto key = std::make_tuple(v[0] + 0.0, v[1] + 0.0, v[2] + 0.0, keyed ? keys[t.material] : 0);
          expected.push_back(seen.emplace(key, uint32_t(seen.size())).first->second);
        }
      const IndexedObject w = IndexObject(o, true, keyed ? &keys : nullptr);
      ASSERT_GT(seen.size(), 4000u);
      EXPECT_EQ(w.size(), seen.size()) << packed << keyed;
      EXPECT_EQ(w.corners, expected) << packed << keyed;
    }
  }
}

// The numbers a plain map gives the corners, in triangle order: positions (and keys) numbered
// as first met.
std::vector<uint32_t> MapNumbers(const std::vector<MeshTriangle>& triangles, const std::vector<uint32_t>* keys) {
  std::map<std::tuple<double, double, double, uint32_t>, uint32_t> seen;
  std::vector<uint32_t> numbers;
  for (const MeshTriangle& t : triangles)
    for (const auto& v : t.v) {
      // + 0.0 makes -0 into 0
      const auto key = std::make_tuple(v[0] + 0.0, v[1] + 0.0, v[2] + 0.0, keys ? (*keys)[t.material] : 0);
      numbers.push_back(seen.emplace(key, uint32_t(seen.size())).first->second);
    }
  return numbers;
}

// A grid in order, the same grid in a scattered order, and lone triangles whose positions outgrow
// a table's first estimate (met once, then again in reverse).
std::vector<std::vector<MeshTriangle>> MetAgainLongAfter() {
  std::vector<MeshTriangle> grid;
  for (int j = 0; j < 100; ++j)
    for (int i = 0; i < 120; ++i) {
      // n / 100.0 is the double a reader makes of the decimal: the list packs
      const double x = (i - 60) / 100.0, y = j / 100.0, x1 = (i - 59) / 100.0, y1 = (j + 1) / 100.0;
      grid.push_back(Tri(x, y, 0, x1, y, 0, x1, y1, 0.5, uint16_t(i % 3)));
      grid.push_back(Tri(x, y, 0, x1, y1, 0.5, x, y1, 0, uint16_t(i % 3)));
    }
  std::vector<MeshTriangle> scattered = grid;
  uint32_t lcg = 12345;
  for (size_t i = scattered.size() - 1; i > 0; --i) {
    lcg = lcg * 1664525u + 1013904223u;
    std::swap(scattered[i], scattered[lcg % (i + 1)]);
  }
  std::vector<MeshTriangle> lone;
  for (int i = 0; i < 6000; ++i) {
    const double x = i * 0.5;
    lone.push_back(Tri(x, 1, 2, x, 3, 4, x, 5, -0.0, uint16_t(i % 2)));
  }
  for (int i = 5999; i >= 0; --i) lone.push_back(lone[size_t(i)]);
  return {grid, scattered, lone};
}

// More positions than the small table of the ones met last holds, met again long after: a grid
// in order, the same grid in a scattered order, and lone triangles whose positions outgrow the
// table's first estimate (met once, then again in reverse), packed and plain, with and without keys.
TEST(Weld, PositionsMetAgainLongAfterNumberAsAMap) {
  const std::vector<std::vector<MeshTriangle>> meshes = MetAgainLongAfter();
  const std::vector<uint32_t> keys = {4, 5, 4};
  for (const std::vector<MeshTriangle>& each : meshes)
    for (bool packed : {false, true}) {
      const std::vector<MeshTriangle>* triangles = &each;
      MeshObject o;
      if (packed) o.triangles.PackExactly();
      for (const MeshTriangle& t : *triangles) o.triangles.push_back(t);
      ASSERT_EQ(o.triangles.Packed(), packed);
      for (bool keyed : {false, true}) {
        const std::vector<uint32_t> expected = MapNumbers(*triangles, keyed ? &keys : nullptr);
        const IndexedObject w = IndexObject(o, true, keyed ? &keys : nullptr);
        ASSERT_GT(w.size(), 12000u);
        EXPECT_EQ(w.corners, expected) << packed << keyed << triangles->size();
        // each number's first corner is the first that has it
        for (size_t i = 0; i < w.size(); ++i) ASSERT_EQ(expected[w.firstUse[i]], i) << packed << keyed;
      }
    }
}

// Welded as they come, triangles get the numbers IndexObject gives the whole object, and each
// vertex its first corner's coordinates (sign of zero and all) and key: with and without keys,
// welded or not, a table made far too small or about right.
TEST(Weld, AsTheTrianglesComeTheNumbersOfTheWholeObject) {
  const std::vector<std::vector<MeshTriangle>> meshes = MetAgainLongAfter();
  const std::vector<uint32_t> keys = {4, 5, 4};
  for (const std::vector<MeshTriangle>& each : meshes)
    for (bool merge : {true, false})
      for (bool keyed : {false, true})
        for (size_t expected : {size_t(0), each.size()}) {
          const std::vector<MeshTriangle>* triangles = &each;
          const std::string was = std::to_string(triangles->size()) + (merge ? " welded" : "") +
                                  (keyed ? " keyed" : "") + " room for " + std::to_string(expected);
          MeshObject o;
          for (const MeshTriangle& t : *triangles) o.triangles.push_back(t);
          const IndexedObject whole = IndexObject(o, merge, keyed ? &keys : nullptr);
          CornerWelder w(merge, expected);
          for (const MeshTriangle& t : *triangles) w.Add(&t.v[0][0], keyed ? keys[t.material] : 0);
          w.Close();
          EXPECT_EQ(w.Corners(), whole.corners) << was;
          ASSERT_EQ(w.Vertices().size(), whole.size()) << was;
          for (size_t i = 0; i < whole.size(); ++i) {
            const CornerWelder::Vertex& v = w.Vertices()[i];
            EXPECT_EQ(std::memcmp(v.p, whole.Position(i).data(), sizeof v.p), 0) << was << " vertex " << i;
            EXPECT_EQ(w.Key(i), keyed ? keys[whole.Material(i)] : 0) << was << " vertex " << i;
          }
        }
}

// Groups place each group's corners together, its triangles in their order, the numbers as
// without groups: welded and not, packed and plain, with keys.
TEST(Weld, GroupsPlaceTheirTrianglesTogether) {
  std::vector<MeshTriangle> triangles;
  for (int i = 0; i < 40; ++i) {
    const double x = i % 7 * 0.25, y = i / 7 * 0.5;
    // materials 2 0 1 2 0 1 ..., and 3 beyond the group list from the 30th on
    triangles.push_back(Tri(x, y, 0, x + 0.25, y, 0, x, y + 0.5, 1, uint16_t(i >= 30 ? 3 : (i + 2) % 3)));
  }
  CornerGroups groups;
  groups.groupOf = {1, 2, 0};   // material 2 first, then 0, then 1 (and 3, beyond, with 1)
  std::vector<std::vector<size_t>> members(3);
  for (size_t t = 0; t < triangles.size(); ++t) members[groups.groupOf[std::min<size_t>(triangles[t].material, 2)]].push_back(t);
  for (size_t g = 0, at = 0; g < 3; at += 3 * members[g].size(), ++g) groups.start.push_back(at);
  const std::vector<uint32_t> keys = {7, 8, 7};
  for (bool packed : {false, true})
    for (bool merge : {false, true})
      for (bool keyed : {false, true}) {
        MeshObject o;
        if (packed) o.triangles.PackExactly();
        for (const MeshTriangle& t : triangles) o.triangles.push_back(t);
        const IndexedObject plain = IndexObject(o, merge, keyed ? &keys : nullptr);
        const IndexedObject grouped = IndexObject(o, merge, keyed ? &keys : nullptr, &groups);
        std::vector<uint32_t> expected;
        for (const std::vector<size_t>& m : members)
          for (size_t t : m) expected.insert(expected.end(), &plain.corners[3 * t], &plain.corners[3 * t + 3]);
        EXPECT_EQ(grouped.corners, expected) << packed << merge << keyed;
        EXPECT_EQ(grouped.firstUse, plain.firstUse) << packed << merge << keyed;
      }
}

TEST(Obj, TextOfTwoObjects) {
  std::string obj, mtl;
  WriteObj(TwoObjects(), ExportOptions{}, "two.mtl", obj, mtl);
  EXPECT_EQ(obj,
            "# written by zoxconv\nmtllib two.mtl\n"
            "o square\nv 0 0 0\nv 1 0 0\nv 1 0 1\nv 0 0 1\nusemtl red\nf 1 2 3\nusemtl green_tex\nf 1 3 4\n"
            "o far_one\nv 10 0.1 -2.5\nv 11 0 -2.5\nv 10 0 -1.5\nusemtl red\nf 5 6 7\n");
  EXPECT_EQ(mtl,
            "# written by zoxconv\n"
            "newmtl red\nKd 1 0 0\nKa 0 0 0\nKs 0 0 0\nd 1\nillum 1\n\n"
            "newmtl green_tex\nKd 0 1 0\nKa 0 0 0\nKs 0 0 0\nd 1\nillum 1\n\n");
}

// Blender's default OBJ import turns y up back into z up: (x, y, z) is written (x, z, -y).
TEST(Obj, YUpWritesZAsY) {
  std::string obj, mtl;
  ExportOptions o;
  o.up = UpAxis::Y;
  WriteObj(TwoObjects(), o, "two.mtl", obj, mtl);
  EXPECT_NE(obj.find("o square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"), std::string::npos) << obj;
  EXPECT_NE(obj.find("o far_one\nv 10 -2.5 -0.1\nv 11 -2.5 0\nv 10 -1.5 0\n"), std::string::npos) << obj;
}

TEST(Names, SafeAndKeptApart) {
  struct Case {
    std::vector<std::string> in;
    std::string (*safe)(const std::string&);
    std::vector<std::string> out;
  } cases[] = {
      {{"Baum links", "Baum rechts"}, NameToken, {"Baum_links", "Baum_rechts"}},
      {{"a b", "a_b", "a b"}, NameToken, {"a_b", "a_b_2", "a_b"}},
      {{"a b", "a_b", "a_b_2"}, NameToken, {"a_b", "a_b_2", "a_b_2_2"}},
      {{"tab\there", "line\nend", "", "\x7f"}, NameToken, {"tab_here", "line_end", "unnamed", "_"}},
      {{"B\xc3\xa4ume"}, NameToken, {"B\xc3\xa4ume"}},   // UTF-8 stays as it is
      {{"Baum", "BAUM", "baum"}, DxfLayerName, {"BAUM", "BAUM_2", "BAUM_3"}},
      {{"B\xc3\xa4ume"}, DxfLayerName, {"B_UME"}},   // one _ per letter, not per byte
      {{std::string(40, 'a'), std::string(40, 'A')}, DxfLayerName,
       {std::string(31, 'A'), std::string(29, 'A') + "_2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DistinctNames(c.in, c.safe), c.out) << c.in[0];
}

TEST(Obj, WithoutWeldingEveryCornerIsAPosition) {
  std::string obj, mtl;
  WriteObj(TwoObjects(), ExportOptions{false}, "x.mtl", obj, mtl);
  EXPECT_NE(obj.find("f 1 2 3\nusemtl green_tex\nf 4 5 6\n"), std::string::npos);
  EXPECT_NE(obj.find("f 7 8 9\n"), std::string::npos);
}

TEST(Stl, BinaryRecords) {
  std::string s;
  WriteStl(TwoObjects(), ExportOptions{}, s);
  ASSERT_EQ(s.size(), 84u + 3 * 50);
  EXPECT_NE(s.compare(0, 5, "solid"), 0);
  EXPECT_EQ(U(s, 80), 3u);
  // First triangle (0,0,0) (1,0,0) (1,0,1): normal (1,0,0) x (1,0,1) = (0,-1,0).
  EXPECT_EQ(F(s, 84), 0.0f);
  EXPECT_EQ(F(s, 88), -1.0f);
  EXPECT_EQ(F(s, 92), 0.0f);
  EXPECT_EQ(F(s, 96 + 3 * 4), 1.0f);   // second corner x
  // Third triangle, first corner: 10 0.1 -2.5 as 32-bit floats.
  const size_t t3 = 84 + 2 * 50 + 12;
  EXPECT_EQ(F(s, t3), 10.0f);
  EXPECT_EQ(F(s, t3 + 4), 0.1f);
  EXPECT_EQ(F(s, t3 + 8), -2.5f);
  EXPECT_EQ(s[84 + 48], 0);
  EXPECT_EQ(s[84 + 49], 0);
}

TEST(Stl, DegenerateTriangleHasZeroNormal) {
  Mesh m;
  MeshObject o;
  o.triangles = {Tri(1, 1, 1, 1, 1, 1, 2, 2, 2)};
  m.objects = {o};
  std::string s;
  WriteStl(m, ExportOptions{}, s);
  EXPECT_EQ(F(s, 84), 0.0f);
  EXPECT_EQ(F(s, 88), 0.0f);
  EXPECT_EQ(F(s, 92), 0.0f);
}

// The square's two triangles are red and green: their shared corners (0,0,0) and (1,0,1) are a
// red and a green vertex each, so 6 vertices, and the far red triangle 3 more.
TEST(Ply, VertexColoursWeldOnlyWithinAColour) {
  std::string s;
  WritePly(TwoObjects(), ExportOptions{}, s);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by zoxconv\nelement vertex 9\n"
      "property float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 3\n"
      "property list uchar int vertex_indices\nend_header\n";
  ASSERT_EQ(s.compare(0, header.size(), header), 0) << s.substr(0, header.size());
  const size_t v = header.size(), f = v + 9 * 15;
  ASSERT_EQ(s.size(), f + 3 * 13);
  struct Vertex {
    float x, y, z;
    int r, g, b;
  } want[9] = {{0, 0, 0, 255, 0, 0}, {1, 0, 0, 255, 0, 0}, {1, 0, 1, 255, 0, 0},
               {0, 0, 0, 0, 255, 0}, {1, 0, 1, 0, 255, 0}, {0, 0, 1, 0, 255, 0},
               {10, 0.1f, -2.5f, 255, 0, 0}, {11, 0, -2.5f, 255, 0, 0}, {10, 0, -1.5f, 255, 0, 0}};
  for (int i = 0; i < 9; ++i) {
    const size_t at = v + size_t(i) * 15;
    EXPECT_EQ(F(s, at), want[i].x) << i;
    EXPECT_EQ(F(s, at + 4), want[i].y) << i;
    EXPECT_EQ(F(s, at + 8), want[i].z) << i;
    EXPECT_EQ(uint8_t(s[at + 12]), want[i].r) << i;
    EXPECT_EQ(uint8_t(s[at + 13]), want[i].g) << i;
    EXPECT_EQ(uint8_t(s[at + 14]), want[i].b) << i;
  }
  const uint32_t faces[3][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(s[f + t * 13], 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(U(s, f + t * 13 + 1 + 4 * k), faces[t][k]) << t << " " << k;
  }
}

TEST(Ply, FaceColoursOnRequest) {
  std::string s;
  ExportOptions o;
  o.plyFaceColours = true;
  WritePly(TwoObjects(), o, s);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by zoxconv\nelement vertex 7\n"
      "property float x\nproperty float y\nproperty float z\nelement face 3\n"
      "property list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
      "property uchar blue\nend_header\n";
  ASSERT_EQ(s.compare(0, header.size(), header), 0);
  const size_t v = header.size(), f = v + 7 * 12;
  ASSERT_EQ(s.size(), f + 3 * 16);
  EXPECT_EQ(F(s, v + 4 * 12), 10.0f);       // vertex 4 is the far object's first
  EXPECT_EQ(F(s, v + 4 * 12 + 4), 0.1f);
  EXPECT_EQ(s[f], 3);
  EXPECT_EQ(U(s, f + 16 + 1), 0u);           // second face: 0 2 3, green
  EXPECT_EQ(U(s, f + 16 + 5), 2u);
  EXPECT_EQ(U(s, f + 16 + 9), 3u);
  EXPECT_EQ(uint8_t(s[f + 16 + 13]), 0);
  EXPECT_EQ(uint8_t(s[f + 16 + 14]), 255);
  EXPECT_EQ(U(s, f + 32 + 1), 4u);           // third face starts at the far object's vertices
  EXPECT_EQ(uint8_t(s[f + 32 + 13]), 255);
}

// Made a triangle at a time (welded on a thread beside the caller where many come), a ply is the
// file made from the whole mesh: objects one after another, colours on the vertices or the faces,
// welded or not, y up.
TEST(Ply, ATriangleAtATimeTheFileOfTheWholeMesh) {
  Mesh m = TwoObjects();
  MeshObject big;
  big.name = "grid";
  for (int i = 0; i < 50000; ++i) {
    const double x = (i % 250) / 8.0, y = (i / 250) / 8.0;
    big.triangles.push_back(Tri(x, y, 0, x + 0.125, y, 0, x, y + 0.125, i % 7 ? 0.25 : -0.0, uint16_t(i % 3 == 0)));
  }
  m.objects.insert(m.objects.begin() + 1, std::move(big));
  for (bool faceColours : {false, true})
    for (bool weld : {true, false})
      for (UpAxis up : {UpAxis::Z, UpAxis::Y})
        for (size_t expected : {size_t(10), size_t(60000)}) {
          const std::string was = std::string(faceColours ? "face colours" : "vertex colours") + (weld ? ", welded" : "") +
                                  (up == UpAxis::Y ? ", y up" : "") + ", room for " + std::to_string(expected);
          ExportOptions opt;
          opt.plyFaceColours = faceColours;
          opt.weld = weld;
          opt.up = up;
          std::string whole;
          WritePly(m, opt, whole);
          PlyWriter ply(opt, expected);
          for (size_t o = 0; o < m.objects.size(); ++o)
            for (const MeshTriangle& t : m.objects[o].triangles) {
              const MeshMaterial& c = m.materials[t.material];
              ply.Add(&t.v[0][0], o, uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
            }
          EXPECT_EQ(ply.Count(), 50003u) << was;
          std::string pieces, rest;
          ply.Finish(rest, Spill{[&](const std::string& piece) { pieces += piece; }, 4096});
          pieces += rest;
          ASSERT_EQ(pieces.size(), whole.size()) << was;
          EXPECT_TRUE(pieces == whole) << was;
        }
}

TEST(Glb, ContainerJsonAndYUpPositions) {
  std::string s;
  ExportOptions yUp;
  yUp.up = UpAxis::Y;
  WriteGlb(TwoObjects(), yUp, s);
  ASSERT_GE(s.size(), 28u);
  EXPECT_EQ(s.compare(0, 4, "glTF"), 0);
  EXPECT_EQ(U(s, 4), 2u);
  EXPECT_EQ(U(s, 8), s.size());
  const uint32_t jlen = U(s, 12);
  EXPECT_EQ(s.compare(16, 4, "JSON"), 0);
  EXPECT_EQ(jlen % 4, 0u);
  const std::string json = s.substr(20, jlen);
  EXPECT_NE(json.find("\"nodes\":[{\"name\":\"square\",\"mesh\":0},{\"name\":\"far_one\",\"mesh\":1}]"), std::string::npos);
  EXPECT_NE(json.find("\"name\":\"green_tex\""), std::string::npos);
  EXPECT_NE(json.find("\"baseColorFactor\":[1,0,0,1]"), std::string::npos);
  // positions of both objects in a vertex view, then the indices in an index view
  EXPECT_NE(json.find("\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":84,\"byteStride\":12,"
                      "\"target\":34962},{\"buffer\":0,\"byteOffset\":84,\"byteLength\":36,\"target\":34963}]"),
            std::string::npos);
  const size_t b = 20 + jlen;
  EXPECT_EQ(s.compare(b + 4, 4, std::string("BIN\0", 4)), 0);
  // square: 4 positions, far one: 3; then 3 + 3 indices (red, green) and 3.
  EXPECT_EQ(U(s, b), 7u * 12 + 9 * 4);
  const size_t bin = b + 8;
  // (1, 0, 1) becomes (1, 1, -0): y up.
  EXPECT_EQ(F(s, bin + 2 * 12), 1.0f);
  EXPECT_EQ(F(s, bin + 2 * 12 + 4), 1.0f);
  EXPECT_EQ(F(s, bin + 2 * 12 + 8), 0.0f);
  // the far object's (10, 0.1, -2.5) becomes (10, -2.5, -0.1)
  const size_t far = bin + 4 * 12;
  EXPECT_EQ(F(s, far), 10.0f);
  EXPECT_EQ(F(s, far + 4), -2.5f);
  EXPECT_EQ(F(s, far + 8), -0.1f);
  EXPECT_NE(json.find("\"min\":[10,-2.5,-0.1],\"max\":[11,-1.5,0]"), std::string::npos);
  // the far object's indices count from its own positions
  EXPECT_EQ(U(s, bin + 84 + 6 * 4), 0u);
  EXPECT_EQ(U(s, bin + 84 + 8 * 4), 2u);
}

// Handed on in pieces, ply and glb are the bytes they are in memory: small pieces, larger than
// a record, pieces of part of a record, with a header before and objects one after another.
TEST(Spill, PiecesGiveTheSameBytes) {
  Mesh m = TwoObjects();
  MeshObject big;
  big.name = "grid";
  big.triangles.PackExactly();
  for (int i = 0; i < 30000; ++i) {
    const double x = (i % 150) / 8.0, y = (i / 150) / 8.0;
    big.triangles.push_back(Tri(x, y, 0, x + 0.125, y, 0, x, y + 0.125, 0.25, uint16_t(i % 3 == 0)));
  }
  m.objects.insert(m.objects.begin() + 1, std::move(big));
  ExportOptions faceColours;
  faceColours.plyFaceColours = true;
  using Writer = void (*)(const Mesh&, const ExportOptions&, std::string&, const Spill&);
  for (Writer write : {static_cast<Writer>(WritePly), static_cast<Writer>(WriteGlb)})
    for (const ExportOptions& opt : {ExportOptions{}, faceColours})
      for (size_t chunk : {size_t(5), size_t(4096), size_t(1) << 20}) {
        std::string whole, pieces, rest;
        write(m, opt, whole, {});
        write(m, opt, rest, Spill{[&](const std::string& piece) { pieces += piece; }, chunk});
        pieces += rest;
        EXPECT_EQ(pieces.size(), whole.size()) << chunk;
        EXPECT_TRUE(pieces == whole) << chunk;
        EXPECT_GT(whole.size(), 500000u);
      }
}

// Every byte's colour is the sRGB formula's value with the C library's pow, to the bit (the
// values are tabled when the program is built).
TEST(Gltf, EveryColourByteIsTheFormulasLinearValue) {
  Mesh m;
  m.typ = RAW;
  MeshObject o;
  o.name = "all";
  for (int c = 0; c < 256; ++c) {
    m.materials.push_back({"m" + std::to_string(c), uint8_t(c), uint8_t(255 - c), uint8_t(c * 7 % 256)});
    o.triangles.push_back(Tri(c, 0, 0, c + 1, 0, 0, c, 1, 0, uint16_t(c)));
  }
  m.objects = {o};
  std::string json, bin;
  WriteGltf(m, ExportOptions{}, "x.bin", json, bin);
  auto linear = [](int c) {
    const double s = c / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  for (int c = 0; c < 256; ++c) {
    const size_t at = json.find("\"name\":\"m" + std::to_string(c) + "\"");
    ASSERT_NE(at, std::string::npos) << c;
    const size_t f = json.find("\"baseColorFactor\":[", at);
    ASSERT_NE(f, std::string::npos) << c;
    const char* p = json.c_str() + f + 19;
    for (const int byte : {c, 255 - c, c * 7 % 256}) {
      char* end = nullptr;
      const double got = std::strtod(p, &end);
      EXPECT_EQ(got, linear(byte)) << "material " << c << ", byte " << byte;
      p = end + 1;
    }
  }
}

TEST(Glb, ObjectWithoutTrianglesIsANodeOnly) {
  Mesh m;
  MeshObject o;
  o.name = "empty \"quoted\"";
  m.objects = {o};
  std::string s;
  WriteGlb(m, ExportOptions{}, s);
  const std::string json = s.substr(20, U(s, 12));
  EXPECT_NE(json.find("\"nodes\":[{\"name\":\"empty_\\\"quoted\\\"\"}]"), std::string::npos);
  EXPECT_EQ(json.find("buffers"), std::string::npos);
  EXPECT_EQ(U(s, 8), 20 + U(s, 12));
}

TEST(Dxf, AciColoursAndLayerNames) {
  struct Case {
    uint8_t r, g, b;
    int aci;
  } cases[] = {{255, 0, 0, 1}, {255, 255, 0, 2}, {0, 255, 0, 3}, {0, 255, 255, 4}, {0, 0, 255, 5},
               {255, 0, 255, 6}, {255, 255, 255, 7}, {128, 128, 128, 8}, {192, 192, 192, 9}};
  for (const Case& c : cases) EXPECT_EQ(NearestAci(c.r, c.g, c.b), c.aci) << c.aci;
  EXPECT_EQ(DxfLayerName("far one"), "FAR_ONE");
  EXPECT_EQ(DxfLayerName("Robot-2$x"), "ROBOT-2$X");
  EXPECT_EQ(DxfLayerName(""), "0");
  EXPECT_EQ(DxfLayerName(std::string(40, 'a')), std::string(31, 'A'));
}

TEST(Dxf, FacesOnTheirLayers) {
  std::string s;
  WriteDxf(TwoObjects(), ExportOptions{}, s);
  EXPECT_EQ(s.rfind("999\nwritten by zoxconv\n0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n", 0), 0u);
  EXPECT_NE(s.find("9\n$EXTMIN\n10\n0\n20\n0\n30\n-2.5\n9\n$EXTMAX\n10\n11\n20\n0.1\n30\n1\n"), std::string::npos);
  EXPECT_NE(s.find("2\nLAYER\n70\n3\n0\nLAYER\n2\n0\n"), std::string::npos);
  EXPECT_NE(s.find("0\nLAYER\n2\nSQUARE\n"), std::string::npos);
  EXPECT_NE(s.find("0\nLAYER\n2\nFAR_ONE\n"), std::string::npos);
  EXPECT_NE(s.find("0\n3DFACE\n8\nFAR_ONE\n62\n1\n10\n10\n20\n0.1\n30\n-2.5\n11\n11\n21\n0\n31\n-2.5\n"
                   "12\n10\n22\n0\n32\n-1.5\n13\n10\n23\n0\n33\n-1.5\n"),
            std::string::npos);
  EXPECT_NE(s.find("0\n3DFACE\n8\nSQUARE\n62\n3\n"), std::string::npos);
  size_t faces = 0;
  for (size_t p = s.find("3DFACE"); p != std::string::npos; p = s.find("3DFACE", p + 1)) ++faces;
  EXPECT_EQ(faces, 3u);
  EXPECT_EQ(s.substr(s.size() - 15), "0\nENDSEC\n0\nEOF\n");
}

TEST(Pov, SceneWithCameraAlongYAndAMeshPerObject) {
  std::string s;
  WritePov(TwoObjects(), s);
  EXPECT_NE(s.find("#version 3.7;"), std::string::npos);
  // x from 0 to 11, z from -2.5 to 1: width 11 * 1.1, centre (5.5, -0.75), eye in front of y = 0.
  EXPECT_NE(s.find("location <5.5,-12.100000000000001,-0.75>"), std::string::npos);
  EXPECT_NE(s.find("direction <0,1,0>"), std::string::npos);
  EXPECT_NE(s.find("right <12.100000000000001,0,0>"), std::string::npos);
  EXPECT_NE(s.find("up <0,0,9.075000000000001>"), std::string::npos);
  EXPECT_NE(s.find("#declare ZoxMaterial1 = texture { pigment { srgb <0,1,0> }"), std::string::npos);
  EXPECT_NE(s.find("vertex_vectors { 6,\n    <0,0,0>,\n    <1,0,0>,\n    <1,0,1>,"), std::string::npos);
  EXPECT_NE(s.find("face_indices { 2,\n    <0,1,2>,0,\n    <3,4,5>,1\n  }"), std::string::npos);
  EXPECT_NE(s.find("face_indices { 1,\n    <0,1,2>,0\n  }"), std::string::npos);
  size_t meshes = 0;
  for (size_t p = s.find("mesh2 {"); p != std::string::npos; p = s.find("mesh2 {", p + 1)) ++meshes;
  EXPECT_EQ(meshes, 2u);
}
