// zoxconv through the real binary at the edges of its command line, its input expansion and its
// output names: the largest picture size, values joined to their option, -o as a directory with
// several inputs, clashes of names, pattern extensions, entries that are no files, inputs that are
// already in the target format, a file-size limit (and the .mtl of an .obj it stops), and the
// background of pictures in colour.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";
const std::string OneRaw = "0 0 0 1 0 0 0 1 0\n";
const std::string ThreeRaw = "0 0 0 1 0 0 0 1 0\n0 0 1 1 0 1 0 1 1\n5 5 5 6 5 5 5 6 5\n";

using Names = std::vector<std::string>;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

uint32_t Be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

// A binary STL says its triangle count at byte 80.
uint32_t StlTriangles(const std::string& stl) {
  return stl.size() < 84 ? 0 : uint32_t(uint8_t(stl[80])) | uint32_t(uint8_t(stl[81])) << 8 |
                                   uint32_t(uint8_t(stl[82])) << 16 | uint32_t(uint8_t(stl[83])) << 24;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

TEST(ZoxconvEdges, SizesAtTheLimitAndJoinedToTheirOption) {
  struct Case {
    std::vector<std::string> size;
    uint32_t side;
  } cases[] = {
      {{"-s", "4096"}, 4096}, {{"--size=4096"}, 4096}, {{"-s64"}, 64}, {{"-s", "16"}, 16}, {{"-qs64"}, 64},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    std::vector<std::string> args = {"-f", "png"};
    args.insert(args.end(), c.size.begin(), c.size.end());
    args.push_back("A.OBT");
    RunResult r = RunZoxconv(args, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.size[0] << r.err;
    const std::string png = d.Read("A.png");
    ASSERT_GE(png.size(), 24u) << c.size[0];
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(Be32(png, 16), c.side) << c.size[0];
    EXPECT_EQ(Be32(png, 20), c.side) << c.size[0];
  }
}

TEST(ZoxconvEdges, OutputWithAFormatsExtensionIsADirectoryForSeveralInputs) {
  struct Case {
    std::vector<std::string> args;
    const char* dir;
    Names files;
  } cases[] = {
      {{"-o", "NAME.glb", "A.OBT", "B.RAW"}, "NAME.glb", {"A.mtl", "A.obj", "B.mtl", "B.obj"}},
      {{"-f", "stl", "-o", "out.ply", "A.OBT", "B.RAW"}, "out.ply", {"A.stl", "B.stl"}},
      {{"-oNAME.stl", "in"}, "NAME.stl", {"A.mtl", "A.obj", "B.mtl", "B.obj"}},   // a directory input
      {{"-o", "P.obj", "in/*"}, "P.obj", {"A.mtl", "A.obj", "B.mtl", "B.obj"}},   // a pattern
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    d.Write("B.RAW", OneRaw);
    d.Write("in/A.OBT", SmallObt);
    d.Write("in/B.RAW", OneRaw);
    RunResult r = RunZoxconv(c.args, d.path);
    EXPECT_EQ(r.exitCode, 0) << c.dir << r.err;
    ASSERT_TRUE(std::filesystem::is_directory(d.path + "/" + c.dir)) << c.dir;
    EXPECT_EQ(d.List(c.dir), c.files) << c.dir;
  }
}

TEST(ZoxconvEdges, ClashesInTheirCommonForm) {
  // The neighbours of one stem beside their inputs.
  TempDir d;
  d.Write("ROBOT.OBT", SmallObt);
  d.Write("ROBOT.RAW", ThreeRaw);
  RunResult r = RunZoxconv({"-f", "stl", "ROBOT.OBT", "ROBOT.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(d.List(), (Names{"ROBOT-OBT.stl", "ROBOT-RAW.stl", "ROBOT.OBT", "ROBOT.RAW"}));
  EXPECT_EQ(StlTriangles(d.Read("ROBOT-OBT.stl")), 2u);
  EXPECT_EQ(StlTriangles(d.Read("ROBOT-RAW.stl")), 3u);

  // Names that differ only in case, from two directories into one -o, in either order: two
  // outputs whose names differ without regard to case, the later one numbered, each its own input's.
  for (const bool lowerFirst : {true, false}) {
    TempDir e;
    e.Write("a/robot.raw", OneRaw);
    e.Write("b/ROBOT.RAW", ThreeRaw);
    const std::vector<std::string> in = lowerFirst ? std::vector<std::string>{"a/robot.raw", "b/ROBOT.RAW"}
                                                   : std::vector<std::string>{"b/ROBOT.RAW", "a/robot.raw"};
    r = RunZoxconv({"-f", "stl", "-o", "out", in[0], in[1]}, e.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Names out = e.List("out");
    ASSERT_EQ(out.size(), 2u) << lowerFirst;
    EXPECT_NE(Upper(out[0]), Upper(out[1])) << out[0] << " " << out[1];
    const int numbered = int(Has(out[0], "-2.stl")) + int(Has(out[1], "-2.stl"));
    EXPECT_EQ(numbered, 1) << out[0] << " " << out[1];
    // The first input keeps the plain name, the second has the number.
    const std::string later = Has(out[0], "-2.stl") ? out[0] : out[1];
    const std::string earlier = later == out[0] ? out[1] : out[0];
    EXPECT_EQ(StlTriangles(e.Read("out/" + earlier)), lowerFirst ? 1u : 3u) << earlier;
    EXPECT_EQ(StlTriangles(e.Read("out/" + later)), lowerFirst ? 3u : 1u) << later;
  }
}

TEST(ZoxconvEdges, APatternsExtensionChoosesTheType) {
  struct Case {
    const char* pattern;
    Names outputs;
  } cases[] = {
      {"ROB?.RAW", {"ROB1.stl"}},
      {"rob?.raw", {"ROB1.stl"}},
      {"ROB?.OBT", {"rob2.stl"}},
      {"ROB?", {"ROB1.stl", "rob2.stl"}},
      {"ROB*.RAW", {"ROB1.stl", "ROB22.stl"}},
      {"*.obt", {"rob2.stl"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("ROB1.RAW", OneRaw);
    d.Write("ROB22.RAW", OneRaw);
    d.Write("rob2.obt", SmallObt);
    RunResult r = RunZoxconv({"-f", "stl", "-o", "o", c.pattern}, d.path);
    EXPECT_EQ(r.exitCode, 0) << c.pattern << r.err;
    EXPECT_EQ(d.List("o"), c.outputs) << c.pattern;
  }
}

TEST(ZoxconvEdges, EntriesThatAreNoFilesArePassedOver) {
  // A directory and a FIFO with an object's name, in a directory input and under a pattern.
  for (const char* input : {"in", "in/*", "in/*.OBT"}) {
    TempDir d;
    d.Write("in/A.OBT", SmallObt);
    d.Write("in/SUB.OBT/inner", "x");
    ASSERT_EQ(mkfifo((d.path + "/in/PIPE.OBT").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((d.path + "/in/PIPE.RAW").c_str(), 0644), 0);
    RunResult r = RunZoxconv({"-f", "stl", "-o", "out", input}, d.path);
    EXPECT_EQ(r.exitCode, 0) << input << r.err;
    EXPECT_EQ(r.err, "zoxconv: 1 converted, 0 failed, 0 skipped\n") << input;
    EXPECT_EQ(d.List("out"), Names{"A.stl"}) << input;
  }
  // Searched below with -r, the directory of an object's name is a directory like any other.
  TempDir d;
  d.Write("in/SUB.OBT/B.OBT", SmallObt);
  RunResult r = RunZoxconv({"-r", "-f", "stl", "-o", "out", "in"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(d.List("out"), Names{"B.stl"});
}

// The input is the target: it is never read and written at once, with --force neither.
TEST(ZoxconvEdges, AnInputInTheTargetFormatIsSkippedAndKept) {
  struct Case {
    const char* format;
    const char* input;
    const std::string* bytes;
    std::vector<std::string> more;
  } cases[] = {
      {"raw", "A.RAW", &ThreeRaw, {}},
      {"raw", "A.RAW", &ThreeRaw, {"--force"}},
      {"raw", "a.raw", &ThreeRaw, {"--force"}},
      {"raw", "A.RAW", &ThreeRaw, {"--force", "-o", "."}},
      {"raw", "A.RAW", &ThreeRaw, {"--force", "-o", "A.RAW"}},
      {"obt", "A.OBT", &SmallObt, {}},
      {"obt", "A.OBT", &SmallObt, {"--force"}},
      {"obt", "A.OBT", &SmallObt, {"--force", "-o", "A.OBT"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write(c.input, *c.bytes);
    std::vector<std::string> args = {"-f", c.format};
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.push_back(c.input);
    const std::string what = std::string(c.format) + " " + c.input + " " + (c.more.empty() ? "" : c.more[0]) +
                             std::to_string(c.more.size());
    RunResult r = RunZoxconv(args, d.path);
    EXPECT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_TRUE(Has(r.err, "0 converted, 0 failed, 1 skipped")) << what << r.err;
    EXPECT_EQ(d.Read(c.input), *c.bytes) << what;
    EXPECT_EQ(d.List(), Names{c.input}) << what;
  }
}

// A write refused for its size: the file-size limit lets the small .mtl through and stops the
// .obj (and every larger output); the run says so, goes on, and leaves nothing half done.
TEST(ZoxconvEdges, AFileSizeLimitIsAFailedWriteAndTheMtlGoesWithItsObj) {
  if (!HaveProgram("prlimit")) GTEST_FAIL() << "prlimit (util-linux) is needed";
  std::string big = "Gross\n";
  for (int i = 0; i < 400; ++i) {
    const std::string x = std::to_string(i) + ".125";
    big += x + " 0 0 " + x + " 1 0 " + x + " 0 1 Haut\n";
  }
  struct Case {
    const char* format;
    Names written;   // of the small input
  } cases[] = {
      {"obj", {"SMALL.mtl", "SMALL.obj"}}, {"stl", {"SMALL.stl"}}, {"ply", {"SMALL.ply"}}, {"glb", {"SMALL.glb"}},
      {"dxf", {"SMALL.dxf"}}, {"pov", {"SMALL.pov"}}, {"obt", {"SMALL.OBT"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("in/BIG.RAW", big);
    d.Write("in/SMALL.RAW", "Klein\n0 0 0 1 0 0 0 1 0 Haut\n");
    // 8 KB: every output of SMALL fits, none of BIG does (its .mtl does).
    RunResult r = RunProgram({"prlimit", "--fsize=8192", ZoxconvBinary(), "-j", "1", "-f", c.format, "-o", "out",
                              "in/BIG.RAW", "in/SMALL.RAW"},
                             d.path);
    EXPECT_EQ(r.killedBy, 0) << c.format;
    EXPECT_EQ(r.exitCode, 1) << c.format << r.err;
    const std::string ext = std::string(".") + (std::string(c.format) == "obt" ? "OBT" : c.format);
    EXPECT_TRUE(Has(r.err, "zoxconv: out/BIG" + ext + ": File too large\n")) << c.format << r.err;
    EXPECT_TRUE(Has(r.err, "zoxconv: 1 converted, 1 failed, 0 skipped\n")) << c.format << r.err;
    EXPECT_EQ(d.List("out"), c.written) << c.format;
  }
}

// The background stays black unless inverted, with and without colour, in a picture and a sheet.
TEST(ZoxconvEdges, ColourKeepsTheBackgroundOfTheDisplayMode) {
  struct Case {
    std::vector<std::string> modes;
    int background;   // the red, green and blue of the corner pixel
  } cases[] = {
      {{}, 0}, {{"--colour"}, 0}, {{"--color"}, 0}, {{"--invert"}, 255}, {{"--colour", "--invert"}, 255},
  };
  for (const char* f : {"png", "sheet"}) {
    for (const Case& c : cases) {
      TempDir d;
      d.Write("A.OBT", SmallObt);
      std::vector<std::string> args = {"-f", f, "-s", "64"};
      args.insert(args.end(), c.modes.begin(), c.modes.end());
      args.push_back("A.OBT");
      RunResult r = RunZoxconv(args, d.path);
      const std::string what = std::string(f) + " " + std::to_string(c.modes.size()) +
                               (c.modes.empty() ? "" : " " + c.modes[0]);
      ASSERT_EQ(r.exitCode, 0) << what << r.err;
      const Snapshot s = ReadSnapshot(d.path + (std::string(f) == "png" ? "/A.png" : "/sheet.png"));
      ASSERT_TRUE(s.ok) << what;
      // The background is what most pixels show (the sheet frames its cells).
      std::vector<long> n(256);
      for (uint8_t px : s.pix) ++n[px];
      const size_t bg = size_t(std::max_element(n.begin(), n.end()) - n.begin());
      EXPECT_EQ(int(s.pal[3 * bg]), c.background) << what;
      EXPECT_EQ(int(s.pal[3 * bg + 1]), c.background) << what;
      EXPECT_EQ(int(s.pal[3 * bg + 2]), c.background) << what;
      // Something is drawn in a colour other than the background.
      long other = 0;
      for (uint8_t px : s.pix) other += s.pal[3 * px] != c.background;
      EXPECT_GT(other, 0) << what;
    }
  }
}
