// The packed triangle list gives back every value bit for bit, packed or not; and every format
// zoxconv writes is byte for byte the same from a packed read as from a plain one, and the same
// whether the bytes are handed on in pieces or held whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "export/formats.h"
#include "model/dirtable.h"
#include "model/import.h"
#include "model/mesh.h"
#include "tests/support/store_fixture.h"

namespace {

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// Where two outputs first differ, told without printing them (they are large and binary).
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i == a.size() && i == b.size() ? "" : "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " + std::to_string(i);
}

MeshTriangle Triangle(const std::vector<double>& values, size_t from, uint16_t material) {
  MeshTriangle t;
  for (int i = 0; i < 9; ++i) (&t.v[0][0])[i] = values[(from + size_t(i)) % values.size()];
  t.material = material;
  return t;
}

TEST(TriangleList, GivesBackEveryValueAndPacksOnlyExactOnes) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<double> values;
    bool packed;
  } cases[] = {
      {"four decimals", {1.2345, -3.5, 0, 100.0001, -0.0007}, true},
      {"minus zero", {-0.0, 1.5, 0.0}, true},
      {"finer decimals later", {1, 0.5, 0.25, 0.125, 1e-7}, true},
      {"whole numbers", {32767, -32768, 7}, true},
      {"near the 32-bit edge", {214748.3646, 0.0001}, true},
      {"beyond it at that point", {300000, 0.0001}, false},
      {"a sum that is no short decimal", {1.5, 0.1 + 0.2}, false},
      {"a third", {1, 1.0 / 3}, false},
      {"large", {1e10, 2}, false},
      {"infinity", {1, inf}, false},
      {"not a number", {1, nan}, false},
      {"ten decimals", {0.0000000001}, false},
  };
  for (const Case& c : cases) {
    TriangleList l;
    l.PackExactly();
    std::vector<MeshTriangle> in;
    // Enough triangles that a late change of the power of ten reworks many packed ones.
    for (size_t k = 0; k < 50; ++k) in.push_back(Triangle(c.values, k, uint16_t(k % 3)));
    for (const MeshTriangle& t : in) l.push_back(t);
    EXPECT_EQ(l.Packed(), c.packed) << c.what;
    ASSERT_EQ(l.size(), in.size()) << c.what;
    for (size_t k = 0; k < in.size(); ++k) {
      const MeshTriangle got = l[k];
      EXPECT_EQ(got.material, in[k].material) << c.what;
      for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits((&got.v[0][0])[i]), Bits((&in[k].v[0][0])[i])) << c.what << " " << k << " " << i;
    }
    double largest = 0;
    for (const MeshTriangle& t : in)
      for (const auto& corner : t.v)
        for (double v : corner) largest = std::max(largest, std::fabs(v));
    EXPECT_EQ(Bits(l.Largest()), Bits(largest)) << c.what;
    // Changing access unpacks, with the same values.
    TriangleList copy = l;
    copy[0].material = 9;
    EXPECT_FALSE(copy.Packed()) << c.what;
    EXPECT_EQ(Bits(copy[1].v[2][1]), Bits(in[1].v[2][1])) << c.what;
  }
}

// Giving back the room beyond the triangles keeps every triangle, down to the one that ends
// inside a page, and the list fills on into the room given back.
TEST(TriangleList, RoomGivenBackKeepsTheTrianglesAndFillsOn) {
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    TriangleList l;
    if (packed) l.PackExactly();
    l.reserve(200000);   // megabytes: many pages beyond the triangles
    const std::vector<double> values = packed ? std::vector<double>{1.25, -3.5, 7, 0.0625, -0.0}
                                              : std::vector<double>{1.0 / 3, -2.5, 1e300, 0.1 + 0.2};
    std::vector<MeshTriangle> in;
    for (size_t k = 0; k < 3001; ++k) in.push_back(Triangle(values, k, uint16_t(k % 5)));
    for (size_t k = 0; k < 1501; ++k) l.push_back(in[k]);
    const void* storage = l.Storage();
    l.ReleaseSpare();
    for (size_t k = 1501; k < in.size(); ++k) l.push_back(in[k]);
    EXPECT_EQ(l.Storage(), storage);   // the room stays: nothing moved
    EXPECT_EQ(l.Packed(), packed);
    ASSERT_EQ(l.size(), in.size());
    for (size_t k = 0; k < in.size(); ++k) {
      const MeshTriangle got = l[k];
      EXPECT_EQ(got.material, in[k].material) << k;
      for (int i = 0; i < 9; ++i) EXPECT_EQ(Bits((&got.v[0][0])[i]), Bits((&in[k].v[0][0])[i])) << k << " " << i;
    }
    TriangleList empty;
    empty.ReleaseSpare();   // no room at all
    EXPECT_TRUE(empty.empty());
  }
}

