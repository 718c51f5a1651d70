// Marking every row with "+" in a full list, end to end: every visible cell's name in the mark
// colour, the top-right cell (key 9) included, and the same after the rename that redraws the list.
// Leans on the real binary, its snapshots and the cell reader of the browser tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"

namespace {

std::string Enters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "ENTER ";
  return s;
}

TEST(MarkAll, EveryVisibleCellTheTopRightOneIncluded) {
  struct Case {
    int rows;            // objects A, B, ... in the directory
    std::string keys;
    const char* cells;   // cells 0..8, as Cells() reads them
    const char* renamed; // a file the keys renamed to, or null
  };
  // Renaming asks for every marked row in row order; row 9 (I.OBT, the top-right cell) becomes Z.
  const std::string renameNinth = "F6 J " + Enters(8) + "BACK Z ENTER ";
  const std::vector<Case> cases = {
      {9, "TAB +", "mmmmmmmmm", nullptr},
      {10, "TAB +", "mmmmmmmmm", nullptr},
      {10, "TAB + - +", "mmmmmmmmm", nullptr},
      {12, "TAB +", "mmmmmmmmm", nullptr},   // ten rows: the last ones are not shown
      {10, "TAB + SHIFT+PGUP", "mmmmmmm..", nullptr},
      {10, "B TAB +", "mmmmmmmmm", nullptr},   // rows 2..10, the last one top right
      // After the rename every mark is gone, the top-right name too; "+" marks all of them again.
      {9, "TAB + " + renameNinth, "ooooooooo", "Z.OBT"},
      {10, "TAB + " + renameNinth + Enters(1), "ooooooooo", "Z.OBT"},
      {10, "TAB + " + renameNinth + Enters(1) + "+", "mmmmmmmmm", "Z.OBT"},
      {10, "TAB 9 F6 J BACK Z ENTER", "ooooooooo", "Z.OBT"},
      {10, "TAB 9 F6 J BACK Z ENTER +", "mmmmmmmmm", "Z.OBT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (int i = 0; i < c.rows; ++i) dir.Write(std::string(1, char('A' + i)) + ".OBT", FlatObt());
    const std::string shot = dir.path + "/s.png";
    const std::string keys = c.keys + " snap:" + shot + " ESC";
    RunResult r = RunZox({"*.OBT"}, dir.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << c.keys << r.err;
    EXPECT_EQ(Beeps(r), 0) << c.keys;
    Snapshot s = ReadSnapshot(shot);
    ASSERT_TRUE(s.ok) << c.keys;
    EXPECT_EQ(Cells(s), c.cells) << c.rows << " rows: " << c.keys;
    if (c.renamed) {
      EXPECT_TRUE(dir.Exists(c.renamed)) << c.keys;
      EXPECT_FALSE(dir.Exists("I.OBT")) << c.keys;
    }
  }
}

}  // namespace
