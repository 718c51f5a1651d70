// The browser over a whole directory, end to end: forty objects through the real binary, headless.
// Which row each cell shows is read from its name line, compared with the name drawn here; the
// keys that move, search, view, mark, convert, rename and delete reach every row, and the console
// names the matches left out beyond the table's capacity.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"

namespace {

// Rows A0, A1, B0, B1, ... T0, T1: row r (1..40) is the name Name(r).
std::string Name(int r) { return std::string(1, char('A' + (r - 1) / 2)) + char('0' + (r - 1) % 2) + ".OBT"; }

// A name line as the list draws it, lit pixels only, in a box of the cell's width from (0, 0).
struct Mask {
  int w = 0, h = 0;
  std::vector<bool> lit;
};

Mask MaskOf(const std::string& text) {
  ScreenInProcess();
  ClearDevice();
  SetColor(15);
  OutTextXY(0, 0, text);
  Mask m;
  m.w = 211;
  m.h = TextHeight("X") + 4;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) m.lit.push_back(gScreen.pix[size_t(y) * 640 + x] != 0);
  return m;
}

// What cell c of the snapshot shows: the row whose name line it holds (0 for none), and whether
// it is drawn in the mark colour. The left column starts one pixel in, clear of the frame.
struct Shown {
  int row = 0;
  bool marked = false;
};

Shown CellShows(const Snapshot& s, int c, const std::vector<Mask>& masks) {
  const int left = (c % 3) * 213, top = (2 - c / 3) * 143 + 3;
  for (size_t r = 1; r < masks.size(); ++r) {
    const Mask& m = masks[r];
    bool same = true, red = false;
    for (int y = 0; y < m.h && same; ++y)
      for (int x = 1; x < m.w && same; ++x) {
        const uint8_t p = s.at(left + x, top + y);
        same = (p != 0) == m.lit[size_t(y) * m.w + x];
        red = red || p == 4;
      }
    if (same) return {int(r), red};
  }
  return {};
}

struct FortyRows : ::testing::Test {
  TempDir dir;
  std::vector<Mask> masks;   // [r] for row r
  void SetUp() override {
    masks.resize(1);
    for (int r = 1; r <= 40; ++r) {
      dir.Write(Name(r), FlatObt());
      masks.push_back(MaskOf(" " + Name(r) + "  V. 1.0"));
    }
  }
  // The rows of cells 0..8 ("." for an empty cell, "*" before a marked row).
  std::string Cells9(const Snapshot& s) const {
    std::string out;
    for (int c = 0; c < 9; ++c) {
      Shown w = CellShows(s, c, masks);
      out += (c ? " " : "") + (w.row ? (w.marked ? "*" : "") + std::to_string(w.row) : std::string("."));
    }
    return out;
  }
  // The cells when row `first` is in cell 0 and the rows from..to are marked.
  static std::string From(int first, int markFrom = 0, int markTo = -1) {
    std::string out;
    for (int c = 0; c < 9; ++c) {
      int r = first + c;
      out += (c ? " " : "") + (r <= 40 ? (r >= markFrom && r <= markTo ? "*" : "") + std::to_string(r) : std::string("."));
    }
    return out;
  }
  // Runs the keys in steps, a snapshot after each, then ESC unless `end` says otherwise.
  std::vector<Snapshot> Steps(const std::vector<std::string>& steps, RunResult* res, const std::string& end = "ESC") {
    std::string script;
    for (size_t i = 0; i < steps.size(); ++i) script += steps[i] + " snap:" + dir.path + "/" + std::to_string(i) + ".png ";
    script += end;
    *res = RunZox({"*"}, dir.path, script.c_str());
    std::vector<Snapshot> shots;
    for (size_t i = 0; i < steps.size(); ++i) {
      shots.push_back(ReadSnapshot(dir.path + "/" + std::to_string(i) + ".png"));
      unlink((dir.path + "/" + std::to_string(i) + ".png").c_str());
    }
    return shots;
  }
};

TEST(FortyRowNames, SortAsNumbered) {
  // The row numbers the tests count with: the name order is the row order.
  for (int r = 1; r < 40; ++r) EXPECT_LT(Name(r), Name(r + 1));
  EXPECT_EQ(Name(25), "M0.OBT");
  EXPECT_EQ(Name(40), "T1.OBT");
}

TEST_F(FortyRows, EndPageKeysAndQuickSearchOverTheWholeList) {
  struct Step {
    const char* keys;
    int first;   // the row in cell 0 afterwards
  };
  const std::vector<Step> steps = {
      {"", 1},
      {"END", 40},            // the last row alone in cell 0
      {"PGDN", 31},
      {"PGDN", 22},
      {"SHIFT+PGDN", 19},
      {"PGUP", 28},
      {"PGUP", 37},
      {"PGUP", 40},           // 46 is cut to the last row
      {"RSHIFT+PGUP", 40},
      {"HOME", 1},
      {"PGDN", 1},
      {"m", 25},              // quick search, folded, reaches row 25
      {"T", 39},
      {"Z", 39},              // no name begins with Z: a beep, no move
      {"B", 3},
  };
  std::vector<std::string> keys;
  for (const Step& s : steps) keys.push_back(s.keys);
  RunResult r;
  std::vector<Snapshot> shots = Steps(keys, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);
  for (size_t i = 0; i < steps.size(); ++i) {
    ASSERT_TRUE(shots[i].ok) << i;
    EXPECT_EQ(Cells9(shots[i]), From(steps[i].first)) << "after step " << i << " (" << steps[i].keys << ")";
  }
}

