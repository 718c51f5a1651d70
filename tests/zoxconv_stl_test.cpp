// zoxconv's stl of a RAW object is made as the file is read, its triangle count put into the
// header at the end, and its ply welded as the file is read: each file must be the one the
// exporter makes from the whole mesh, for outputs held whole and outputs written in pieces, and a
// fault found late must leave no file (and an old one as it was).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "export/formats.h"
#include "model/mesh.h"
#include "tests/support/runprog.h"
#include "tests/support/store_fixture.h"

namespace {

class ZoxconvStl : public StoreFixture {
 protected:
  // The stl the exporter makes from the mesh the reader gives (the reference), with the up axis.
  std::string FromMesh(const std::string& name, UpAxis up) {
    ExportOptions eo;
    eo.up = up;
    std::string out;
    WriteStl(Whole(name), eo, out);
    return out;
  }
  Mesh Whole(const std::string& name) {
    Mesh m;
    ReadRequest q;
    q.path = dir.path + "/" + name;
    q.typ = RAW;
    q.mesh = &m;
    DirRec row;
    EXPECT_TRUE(ReadObject(q, row).done) << name;
    return m;
  }
  // Faults found late, read as format: no file made, none replaced.
  void LateFaults(const char* format) {
    size_t n = 0;
    const std::string many = Squares(90000, n);   // read on the threads
    const struct {
      const char* input;
      std::string bytes, message;
    } cases[] = {
        // 90000 lines of data, 90 name lines and 116 empty ones before it.
        {"WORD.RAW", many + "1 2 3 4 x5 6 7 8 9\r\n", "WORD.RAW:90207: not a number"},
        {"NONE.RAW", "Teil 1\r\nTeil 2\r\n\r\n", "NONE.RAW: no triangles"},
        {"FAR.RAW", many + "1e39 0 0 0 1 0 0 0 1\r\n",
         "FAR.RAW: coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)"},
    };
    for (const auto& c : cases) {
      dir.Write(c.input, c.bytes);
      RunResult r = RunZoxconv({"-q", "-f", format, "-o", "new", c.input}, dir.path);
      EXPECT_EQ(r.exitCode, 1) << c.input;
      EXPECT_EQ(r.err, "zoxconv: " + c.message + "\n") << c.input;
      EXPECT_EQ(dir.List("new"), std::vector<std::string>{}) << c.input;
      // A file it would replace stays as it was.
      const std::string old = std::string("old.") + format;
      dir.Write(old, "old bytes");
      r = RunZoxconv({"-q", "--force", "-o", old, c.input}, dir.path);
      EXPECT_EQ(r.exitCode, 1) << c.input;
      EXPECT_EQ(dir.Read(old), "old bytes") << c.input;
    }
  }
  static std::string Squares(int n, size_t& triangles);
};

uint32_t Count(const std::string& stl) {
  uint32_t n = 0;
  if (stl.size() >= 84) std::memcpy(&n, stl.data() + 80, 4);
  return n;
}

// n lines of squares as triangles and quads, in objects of 1000 lines with textures, blank lines
// between; the triangles it holds are counted into triangles.
std::string ZoxconvStl::Squares(int n, size_t& triangles) {
  std::string s;
  triangles = 0;
  char b[200];
  for (int i = 0; i < n; ++i) {
    if (i % 1000 == 0) s += "Teil " + std::to_string(i / 1000) + "\r\n";
    const double x = i % 300 * 0.25, y = i / 300 * 0.25, z = (i % 7) * 0.125;
    if (i % 5 == 0) {
      std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\r\n", x, y, z,
                    x + 0.25, y, z, x + 0.25, y + 0.25, -z, x, y + 0.25, z);
      triangles += 2;
    } else {
      std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %s\r\n", x, y, z, x + 0.25, y, z,
                    x, y + 0.25, -z, i % 3 ? "Gras" : "");
      triangles += 1;
    }
    s += b;
    if (i % 777 == 0) s += "\r\n";
  }
  return s;
}

