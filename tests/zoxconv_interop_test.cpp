// zoxconv's outputs as the programs people open them with see them: the Khronos glTF validator
// (npm, tests/tools), meshio and assimp, and a reader in the manner of Blender's default importers
// (tests/tools/import-like-blender.py) for the up axis and the vertex colours. Also the rules
// around them: glTF as a pair of files, names that survive, no output without triangles.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The names in a directory, sorted; none when it is missing.
std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Tools() { return SourceDir() + "/tests/tools"; }

RunResult Validate(const std::string& dir, const std::vector<std::string>& files) {
  std::vector<std::string> args = {Tools() + "/validate-gltf.js"};
  args.insert(args.end(), files.begin(), files.end());
  return RunProgram("node", args, dir);
}

// What a Blender-style import shows: "bounds ..." and, for PLY, "colours ...".
std::string LikeBlender(const std::string& dir, const std::string& file) {
  RunResult r = RunProgram("/usr/bin/python3", {Tools() + "/import-like-blender.py", file}, dir);
  EXPECT_EQ(r.exitCode, 0) << file << r.err;
  return r.out;
}

// Several name lines, a quad, a degenerate triangle (all corners equal) and one of two equal
// corners, an object name reused, texture names with blanks around: what RAW files hold.
const std::string HardRaw =
    "Rad links\n0 0 0 1 0 0 0 1 0 Gummi\n0 0 0 1 0 0 1 1 0 0 1 0\n"
    "Rad rechts\n2 2 2 2 2 2 2 2 2 Stahl\n3 0 0 3 0 0 4 1 1 Stahl\n4 0 0 5 0 0 4 1 0 Gummi\n"
    "Rad links\n-1 -1 -1 -2 -1 -1 -1 -2 -1.5\n";

// An OBT of colours 0, 1 and 4: (170 0 0), (0 170 0) and (255 255 255) as zox -M 1 draws them.
// Two triangles share the edge 0-2 in different colours; colour 4 sits on a corner of its own.
const std::string ColouredObt =
    "HM_OBT\n1.000000\n5\n0 0 0\n100 0 0\n100 0 100\n0 0 100\n50 -50 200\n3\n0 1 2 0\n0 2 3 1\n2 3 4 4\n";

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("node") || !HaveProgram("assimp") || !HaveProgram("/usr/bin/python3"))
      GTEST_FAIL() << "node, assimp-utils and python3-meshio are needed: scripts/install-deps.sh";
    if (access((Tools() + "/node_modules/gltf-validator/package.json").c_str(), R_OK) != 0)
      GTEST_FAIL() << "the glTF validator is needed in tests/tools: scripts/install-deps.sh";
  }
  TempDir d;
};

}  // namespace

TEST_F(Interop, EverySampleAndAHardRawPassTheGltfValidator) {
  d.Write("HARD.RAW", HardRaw);
  d.Write("C.OBT", ColouredObt);
  for (const char* f : {"glb", "gltf"}) {
    RunResult r = RunZoxconv({"-q", "-f", f, "-o", std::string("out-") + f, SourceDir() + "/samples", "HARD.RAW", "C.OBT"},
                             d.path);
    ASSERT_EQ(r.exitCode, 0) << f << r.err;
  }
  std::vector<std::string> files;
  for (const std::string dir : {"out-glb", "out-gltf"}) {
    for (const auto& n : ListDir(d.path + "/" + dir))
      if (n.size() > 4 && (n.substr(n.size() - 4) == ".glb" || n.substr(n.size() - 5) == ".gltf"))
        files.push_back(dir + "/" + n);
  }
  ASSERT_EQ(files.size(), 2 * 13u);
  RunResult v = Validate(d.path, files);
  EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
  // no error, no warning, and no material that no primitive uses (the OBT has eight colours)
  EXPECT_FALSE(Has(v.out, "UNUSED_OBJECT")) << v.out;
  EXPECT_TRUE(Has(v.out, "out-glb/HARD.glb: 0 errors, 0 warnings")) << v.out;
  EXPECT_TRUE(Has(v.out, "out-gltf/C.gltf: 0 errors, 0 warnings")) << v.out;
  const std::string json = d.Read("out-gltf/C.gltf");
  size_t materials = 0;
  for (size_t p = json.find("\"pbrMetallicRoughness\""); p != std::string::npos;
       p = json.find("\"pbrMetallicRoughness\"", p + 1))
    ++materials;
  EXPECT_EQ(materials, 3u) << json;
  // assimp reads the same scene from both forms: the two names, each object once
  for (const char* f : {"out-glb/HARD.glb", "out-gltf/HARD.gltf"}) {
    RunResult a = RunProgram("assimp", {"info", f}, d.path);
    EXPECT_EQ(a.exitCode, 0) << f << a.err;
    const std::string nodes = a.out.substr(std::min(a.out.find("Node hierarchy:"), a.out.size()));
    EXPECT_TRUE(Has(nodes, "Rad_links (mesh") && Has(nodes, "Rad_rechts (mesh")) << f << nodes;
  }
}

