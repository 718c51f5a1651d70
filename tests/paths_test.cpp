// The one path split, both rules side by side on one table of paths: a backslash is a letter of a
// name in both, a leading dot is an extension to the DOS rule and a stem to the host rule.
#include <gtest/gtest.h>

#include "platform/paths.h"

TEST(Paths, HostAndDosRulesOnOneTable) {
  struct C {
    const char* in;
    const char* dir;
    const char* dosName;   // FSplit
    const char* dosExt;
    const char* stem;      // PathStem / PathExt
    const char* ext;
  } cases[] = {
      {"ROBOT.OBT", "", "ROBOT", ".OBT", "ROBOT", ".OBT"},
      {"ROBOT", "", "ROBOT", "", "ROBOT", ""},
      {"/tmp/obj/robot.raw", "/tmp/obj/", "robot", ".raw", "robot", ".raw"},
      {"C:\\OBJ\\*.OBT", "", "C:\\OBJ\\*", ".OBT", "C:\\OBJ\\*", ".OBT"},
      {"a/b\\c.d", "a/", "b\\c", ".d", "b\\c", ".d"},
      {"a\\b.OBT", "", "a\\b", ".OBT", "a\\b", ".OBT"},
      {"x.y.z.OBT", "", "x.y.z", ".OBT", "x.y.z", ".OBT"},
      {"dir.v2/file", "dir.v2/", "file", "", "file", ""},
      {"my objects/ein langer Name.OBT", "my objects/", "ein langer Name", ".OBT", "ein langer Name", ".OBT"},
      {"VERYLONGNAME123.OBTX", "", "VERYLONGNAME123", ".OBTX", "VERYLONGNAME123", ".OBTX"},
      {"sub/", "sub/", "", "", "", ""},
      {".hidden", "", "", ".hidden", ".hidden", ""},
      {"out/.obt", "out/", "", ".obt", ".obt", ""},
      {"/x.glb", "/", "x", ".glb", "x", ".glb"},
      {"a//b.c", "a//", "b", ".c", "b", ".c"},
      {"", "", "", "", "", ""},
  };
  for (const C& c : cases) {
    std::string d = "?", n = "?", e = "?";
    FSplit(c.in, d, n, e);
    EXPECT_EQ(d, c.dir) << c.in;
    EXPECT_EQ(n, c.dosName) << c.in;
    EXPECT_EQ(e, c.dosExt) << c.in;
    EXPECT_EQ(DosExt(c.in), c.dosExt) << c.in;
    EXPECT_EQ(PathDir(c.in), c.dir) << c.in;
    EXPECT_EQ(PathBase(c.in), std::string(c.dosName) + c.dosExt) << c.in;
    EXPECT_EQ(PathStem(c.in), c.stem) << c.in;
    EXPECT_EQ(PathExt(c.in), c.ext) << c.in;
  }
}

// zox's parameter 1 alone takes a backslash for a separator, and gives its directory in host form.
TEST(Paths, ParameterOneSplitsAtABackslashToo) {
  struct C { const char* in; const char* dir; const char* name; const char* ext; } cases[] = {
      {"obj\\HOUSE.OBT", "obj/", "HOUSE", ".OBT"},
      {"C:\\OBJ\\*.OBT", "C:/OBJ/", "*", ".OBT"},
      {"a/b\\c.d", "a/b/", "c", ".d"},
      {"a\\b/c.d", "a/b/", "c", ".d"},
      {"x.v2\\ROBOT", "x.v2/", "ROBOT", ""},
      {"/tmp/obj/*.raw", "/tmp/obj/", "*", ".raw"},
      {"*", "", "*", ""},
  };
  for (const C& c : cases) {
    std::string d = "?", n = "?", e = "?";
    SplitParameter(c.in, d, n, e);
    EXPECT_EQ(d, c.dir) << c.in;
    EXPECT_EQ(n, c.name) << c.in;
    EXPECT_EQ(e, c.ext) << c.in;
  }
}

TEST(Paths, SplitAtLastDotLeavesTheDotOut) {
  struct C { const char* in; const char* stem; const char* ext; } cases[] = {
      {"A.OBT", "A", "OBT"}, {"A.B.OBT", "A.B", "OBT"}, {"NOEXT", "NOEXT", ""},
      {"*.", "*", ""},       {".OBT", "", "OBT"},       {"a\\b.OBT", "a\\b", "OBT"},
  };
  for (const C& c : cases) {
    std::string s = "?", e = "?";
    SplitAtLastDot(c.in, s, e);
    EXPECT_EQ(s, c.stem) << c.in;
    EXPECT_EQ(e, c.ext) << c.in;
  }
}