TEST_F(ZoxconvStl, TheSameFileAsFromTheWholeMesh) {
  size_t bigCount = 0, smallCount = 0;
  // Above 4 MB: read on the threads; above 1 MB of stl: written in pieces.
  dir.Write("BIG.RAW", Squares(90000, bigCount));
  dir.Write("SMALL.RAW", Squares(40, smallCount));
  // Coordinates too large for four places: the reader reads the file twice.
  dir.Write("MM.RAW", "1 2 3 4 5 6 7 8 9 A\r\n300000.5 0 0 0 1 0 0 0 1 B\r\n1 1 1 2 2 2 3 3 4\r\n");
  // Another format, read by the importer into a mesh of its own first.
  dir.Write("Q.obj", "o quad\nv 0 0 0\nv 1 0 0\nv 1 1 0.5\nv 0 1 0\nf 1 2 3 4\no tri\nv 0 0 2\nf 1 2 5\n");
  const struct {
    const char* input;
    size_t triangles;
  } cases[] = {{"BIG.RAW", bigCount}, {"SMALL.RAW", smallCount}, {"MM.RAW", 3}, {"Q.obj", 3}};
  for (const auto& c : cases)
    for (const char* up : {"z", "y"}) {
      const std::string was = std::string(c.input) + ", up " + up;
      RunResult r = RunZoxconv({"-q", "--force", "-f", "stl", std::string("--up=") + up, "-o", "out.stl", c.input}, dir.path);
      ASSERT_EQ(r.exitCode, 0) << was << ": " << r.err;
      const std::string got = dir.Read("out.stl");
      EXPECT_EQ(Count(got), c.triangles) << was;
      EXPECT_EQ(got.size(), 84 + 50 * c.triangles) << was;
      EXPECT_TRUE(got == FromMesh(c.input, *up == 'y' ? UpAxis::Y : UpAxis::Z)) << was;
    }
  // An empty file in the output's place is filled in place (as thumbnail services want it): the
  // count is put right there too.
  dir.Write("empty.stl", "");
  ASSERT_EQ(RunZoxconv({"-q", "--force", "-o", "empty.stl", "BIG.RAW"}, dir.path).exitCode, 0);
  EXPECT_TRUE(dir.Read("empty.stl") == FromMesh("BIG.RAW", UpAxis::Z));
}

TEST_F(ZoxconvStl, ALateFaultLeavesNoFile) { LateFaults("stl"); }

using ZoxconvPly = ZoxconvStl;

// Welded as it is read: the ply the exporter makes from the whole mesh, for every choice of
// colours, welding and up axis, with threads and the welder's own (a large file), a small file, a
// file read twice for its fixed point, objects empty and not, a texture's colour met again later.
TEST_F(ZoxconvPly, TheSameFileAsFromTheWholeMesh) {
  size_t n = 0;
  dir.Write("BIG.RAW", Squares(90000, n));
  dir.Write("SMALL.RAW", Squares(40, n));
  dir.Write("MM.RAW", "1 2 3 4 5 6 7 8 9 A\r\n300000.5 0 0 0 1 0 0 0 1 B\r\n1 2 3 4 5 6 7 8 9 B\r\n");
  dir.Write("PARTS.RAW", "Leer\r\nEins\r\n0 0 0 1 0 0 1 1 -0 Rot\r\n-0 0 0 1 1 0 0 1 0 Blau\r\n"
                         "Zwei\r\n0 0 0 1 0 0 1 1 0 Rot\r\n1 0 0 1 1 0 0 0 0 Rot\r\n");
  const struct {
    std::vector<std::string> options;
    ExportOptions eo;
  } choices[] = {{{}, {}},
                 {{"--ply-face-colours"}, {true, UpAxis::Z, true}},
                 {{"--no-weld"}, {false, UpAxis::Z, false}},
                 {{"--up=y"}, {true, UpAxis::Y, false}}};
  for (const char* input : {"BIG.RAW", "SMALL.RAW", "MM.RAW", "PARTS.RAW"}) {
    const Mesh whole = Whole(input);
    for (const auto& c : choices) {
      const std::string was = std::string(input) + (c.options.empty() ? "" : " " + c.options[0]);
      std::vector<std::string> args = {"-q", "--force", "-f", "ply", "-o", "out.ply", input};
      args.insert(args.begin(), c.options.begin(), c.options.end());
      RunResult r = RunZoxconv(args, dir.path);
      ASSERT_EQ(r.exitCode, 0) << was << ": " << r.err;
      std::string expected;
      WritePly(whole, c.eo, expected);
      const std::string got = dir.Read("out.ply");
      ASSERT_EQ(got.size(), expected.size()) << was;
      EXPECT_TRUE(got == expected) << was;
    }
  }
}

TEST_F(ZoxconvPly, ALateFaultLeavesNoFile) { LateFaults("ply"); }

}  // namespace