// .gltf and .bin are one output: an existing .bin stops it as an existing .gltf does, --force
// replaces both, a .bin that cannot be written leaves no .gltf, and clashing inputs get a pair each.
TEST_F(Interop, GltfAndItsBinAreOneOutput) {
  d.Write("R.OBT", ColouredObt);
  d.Write("R.RAW", HardRaw);
  d.Write("A/S.RAW", HardRaw);
  d.Write("A/S.bin", "old");
  RunResult r = RunZoxconv({"-f", "gltf", "A/S.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "A/S.bin: exists; not replaced (use --force)")) << r.err;
  EXPECT_FALSE(d.Exists("A/S.gltf"));
  EXPECT_EQ(d.Read("A/S.bin"), "old");
  r = RunZoxconv({"-f", "gltf", "--force", "A/S.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(d.Read("A/S.bin"), "old");
  EXPECT_TRUE(Has(d.Read("A/S.gltf"), "\"uri\":\"S.bin\"")) << d.Read("A/S.gltf");
  EXPECT_EQ(Validate(d.path, {"A/S.gltf"}).exitCode, 0);

  mkdir((d.path + "/B").c_str(), 0755);
  mkdir((d.path + "/B/S.bin").c_str(), 0755);
  d.Write("B/S.RAW", HardRaw);
  r = RunZoxconv({"-f", "gltf", "--force", "B/S.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "B/S.bin: is a directory; not replaced")) << r.err;
  EXPECT_FALSE(d.Exists("B/S.gltf"));

  r = RunZoxconv({"-q", "-f", "gltf", "-o", "out", "R.OBT", "R.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ListDir(d.path + "/out"),
            (std::vector<std::string>{"R-OBT.bin", "R-OBT.gltf", "R-RAW.bin", "R-RAW.gltf"}));
  EXPECT_TRUE(Has(d.Read("out/R-RAW.gltf"), "\"uri\":\"R-RAW.bin\""));
  // a name that a URI must escape
  d.Write("my obj%.RAW", HardRaw);
  r = RunZoxconv({"-q", "-f", "gltf", "my obj%.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(d.Read("my obj%.gltf"), "\"uri\":\"my%20obj%25.bin\""));
  RunResult v = Validate(d.path, {"my obj%.gltf"});
  EXPECT_EQ(v.exitCode, 0) << v.out;
}

// A tower 1 wide, 2 deep and 10 high (z up in the source): with each format's own up axis it
// stands 10 high in Blender's frame; the other axis lays it down, as a user who asks for it gets.
TEST_F(Interop, EachFormatStandsUprightWhereItsImportersExpectIt) {
  d.Write("T.RAW", "Turm\n0 0 0 1 0 0 1 2 10\n0 0 0 1 2 10 0 2 10\n");
  const std::string upright = "bounds 0.0 1.0 0.0 2.0 0.0 10.0\n";
  struct Case {
    const char* format;
    const char* up;   // "" for the default
    std::string bounds;
  } cases[] = {
      {"obj", "", upright},  {"glb", "", upright},  {"gltf", "", upright}, {"stl", "", upright},
      {"ply", "", upright},  {"dxf", "", upright},  {"obj", "y", upright}, {"stl", "z", upright},
      // the other way round: y up read as z up and z up read as y up
      {"obj", "z", "bounds 0.0 1.0 -10.0 0.0 0.0 2.0\n"}, {"glb", "z", "bounds 0.0 1.0 -10.0 0.0 0.0 2.0\n"},
      {"stl", "y", "bounds 0.0 1.0 0.0 10.0 -2.0 0.0\n"}, {"dxf", "y", "bounds 0.0 1.0 0.0 10.0 -2.0 0.0\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q", "--force", "-f", c.format, "T.RAW"};
    if (*c.up) args.push_back(std::string("--up=") + c.up);
    RunResult r = RunZoxconv(args, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.format << r.err;
    const std::string seen = LikeBlender(d.path, std::string("T.") + c.format);
    EXPECT_EQ(seen.substr(0, seen.find('\n') + 1), c.bounds) << c.format << " --up=" << c.up;
  }
  EXPECT_EQ(RunZoxconv({"--up=x", "T.RAW"}, d.path).exitCode, 2);
}

// Vertex colours: meshio and the Blender-style reader see red, green and white on the vertices;
// the corners on the red-green edge are one vertex per colour (4 red/green positions, 2 of them
// twice, and the white triangle's 3: 9 vertices). --ply-face-colours writes the old form.
TEST_F(Interop, PlyColoursAreOnTheVertices) {
  d.Write("C.OBT", ColouredObt);
  ASSERT_EQ(RunZoxconv({"-q", "-f", "ply", "C.OBT"}, d.path).exitCode, 0);
  const std::string seen = LikeBlender(d.path, "C.ply");
  EXPECT_TRUE(Has(seen, "colours 3 0,170,0 170,0,0 255,255,255\n")) << seen;
  const char* script =
      "import meshio, sys\n"
      "m = meshio.read(sys.argv[1])\n"
      "print(len(m.points), sum(len(c.data) for c in m.cells))\n"
      "rgb = sorted(set(zip(*[(m.point_data[k].astype('uint8')).tolist() for k in ('red', 'green', 'blue')])))\n"
      "print(rgb)\n";
  d.Write("read.py", script);
  RunResult r = RunProgram("/usr/bin/python3", {"read.py", "C.ply"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "9 3\n[(0, 170, 0), (170, 0, 0), (255, 255, 255)]\n");
  // welding still joins corners within one colour
  d.Write("E.RAW", "0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n");
  ASSERT_EQ(RunZoxconv({"-q", "-f", "ply", "E.RAW"}, d.path).exitCode, 0);
  r = RunProgram("/usr/bin/python3", {"read.py", "E.ply"}, d.path);
  EXPECT_EQ(r.out.substr(0, 4), "4 2\n") << r.out;

  ASSERT_EQ(RunZoxconv({"-q", "--force", "-f", "ply", "--ply-face-colours", "C.OBT"}, d.path).exitCode, 0);
  const std::string ply = d.Read("C.ply");
  EXPECT_TRUE(Has(ply, "element face 3\nproperty list uchar int vertex_indices\nproperty uchar red\n")) << ply;
  EXPECT_TRUE(Has(LikeBlender(d.path, "C.ply"), "colours 0\n"));   // what Blender sees of the old form
  RunResult a = RunProgram("assimp", {"info", "C.ply"}, d.path);
  EXPECT_EQ(a.exitCode, 0) << a.err;
  EXPECT_TRUE(Has(a.out, "Faces:              3")) << a.out;
}

// Names with blanks stay two objects where readers cut at blanks, code page 437 letters become
// UTF-8 in the formats that take it, and names that would meet are kept apart with a number.
TEST_F(Interop, NamesSurviveEveryReader) {
  // \x84 is a-umlaut in code page 437
  d.Write("N.RAW", "Baum links\n0 0 0 1 0 0 0 1 0 Rinde hell\nBaum rechts\n2 0 0 3 0 0 2 1 0 Rinde_hell\n"
                   "B\x84ume\n4 0 0 5 0 0 4 1 0\nBaum_links\n6 0 0 7 0 0 6 1 0\n");
  for (const char* f : {"obj", "glb", "gltf"}) {
    ASSERT_EQ(RunZoxconv({"-q", "-f", f, "N.RAW"}, d.path).exitCode, 0) << f;
    RunResult a = RunProgram("assimp", {"info", std::string("N.") + f}, d.path);
    ASSERT_EQ(a.exitCode, 0) << a.err;
    for (const char* n : {"Baum_links (", "Baum_rechts (", "B\xc3\xa4ume (", "Baum_links_2 ("})
      EXPECT_TRUE(Has(a.out, n)) << f << " " << n << a.out;
  }
  const std::string mtl = d.Read("N.mtl");
  EXPECT_TRUE(Has(mtl, "newmtl Rinde_hell\n") && Has(mtl, "newmtl Rinde_hell_2\n")) << mtl;
  ASSERT_EQ(RunZoxconv({"-q", "-f", "dxf", "N.RAW"}, d.path).exitCode, 0);
  d.Write("layers.py",
          "import ezdxf, sys\nprint(sorted(set(e.dxf.layer for e in ezdxf.readfile(sys.argv[1]).modelspace())))\n");
  RunResult r = RunProgram("/usr/bin/python3", {"layers.py", "N.dxf"}, d.path);
  EXPECT_EQ(r.out, "['BAUM_LINKS', 'BAUM_LINKS_2', 'BAUM_RECHTS', 'B_UME']\n") << r.err;
  ASSERT_EQ(RunZoxconv({"-q", "-f", "pov", "N.RAW"}, d.path).exitCode, 0);
  EXPECT_TRUE(Has(d.Read("N.pov"), "// object Baum_links_2\n"));
}

// A text, random bytes, name lines alone and an OBT of points only: no triangle, so every format
// fails with one line and writes nothing, pictures included.
TEST_F(Interop, NoTrianglesNoOutputInAnyFormat) {
  std::string random(3000, '\0');
  uint32_t seed = 7;
  for (char& c : random) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  const std::vector<std::pair<std::string, std::string>> inputs = {
      {"LIST.RAW", "Milch\r\nBrot\r\n"}, {"BYTES.RAW", random}, {"EMPTY.RAW", ""},
      {"POINTS.OBT", "HM_OBT\n1.000000\n3\n0 0 0\n1 0 0\n0 1 0\n0\n"}};
  for (const auto& [name, bytes] : inputs) d.Write("in/" + name, bytes);
  for (const char* f : {"obj", "stl", "ply", "glb", "gltf", "dxf", "pov", "obt", "raw", "png"}) {
    SCOPED_TRACE(f);
    RunResult r = RunZoxconv({"-f", f, "-o", "out", "in"}, d.path);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const auto& [name, bytes] : inputs) {
      // an input in the target's format already is skipped, before it is read
      if ((std::string(f) == "obt" && name == "POINTS.OBT") || (std::string(f) == "raw" && name != "POINTS.OBT")) continue;
      EXPECT_TRUE(Has(r.err, "zoxconv: in/" + name + ": no triangles\n")) << r.err;
    }
    EXPECT_TRUE(ListDir(d.path + "/out").empty());
  }
  // as a thumbnailer runs it: a non-zero end and the file it handed over left as it was
  const std::string given = d.Write("thumb.png", "");
  RunResult r = RunZoxconv({"--quiet", "--force", "-f", "png", "-s", "128", "-o", given, "in/LIST.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(d.Read("thumb.png"), "");
}

// In a sheet the input without triangles fails as in every other format, and its cell is the
// cell of a file that cannot be read; the sheet of the others is still written.
TEST_F(Interop, NoTrianglesInASheetIsAFaultyCell) {
  d.Write("in/LIST.RAW", "Milch\r\nBrot\r\n");
  d.Write("in/BAD1.OBT", "HM_OBT\n1.000000\nzz\n");
  RunResult r = RunZoxconv({"-f", "sheet", "-s", "128", "--columns=3", "-o", "s.png", "in/LIST.RAW", "in/BAD1.OBT",
                            SourceDir() + "/samples/HOUSE.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: in/LIST.RAW: no triangles\n")) << r.err;
  const Snapshot s = ReadSnapshot(d.path + "/s.png");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.w, 3 * 128);
  // below the name lines (both names are eight letters wide) the two cells are the same
  size_t lit = 0;
  for (int y = 20; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      EXPECT_EQ(s.at(x, y), s.at(128 + x, y)) << x << "," << y;
      lit += s.at(256 + x, y) != s.at(x, y);
    }
  EXPECT_GT(lit, 200u);   // the house is drawn in its cell
}

// A file the caller made empty and holds open receives the picture itself: the caller reads it
// through its own handle. A file with something in it is replaced as every output is.
TEST_F(Interop, AnEmptyOutputIsFilledInPlace) {
  const std::string given = d.Write("given.png", "");
  const int fd = open(given.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat before {};
  ASSERT_EQ(stat(given.c_str(), &before), 0);
  RunResult r = RunZoxconv({"-q", "--force", "-f", "png", "-s", "64", "-o", given, SourceDir() + "/samples/HOUSE.OBT"},
                           d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  char head[8] = {};
  EXPECT_EQ(pread(fd, head, 8, 0), 8);
  close(fd);
  EXPECT_EQ(std::string(head, 8), "\x89PNG\r\n\x1a\n");
  struct stat after {};
  ASSERT_EQ(stat(given.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(ReadSnapshot(given).ok);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"given.png"}));   // nothing left beside it
  // without --force an empty file is an existing output like any other
  EXPECT_EQ(RunZoxconv({"-q", "-f", "png", "-o", d.Write("other.png", ""), SourceDir() + "/samples/HOUSE.OBT"},
                       d.path)
                .exitCode,
            1);
  EXPECT_EQ(d.Read("other.png"), "");
}
