// A backslash is a letter of a file's name on Linux: both programs list, open, convert and write
// a file named "a\b.OBT" under its own name, through the real binaries. Each run is compared with
// the same run on the same bytes under a plain name ("ab.OBT"), which shows what it should do.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/runprog.h"
#include "tests/support/zoxrun.h"

namespace {

std::string Sample(const char* name) {
  std::ifstream in(SourceDir() + "/samples/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The rows of the snapshots a and b that differ, as [first, last]; {-1, -1} when none.
std::pair<int, int> DifferingRows(const Snapshot& a, const Snapshot& b) {
  std::pair<int, int> rows{-1, -1};
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (a.at(x, y) != b.at(x, y)) {
        if (rows.first < 0) rows.first = y;
        rows.second = y;
      }
  return rows;
}

}  // namespace

// The browser lists a\b.OBT as an object (not "* Fehler *", not left out) and key 2 opens it.
TEST(Backslash, ZoxListsAndOpensTheFile) {
  const std::string house = Sample("HOUSE.OBT"), cubes = Sample("CUBES.OBT");
  Snapshot list[2], view[2];
  const char* names[2] = {"a\\b.OBT", "ab.OBT"};
  for (int k = 0; k < 2; ++k) {
    TempDir d;
    d.Write(names[k], house);
    d.Write("Z.OBT", cubes);   // sorts first: row 1; the house is row 2
    const std::string keys = "snap:" + d.path + "/list.png 2 snap:" + d.path + "/view.png ESC";
    RunResult r = RunZox({"*"}, d.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << names[k] << r.err;
    EXPECT_EQ(r.err, "") << names[k];
    list[k] = ReadSnapshot(d.path + "/list.png");
    view[k] = ReadSnapshot(d.path + "/view.png");
    ASSERT_TRUE(list[k].ok && view[k].ok) << names[k];
    // Nothing was written beside the objects.
    EXPECT_EQ(d.List(), (std::vector<std::string>{"Z.OBT", names[k], "list.png", "view.png"})) << names[k];
  }
  // The list differs only in the label of cell 2 (its name), the view only in its status line.
  const auto l = DifferingRows(list[0], list[1]);
  ASSERT_GE(l.first, 0) << "the two names look alike";
  EXPECT_GE(l.first, 280);
  EXPECT_LE(l.second, 305);
  for (int x = 0; x < 213; ++x)
    for (int y = 280; y <= 305; ++y) ASSERT_EQ(list[0].at(x, y), list[1].at(x, y)) << "cell 1 at " << x << "," << y;
  const auto v = DifferingRows(view[0], view[1]);
  ASSERT_GE(v.first, 0);
  EXPECT_LE(v.second, 16) << "the object itself is drawn differently";
}

// zox's parameter 1 is written as its DOS callers wrote it: there a backslash separates, so
// "sub\*" lists the folder sub as "sub/*" does, and "sub\HOUSE.OBT" opens the house.
TEST(Backslash, ParameterOneSeparatesAtABackslash) {
  TempDir d;
  d.Write("sub/HOUSE.OBT", Sample("HOUSE.OBT"));
  d.Write("sub/Z.OBT", Sample("CUBES.OBT"));
  d.Write("sub\\HOUSE.OBT", Sample("CUBES.OBT"));   // the same letters as one name: not this one
  // Runs 0 and 1 snap the list (A) and row 1, the house, opened (B); runs 2 and 3 open the one file (B).
  const char* params[4] = {"sub/*", "sub\\*", "sub/HOUSE.OBT", "sub\\HOUSE.OBT"};
  Snapshot shots[4][2];
  for (int k = 0; k < 4; ++k) {
    const std::string a = d.path + "/" + std::to_string(k) + "A.png", b = d.path + "/" + std::to_string(k) + "B.png";
    const std::string keys = (k < 2 ? "snap:" + a + " 1 " : std::string()) + "snap:" + b + " ESC";
    RunResult r = RunZox({params[k]}, d.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << params[k] << r.err;
    shots[k][1] = ReadSnapshot(b);
    ASSERT_TRUE(shots[k][1].ok) << params[k];
    if (k < 2) {
      shots[k][0] = ReadSnapshot(a);
      ASSERT_TRUE(shots[k][0].ok) << params[k];
    }
  }
  EXPECT_EQ(DifferingRows(shots[0][0], shots[1][0]).first, -1) << "the lists differ";
  EXPECT_EQ(DifferingRows(shots[0][1], shots[1][1]).first, -1) << "row 1 of the lists differs";
  EXPECT_EQ(DifferingRows(shots[2][1], shots[3][1]).first, -1) << "the house named with a backslash differs";
  // The folder's own house is what both show, not the file whose name holds the backslash (the
  // status line differs: one is row 1 of two, the other the only one).
  EXPECT_LE(DifferingRows(shots[0][1], shots[2][1]).second, 16);
}

// zoxconv converts it, named by a directory, a file or a pattern, to outputs named "a\b.*" whose
// bytes are those of the plain name's (a name inside a format follows the stem).
TEST(Backslash, ZoxconvConvertsTheFile) {
  const std::string house = Sample("HOUSE.OBT");
  struct Case {
    std::vector<std::string> args;   // the input follows as a directory, a file or a pattern
    std::vector<std::string> outputs;   // beside "a\b.OBT", "a\b" standing for the stem
  } cases[] = {
      {{"-f", "stl"}, {"#.stl"}},
      {{"-f", "raw"}, {"#.RAW"}},
      {{"-f", "obj"}, {"#.mtl", "#.obj"}},
      {{"-f", "png", "-s", "64"}, {"#.png"}},
  };
  for (const Case& c : cases) {
    for (const char* form : {"dir", "file", "pattern"}) {
      std::string got[2];
      for (int k = 0; k < 2; ++k) {
        const std::string stem = k == 0 ? "a\\b" : "ab";
        TempDir d;
        d.Write("in/" + stem + ".OBT", house);
        std::vector<std::string> args = c.args;
        args.push_back(std::string(form) == "dir" ? "in" : std::string(form) == "file" ? "in/" + stem + ".OBT"
                                                                                     : "in/" + stem.substr(0, 1) + "*");
        RunResult r = RunZoxconv(args, d.path);
        ASSERT_EQ(r.exitCode, 0) << stem << " " << form << " " << args[1] << "\n" << r.err;
        EXPECT_FALSE(Has(r.err, "cannot be opened")) << r.err;
        std::vector<std::string> want = {stem + ".OBT"};
        for (std::string o : c.outputs) want.push_back(o.replace(0, 1, stem));
        std::sort(want.begin(), want.end());
        ASSERT_EQ(d.List("in"), want) << form;
        for (std::string o : c.outputs) {
          std::string bytes = d.Read("in/" + o.replace(0, 1, stem));
          // obj and mtl name their stem: "a\b" stands where "ab" stands.
          for (size_t at; (at = bytes.find("a\\b")) != std::string::npos;) bytes.replace(at, 3, "ab");
          got[k] += bytes;
        }
      }
      EXPECT_EQ(got[0], got[1]) << c.args[1] << " " << form;
    }
  }
}
