// The conversion menu's F3 (POV) and F5 (DXF) through the real binary: OBT and RAW objects
// alike, the same question and overwrite prompt as F1 and F2, the bytes zoxconv writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/runprog.h"
#include "tests/support/zoxrun.h"

namespace {

const std::string kObt = Dos("HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n");
const std::string kRaw = Dos("Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\n");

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