// Every format's bytes of a mesh, each exporter run whole and with its bytes handed on in pieces of
// a few bytes; the two must agree.
std::vector<std::string> AllFormats(const Mesh& m) {
  std::vector<std::string> out;
  ExportOptions yUp, faces;
  yUp.up = UpAxis::Y;
  faces.plyFaceColours = true;
  auto both = [&](const std::function<void(std::string&, const Spill&)>& write) {
    std::string whole, pieces;
    write(whole, {});
    Spill s{[&](const std::string& b) { pieces += b; }, 7};
    std::string rest;
    write(rest, s);
    pieces += rest;
    EXPECT_EQ(FirstDifference(pieces, whole), "") << "format " << out.size();
    out.push_back(whole);
  };
  both([&](std::string& o, const Spill& s) { WriteStl(m, ExportOptions{}, o, s); });
  both([&](std::string& o, const Spill& s) { WritePly(m, ExportOptions{}, o, s); });
  both([&](std::string& o, const Spill& s) { WritePly(m, faces, o, s); });
  both([&](std::string& o, const Spill& s) { WriteGlb(m, yUp, o, s); });
  both([&](std::string& o, const Spill& s) {
    std::string mtl, alone;
    WriteObj(m, yUp, "x.mtl", o, mtl, s);
    WriteMtl(m, alone);
    EXPECT_EQ(alone, mtl);
    out.push_back(mtl);
  });
  std::string json, bin, dxf, pov, raw;
  WriteGltf(m, ExportOptions{}, "x.bin", json, bin);
  WriteDxf(m, ExportOptions{}, dxf);
  WritePov(m, pov);
  MeshRawText(m, raw);
  for (std::string* s : {&json, &bin, &dxf, &pov, &raw}) out.push_back(*s);
  return out;
}

class PackedRead : public StoreFixture {
 protected:
  Mesh Read(const std::string& path, bool packed) { return ReadRawMesh(path, packed); }
};

// A rippled surface of n x n squares, its numbers printed by format, with name lines and textures.
std::string Surface(int n, const char* format, double scale) {
  std::string s = "Flaeche\r\n";
  char b[200];
  auto p = [&](int i, int j) {
    const double x = (i - n / 2) * scale, y = (j - n / 3) * scale * 0.7;
    std::snprintf(b, sizeof b, format, x, y, 0.5 * scale * std::sin(x * 1.3 / scale) * std::cos(y * 0.7 / scale));
    return std::string(b);
  };
  for (int j = 0; j < n; ++j) {
    if (j == n / 2) s += "  Zweite Haelfte \r\n";
    for (int i = 0; i < n; ++i) {
      const std::string a = p(i, j), c = p(i + 1, j + 1);
      const char* t = (i + j) % 3 ? "Gras" : (i + j) % 3 == 1 ? "Erde" : "";
      s += a + " " + p(i + 1, j) + " " + c + " " + t + "\r\n";
      s += a + " " + c + " " + p(i, j + 1) + " " + t + "\r\n";
    }
  }
  return s;
}

TEST_F(PackedRead, EveryFormatIsTheSameFromAPackedRead) {
  struct Case {
    const char* what;
    std::string text;
    int packs;   // 1 packed, 0 not, -1 either
  } cases[] = {
      // "%.4f" of small values gives -0.0000 too
      {"four decimals", Surface(40, "%.4f %.4f %.4f", 1.0), 1},
      {"six decimals", Surface(30, "%.6f %.6f %.6f", 0.37), 1},
      {"millimetres, read at a coarser fixed point", Surface(30, "%.3f %.3f %.3f", 15000.0), 1},
      {"exponents", Surface(20, "%.5e %.5e %.5e", 2.0), -1},
      {"shortest forms", Surface(20, "%.17g %.17g %.17g", 0.1), 0},
      {"a quad and a late long number",
       Surface(20, "%.4f %.4f %.4f", 1.0) + "0 0 0 1 0 0 1 1 0 0 1 0\r\n0.1 0.2 0.30000000000000004 1 2 3 4 5 6 Erde\r\n",
       0},
  };
  for (const Case& c : cases) {
    dir.Write("S.RAW", c.text);
    const Mesh packed = Read(dir.path + "/S.RAW", true), plain = Read(dir.path + "/S.RAW", false);
    ASSERT_FALSE(packed.objects.empty()) << c.what;
    if (c.packs >= 0) {
      EXPECT_EQ(packed.objects.back().triangles.Packed(), c.packs == 1) << c.what;
    }
    EXPECT_FALSE(plain.objects[0].triangles.Packed()) << c.what;
    const std::vector<std::string> a = AllFormats(packed), b = AllFormats(plain);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(FirstDifference(a[i], b[i]), "") << c.what << ", format " << i;
  }
}

}  // namespace