TEST_F(FortyRows, DigitKeysReachTheRowsBeyondTen) {
  // Directory mode: key 1 after End opens row 40 and Space comes back to it; key 2 there has no
  // row and beeps. File mode: key 1 marks row 40, and the mark is still there after paging.
  RunResult r;
  std::vector<Snapshot> shots = Steps({"END 1", "SPACE", "2", "TAB 1", "PGDN PGUP", "HOME"}, &r);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);
  // The single view: no grid, the name of row 40 in its object line at the top.
  EXPECT_NE(shots[0].at(213, 100), 7);
  EXPECT_GT(shots[0].Count(15, 0, 0, 639, 14), 0);
  EXPECT_EQ(Cells9(shots[1]), From(40));
  EXPECT_EQ(Cells9(shots[2]), From(40));
  EXPECT_EQ(Cells9(shots[3]), From(40, 40, 40));
  EXPECT_EQ(Cells9(shots[4]), From(40, 40, 40));
  EXPECT_EQ(Cells9(shots[5]), From(1));
}

TEST_F(FortyRows, MarkAllAndDeleteAll) {
  RunResult r;
  std::vector<Snapshot> shots = Steps({"TAB +", "END", "PGDN", "SHIFT+PGDN SHIFT+PGDN"}, &r, "F8 J");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Cells9(shots[0]), From(1, 1, 40));
  EXPECT_EQ(Cells9(shots[1]), From(40, 1, 40));
  EXPECT_EQ(Cells9(shots[2]), From(31, 1, 40));
  EXPECT_EQ(Cells9(shots[3]), From(25, 1, 40));
  // Every object is gone; the program says so on the console and ends orderly.
  EXPECT_NE(r.out.find(" Alle Objekte im Verzeichnis wurden gel\xC3\xB6scht "), std::string::npos) << r.out;
  EXPECT_TRUE(dir.List().empty());
  EXPECT_EQ(Beeps(r), 0);
}

TEST_F(FortyRows, ConvertRenameAndDeleteRowsBeyondTen) {
  // Row 26 (M1) converted to RAW through key 2 after the quick search for M; the list then holds
  // 41 rows, M1.RAW right after M1.OBT.
  RunResult r = RunZox({"*"}, dir.path, "TAB M 2 F4 F2 J ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(dir.Exists("M1.RAW"));
  EXPECT_EQ(dir.List().size(), 41u);
  // Row 40 (T1.OBT) renamed to ZZ: End, key 1 marks it, the name field starts with T1.
  r = RunZox({"*.OBT"}, dir.path, "TAB END 1 F6 J BACK BACK Z Z ENTER ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(dir.Exists("T1.OBT"));
  EXPECT_TRUE(dir.Exists("ZZ.OBT"));
  // Row 32 (P1.OBT) deleted: Home, three pages up to row 28, key 5 is row 32.
  r = RunZox({"*.OBT"}, dir.path, "TAB PGUP PGUP PGUP 5 F8 J ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(dir.Exists("P1.OBT"));
  EXPECT_EQ(dir.List().size(), 40u);
  EXPECT_EQ(Beeps(r), 0);
}

TEST(BrowserCapacity, TheConsoleNamesTheMatchesLeftOut) {
  // 32767 names fill the table; three more are left out, and the console says so before
  // graphics starts. Hard links of one small object make the names cheaply. The last row is
  // the last of the names kept, found and sorted in byte order.
  TempDir dir;
  const std::string src = dir.Write("fixture", FlatObt());
  auto name = [](int i) {
    char n[16];
    std::snprintf(n, sizeof n, "N%05d.OBT", i);
    return std::string(n);
  };
  for (int i = 0; i < 32770; ++i) ASSERT_EQ(link(src.c_str(), (dir.path + "/" + name(i)).c_str()), 0);
  const std::string shot = dir.path + "/end.png";
  RunResult r = RunZox({"*"}, dir.path, ("END snap:" + shot + " ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string line = " Nur die ersten 32767 Objekte in der Liste, 3 ausgelassen \n";
  const size_t at = r.out.find(line);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(0, at), Banner());
  Snapshot s = ReadSnapshot(shot);
  ASSERT_TRUE(s.ok);
  std::vector<Mask> masks = {Mask{}, MaskOf(" " + name(32766) + "  V. 1.0"), MaskOf(" " + name(32769) + "  V. 1.0")};
  EXPECT_EQ(CellShows(s, 0, masks).row, 1);   // N32766.OBT, row 32767
  EXPECT_EQ(CellShows(s, 1, masks).row, 0);
  // Without the surplus the console has no such line.
  for (int i = 32767; i < 32770; ++i) unlink((dir.path + "/" + name(i)).c_str());
  r = RunZox({"*"}, dir.path, "ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("ausgelassen"), std::string::npos);
}

}  // namespace
