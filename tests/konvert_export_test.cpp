// The conversion menu's F3 (POV) and F5 (DXF) through the real binary: OBT and RAW objects
// alike, the same question and overwrite prompt as F1 and F2, the bytes zoxconv writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/runprog.h"
#include "tests/support/zoxrun.h"

namespace {

const std::string kObt = Dos("HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n");
const std::string kRaw = Dos("Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\n");

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

RunResult RunIn(const TempDir& d, const std::string& keys) {
  RunResult r = RunZox({"*"}, d.path, keys.c_str());
  EXPECT_EQ(r.exitCode, 0) << keys << "\n" << r.out << r.err;
  return r;
}

// What zoxconv writes for the same object, made in a directory of its own.
std::string Zoxconv(const std::string& name, const std::string& bytes, const char* format) {
  TempDir z;
  z.Write(name, bytes);
  const std::string out = std::string("out.") + format;
  RunResult r = RunZoxconv({"-q", name, "-o", out}, z.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return z.Read(out);
}

int Count(const std::string& s, char c) { return int(std::count(s.begin(), s.end(), c)); }

}  // namespace

TEST(KonvertExport, F3AndF5WriteEveryMarkedObjectAsZoxconvDoes) {
  struct Case {
    const char* key;
    const char* ext;
    const char* format;
  } cases[] = {{"F3", ".POV", "pov"}, {"F5", ".DXF", "dxf"}};
  for (const Case& c : cases) {
    TempDir d;
    d.Write("HAUS.OBT", kObt);
    d.Write("WIESE.RAW", kRaw);
    d.Write("ZAUN.RAW", kRaw);
    RunIn(d, std::string("TAB 1 2 F4 ") + c.key + " J ESC");
    const std::string haus = std::string("HAUS") + c.ext, wiese = std::string("WIESE") + c.ext;
    std::vector<std::string> want = {"HAUS.OBT", haus, wiese, "WIESE.RAW", "ZAUN.RAW"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(d.List(), want) << c.key;   // ZAUN was not marked
    EXPECT_EQ(d.Read(haus), Zoxconv("HAUS.OBT", kObt, c.format)) << c.key;
    EXPECT_EQ(d.Read(wiese), Zoxconv("WIESE.RAW", kRaw, c.format)) << c.key;
  }
}

TEST(KonvertExport, AnswerNChangesNothingAndAnExistingFileIsAskedFor) {
  TempDir d;
  d.Write("HAUS.OBT", kObt);
  d.Write("X.RAW", kRaw);
  RunIn(d, "TAB 1 F4 F5 N ESC");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"HAUS.OBT", "X.RAW"}));

  d.Write("HAUS.DXF", "old");
  // The prompt offers HAUS: typing NEU writes NEU.DXF and leaves HAUS.DXF.
  RunIn(d, "TAB 1 F4 F5 J CTRL-X N E U ENTER ESC");
  EXPECT_EQ(d.Read("HAUS.DXF"), "old");
  EXPECT_EQ(d.Read("NEU.DXF"), Zoxconv("HAUS.OBT", kObt, "dxf"));
  // Enter on the offered name replaces it.
  RunIn(d, "TAB 1 F4 F5 J ENTER ESC");
  EXPECT_EQ(d.Read("HAUS.DXF"), Zoxconv("HAUS.OBT", kObt, "dxf"));
}

// As F1 and F2 do: a file whose name differs only in case is the one asked about, and Enter
// replaces it rather than writing a second one beside it.
TEST(KonvertExport, ATargetInAnotherCaseIsTheOneReplaced) {
  TempDir d;
  d.Write("HAUS.OBT", kObt);
  d.Write("X.RAW", kRaw);   // a second object: zox opens the browser
  d.Write("haus.dxf", "old");
  const RunResult r = RunIn(d, "TAB 1 F4 F5 J ENTER ESC");
  EXPECT_EQ(Count(r.out, '\a'), 1) << r.out;   // the question beeps once
  EXPECT_EQ(d.List(), (std::vector<std::string>{"HAUS.OBT", "X.RAW", "haus.dxf"}));
  EXPECT_EQ(d.Read("haus.dxf"), Zoxconv("HAUS.OBT", kObt, "dxf"));
}

// zoxconv -f obt / -f raw against the menu's F1 / F2 on the bundled samples, byte for byte. A
// second object of the target format (passed over by the menu) makes zox open the browser.
TEST(KonvertExport, ZoxconvObtAndRawAreTheMenusBytes) {
  struct Case {
    const char* sample;
    const char* keys;
    const char* format;
    const char* written;
  } cases[] = {{"TORUS.RAW", "TAB 1 F4 F1 J ESC", "obt", "TORUS.OBT"},
               {"SCENE.RAW", "TAB 1 F4 F1 J ESC", "obt", "SCENE.OBT"},
               {"HOUSE.OBT", "TAB 1 F4 F2 J ESC", "raw", "HOUSE.RAW"}};
  for (const Case& c : cases) {
    const std::string bytes = ReadWhole(SourceDir() + "/samples/" + c.sample);
    ASSERT_FALSE(bytes.empty()) << c.sample;
    TempDir menu, conv;
    menu.Write(c.sample, bytes);
    menu.Write(std::string(c.format) == "obt" ? "ZZZ.OBT" : "ZZZ.RAW", std::string(c.format) == "obt" ? kObt : kRaw);
    conv.Write(c.sample, bytes);
    RunIn(menu, c.keys);
    RunResult r = RunZoxconv({"-q", "-f", c.format, c.sample}, conv.path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(menu.Exists(c.written)) << c.sample;
    EXPECT_EQ(conv.Read(c.written), menu.Read(c.written)) << c.sample;
  }
}
