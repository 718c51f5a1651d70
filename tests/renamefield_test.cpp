// An emptied rename field, end to end: Ctrl-X then Enter asks for the same object's name again,
// with its old stem in the field; it neither skips the object nor goes on to the next marked one.
// Leans on the real binary, its snapshots and the browser tests' fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"

namespace {

using Names = std::vector<std::string>;

TEST(RenameField, EmptiedFieldAsksAgainForTheSameObject) {
  struct Case {
    const char* marks;   // keys marking rows of A.OBT, B.OBT, C.OBT
    const char* edit;    // keys after the question is answered with J
    Names files;         // the directory afterwards
  };
  const std::vector<Case> cases = {
      {"1", "CTRL-X ENTER CTRL-X N E U ENTER", {"B.OBT", "C.OBT", "NEU.OBT"}},
      {"1", "CTRL-X ENTER BACK X ENTER", {"B.OBT", "C.OBT", "X.OBT"}},   // the field holds A again
      {"1", "CTRL-X ENTER CTRL-X ENTER CTRL-X ENTER Q ENTER", {"AQ.OBT", "B.OBT", "C.OBT"}},
      {"1 2", "CTRL-X ENTER BACK X ENTER BACK Y ENTER", {"C.OBT", "X.OBT", "Y.OBT"}},
      {"1 3", "ENTER CTRL-X ENTER BACK Z ENTER", {"A.OBT", "B.OBT", "Z.OBT"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* n : {"A.OBT", "B.OBT", "C.OBT"}) dir.Write(n, FlatObt(std::string(1, n[0])));
    const std::string keys = std::string("TAB ") + c.marks + " F6 J " + c.edit + " ESC";
    RunResult r = RunZox({"*"}, dir.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << keys << r.err;
    EXPECT_EQ(Beeps(r), 0) << keys;
    EXPECT_EQ(dir.List(), c.files) << keys;
  }
}

TEST(RenameField, TheQuestionIsShownAgainAsAtFirst) {
  TempDir dir;
  for (const char* n : {"A.OBT", "ROBOT.OBT"}) dir.Write(n, FlatObt());
  const std::string d = dir.path + "/";
  const std::string keys = "TAB 2 F6 J snap:" + d + "first.png CTRL-X snap:" + d + "empty.png ENTER snap:" + d +
                           "again.png ENTER ESC";
  RunResult r = RunZox({"*"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot first = ReadSnapshot(d + "first.png"), empty = ReadSnapshot(d + "empty.png"),
           again = ReadSnapshot(d + "again.png");
  ASSERT_TRUE(first.ok && empty.ok && again.ok);
  // The field was emptied, and then ROBOT.OBT's question came back with ROBOT in the field.
  EXPECT_NE(WindowRows(empty.pix), WindowRows(first.pix));
  EXPECT_EQ(WindowRows(again.pix), WindowRows(first.pix));
  EXPECT_EQ(again.pix, first.pix);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "ROBOT.OBT", "again.png", "empty.png", "first.png"}));
}

}  // namespace
