// The browser end to end: the real binary, headless, with key scripts over a directory of small
// OBT fixtures. Checks the grid and the cells at 640 x 480, scrolling and its limits, the quick
// search, both modes with marking, refused keys and the single view of a row and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"

namespace {

// Ten rows A..J; row 5 (E) is unreadable, which shows where it stands on the screen.
struct TenRows : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    for (char c = 'A'; c <= 'J'; ++c) dir.Write(std::string(1, c) + ".OBT", c == 'E' ? BadObt() : FlatObt());
  }
};

// Five rows A..E, all readable.
struct FiveRows : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    for (char c = 'A'; c <= 'E'; ++c) dir.Write(std::string(1, c) + ".OBT", FlatObt());
  }
  Snapshot Run(const std::string& keys, RunResult* res = nullptr, std::vector<std::string> args = {"*"}) {
    std::string script = keys + " snap:" + dir.path + "/s.png ESC";
    RunResult r = RunZox(args, dir.path, script.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (res) *res = r;
    return ReadSnapshot(dir.path + "/s.png");
  }
};

TEST_F(FiveRows, GridFrameWindowAndCellsAt640x480) {
  Snapshot s = Run("");
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.w, 640);
  ASSERT_EQ(s.h, 480);
  // Directory mode draws the grid in colour 7: rows cut at 143 and 285, columns at 213 and 425,
  // frame (0,0)-(639,429). Sampled away from the name lines and pictures.
  for (int x : {1, 100, 300, 500, 638}) {
    EXPECT_EQ(s.at(x, 143), 7) << x;
    EXPECT_EQ(s.at(x, 285), 7) << x;
    EXPECT_EQ(s.at(x, 0), 7) << x;
    EXPECT_EQ(s.at(x, 429), 7) << x;
  }
  for (int y : {40, 100, 200, 250, 330, 380}) {
    EXPECT_EQ(s.at(213, y), 7) << y;
    EXPECT_EQ(s.at(425, y), 7) << y;
    EXPECT_EQ(s.at(0, y), 7) << y;
    EXPECT_EQ(s.at(639, y), 7) << y;
  }
  // The message window: the lowest tenth, y 432..479, framed in 15, with its help text.
  for (int x : {0, 100, 320, 639}) {
    EXPECT_EQ(s.at(x, 432), 15) << x;
    EXPECT_EQ(s.at(x, 479), 15) << x;
  }
  EXPECT_EQ(s.at(0, 455), 15);
  EXPECT_EQ(s.at(639, 455), 15);
  EXPECT_GT(s.Count(15, 2, 434, 637, 477), 200);
  EXPECT_EQ(s.Count(7, 0, 430, 639, 431) + s.Count(15, 0, 430, 639, 431), 0);
  // Five rows from row 1: the bottom row and the first two cells of the middle row.
  EXPECT_EQ(Cells(s), "ooooo....");
  // Each picture lies about its cell's centre: (106,71), (319,214), (533,358) and so on.
  EXPECT_GT(s.Count(15, 20, 350, 190, 366), 0);    // cell 0
  EXPECT_GT(s.Count(15, 240, 350, 400, 366), 0);   // cell 1
  EXPECT_GT(s.Count(15, 450, 350, 620, 366), 0);   // cell 2
  EXPECT_GT(s.Count(15, 20, 206, 190, 222), 0);    // cell 3
  EXPECT_EQ(s.Count(15, 450, 206, 620, 222), 0);   // cell 5 is empty
}

TEST_F(TenRows, ScrollingSearchAndLimits) {
  // One run; a snapshot after each step. Row 5 (F in the table) gives the position away.
  struct Step {
    const char* keys;
    const char* cells;
  };
  const std::vector<Step> steps = {
      {"", "ooooFoooo"},                       // rows 1..9
      {"END", "o........"},                    // row 10 alone in cell 0
      {"PGDN", "ooooFoooo"},                   // 10 - 9 = 1
      {"PGDN", "ooooFoooo"},                   // stays at row 1
      {"PGUP", "o........"},                   // 1 + 9 = 10
      {"PGUP", "o........"},                   // 19 is cut to 10
      {"HOME", "ooooFoooo"},
      {"SHIFT+PGUP", "oFooooo.."},             // 1 + 3 = 4
      {"RSHIFT+PGUP", "oooo....."},            // 7, either Shift key counts
      {"LSHIFT+PGDN", "oFooooo.."},            // 4
      {"SHIFT+PGDN SHIFT+PGDN", "ooooFoooo"},  // 1, then -2 is raised to 1
      {"g", "oooo....."},                      // quick search, folded: row 7 in cell 0
      {"E", "Fooooo..."},                      // an unreadable row is found too
      {"Z", "Fooooo..."},                      // no name starts with Z: beep, no move
      {"A", "ooooFoooo"},
  };
  std::string script;
  for (size_t i = 0; i < steps.size(); ++i)
    script += std::string(steps[i].keys) + " snap:" + dir.path + "/" + std::to_string(i) + ".png ";
  script += "ESC";
  RunResult r = RunZox({"*"}, dir.path, script.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);   // the Z
  for (size_t i = 0; i < steps.size(); ++i) {
    Snapshot s = ReadSnapshot(dir.path + "/" + std::to_string(i) + ".png");
    ASSERT_TRUE(s.ok) << i;
    EXPECT_EQ(Cells(s), steps[i].cells) << "after step " << i << " (" << steps[i].keys << ")";
  }
}

TEST_F(FiveRows, RefusedKeysBeepAndLeaveTheScreen) {
  Snapshot start = Run("");
  struct Case {
    const char* keys;
    int beeps;
  };
  // Directory mode: file-mode keys, a digit past the last row, unknown keys. File mode: the
  // commands without marks, a digit past the last row.
  const std::vector<Case> cases = {
      {"+ - F4 F6 F8", 5}, {"9 6", 2}, {"ENTER X F1 UP BACK", 5}, {"TAB F4 F6 F8 9 6 UP TAB", 6},
  };
  for (const Case& c : cases) {
    RunResult r;
    Snapshot s = Run(c.keys, &r);
    EXPECT_EQ(Beeps(r), c.beeps) << c.keys;
    EXPECT_EQ(s.pix, start.pix) << c.keys;
  }
}

TEST_F(FiveRows, MarkingInFileMode) {
  struct Case {
    const char* keys;
    const char* cells;
    int beeps;
  };
  const std::vector<Case> cases = {
      {"TAB", "ooooo....", 0},
      {"TAB 1", "moooo....", 0},
      {"TAB 1 5 2 1", "omoom....", 0},
      {"TAB +", "mmmmm....", 0},
      {"TAB + -", "ooooo....", 0},
      {"TAB + 3", "mmomm....", 0},
      {"TAB + TAB", "ooooo....", 0},           // leaving file mode clears every mark
      {"TAB + TAB TAB", "ooooo....", 0},
      {"TAB + TAB HOME", "ooooo....", 0},      // the rows themselves lost their marks
      {"TAB + TAB TAB 1 HOME", "moooo....", 0},
      {"TAB + TAB TAB F8", "ooooo....", 1},    // and the count: nothing to delete
      {"TAB 1 PGUP PGDN", "moooo....", 0},     // marks survive a rebuild
  };
  for (const Case& c : cases) {
    RunResult r;
    Snapshot s = Run(c.keys, &r);
    EXPECT_EQ(Cells(s), c.cells) << c.keys;
    EXPECT_EQ(Beeps(r), c.beeps) << c.keys;
    // The grid is red in file mode, grey in directory mode.
    int tabs = 0;
    for (const char* p = c.keys; (p = strstr(p, "TAB")); p += 3) ++tabs;
    EXPECT_EQ(s.at(213, 100), tabs % 2 ? 4 : 7) << c.keys;
  }
}

TEST(BrowserErrors, UnreadableRowCannotBeViewedOrMarked) {
  TempDir dir;
  dir.Write("A.OBT", FlatObt());
  dir.Write("B.OBT", BadObt());
  dir.Write("C.OBT", FlatObt());
  std::string keys = "2 TAB 2 + snap:" + dir.path + "/s.png ESC";
  RunResult r = RunZox({"*"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 2);
  Snapshot s = ReadSnapshot(dir.path + "/s.png");
  EXPECT_EQ(Cells(s), "mFm......");
  // The unreadable row's picture is the text "* Fehler *" about its cell's centre (319, 358).
  EXPECT_GT(s.Count(15, 270, 358, 370, 372), 0);
}

TEST_F(FiveRows, SingleViewAndBack) {
  Snapshot start = Run("");
  std::string d = dir.path + "/";
  std::string keys = "2 snap:" + d + "v.png SPACE snap:" + d + "b.png ESC";
  RunResult r = RunZox({"*"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 0);
  Snapshot v = ReadSnapshot(d + "v.png"), b = ReadSnapshot(d + "b.png");
  ASSERT_TRUE(v.ok && b.ok);
  // The single view: no grid, no message window, the status lines at top and bottom, the object
  // across the middle.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{213, 100}, {425, 100}, {100, 143}, {500, 285}, {300, 432}})
    EXPECT_NE(v.at(x, y), 7) << x << "," << y;
  EXPECT_EQ(v.Count(15, 0, 432, 639, 432), 0);
  EXPECT_GT(v.Count(15, 0, 0, 639, 14), 0);
  EXPECT_GT(v.Count(15, 0, 455, 639, 478), 0);
  EXPECT_GT(v.Count(15, 0, 200, 639, 280), 0);
  // Space goes back to the same list.
  EXPECT_EQ(b.pix, start.pix);
}

TEST_F(FiveRows, EscFromASingleViewEndsTheProgram) {
  RunResult r = RunZox({"*"}, dir.path, "3 ESC");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("exhausted"), std::string::npos);
  EXPECT_EQ(Beeps(r), 0);
}

TEST_F(FiveRows, SingleViewStartsInTheCommandLineView) {
  // -4: the four-side view's cross (x = 319, y = 239, colour 7). F1 leaves it in the first view;
  // the next view opened from the list has it again.
  std::string d = dir.path + "/";
  std::string keys = "1 F1 snap:" + d + "f1.png SPACE 2 snap:" + d + "v.png ESC";
  RunResult r = RunZox({"*", "-4"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot f1 = ReadSnapshot(d + "f1.png"), v = ReadSnapshot(d + "v.png");
  ASSERT_TRUE(f1.ok && v.ok);
  EXPECT_NE(f1.at(319, 100), 7);
  EXPECT_EQ(v.at(319, 100), 7);
  EXPECT_EQ(v.at(319, 400), 7);
  EXPECT_EQ(v.at(100, 239), 7);
  // The list itself is drawn in plain front views whatever the command line said.
  Snapshot list = Run("", nullptr, {"*", "-4"});
  Snapshot plain = Run("");
  EXPECT_EQ(list.pix, plain.pix);
}

TEST(BrowserStart, ObjectAndRawOfOneStem) {
  // "zox ROBOT" finds ROBOT.OBT and ROBOT.RAW: two rows, the browser opens, the two side by side.
  TempDir dir;
  dir.Write("ROBOT.OBT", FlatObt());
  dir.Write("ROBOT.RAW", Dos("0 0 0 100 0 0 50 0 1\n"));
  dir.Write("OTHER.OBT", FlatObt());
  std::string keys = "snap:" + dir.path + "/s.png ESC";
  RunResult r = RunZox({"ROBOT"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot s = ReadSnapshot(dir.path + "/s.png");
  EXPECT_EQ(Cells(s), "oo.......");
}

TEST_F(FiveRows, ConvertMenuFromFileMode) {
  // F4 with a mark opens the conversion menu; Space leaves it without converting, and the
  // window shows the file-mode help lines again.
  RunResult r;
  Snapshot marked = Run("TAB 1");
  Snapshot s = Run("TAB 1 F4 SPACE", &r);
  EXPECT_EQ(Beeps(r), 0);
  EXPECT_EQ(s.pix, marked.pix);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"A.OBT", "B.OBT", "C.OBT", "D.OBT", "E.OBT", "s.png"}));
}

TEST_F(FiveRows, ColourModeOneListIsMonoTheViewIsNot) {
  // -M 1: the list pictures still use the mono row (colour 15), the single view the colour row
  // (triangle colour 1 is drawn in colour 2), and the list after it is mono again.
  Snapshot plain = Run("");
  Snapshot list = Run("", nullptr, {"*", "-M", "1"});
  EXPECT_EQ(list.pix, plain.pix);
  EXPECT_EQ(list.Count(2), 0);
  std::string d = dir.path + "/";
  std::string keys = "1 snap:" + d + "v.png SPACE snap:" + d + "b.png ESC";
  RunResult r = RunZox({"*", "-M", "1"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot v = ReadSnapshot(d + "v.png"), b = ReadSnapshot(d + "b.png");
  ASSERT_TRUE(v.ok && b.ok);
  EXPECT_GT(v.Count(2, 0, 100, 639, 400), 0);
  EXPECT_EQ(b.pix, plain.pix);
}

TEST(BrowserStart, RawRowNameLineEndsAfterV) {
  // The RAW reader empties the version, so its name line is " ROBOT.RAW  V. " and nothing more.
  TempDir dir;
  dir.Write("ROBOT.OBT", FlatObt());
  dir.Write("ROBOT.RAW", Dos("0 0 0 100 0 0 50 0 1\n"));
  std::string keys = "snap:" + dir.path + "/s.png ESC";
  RunResult r = RunZox({"ROBOT"}, dir.path, keys.c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot s = ReadSnapshot(dir.path + "/s.png");
  ASSERT_TRUE(s.ok);
  // The name sort puts ROBOT.RAW first (cell 0), as the exchange order gives it.
  ScreenInProcess();
  ClearDevice();
  SetColor(15);
  OutTextXY(0, 289, " ROBOT.RAW  V. ");
  OutTextXY(213, 289, " ROBOT.OBT  V. 1.0");
  for (int y = 289; y < 289 + TextHeight("X") + 3; ++y)
    for (int x = 1; x < 639; ++x) {
      if (x == 213 || x == 425) continue;   // the grid's columns
      ASSERT_EQ(s.at(x, y), gScreen.pix[size_t(y) * 640 + x]) << x << "," << y;
    }
}

// Names as the file system spells them (UTF-8) show in the code page's letters, in the list and
// in the status line of the view, and the files still open by those names.
TEST(BrowserStart, NamesInUtf8ShowInCodePage437Letters) {
  TempDir dir;
  dir.Write("M\xC3\xBCllhaus.OBT", FlatObt());
  dir.Write("Stra\xC3\x9F" "e\xE2\x82\xAC.OBT", FlatObt());   // the euro sign has no letter there
  const std::string list = dir.path + "/list.png", view = dir.path + "/view.png";
  RunResult r = RunZox({"*"}, dir.path, ("snap:" + list + " 1 snap:" + view + " ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot b = ReadSnapshot(list), v = ReadSnapshot(view);
  ASSERT_TRUE(b.ok && v.ok);
  // What the lines must look like, drawn here from the code page's bytes; and the old look, the
  // UTF-8 bytes drawn as they are, which must not be what the run shows.
  EXPECT_TRUE(SameTextLine(b, TextsDrawn({{0, " M\x81llhaus.OBT  V. 1.0"}, {213, " Stra\xE1" "e?.OBT  V. 1.0"}}, 289), 289));
  EXPECT_FALSE(SameTextLine(b, TextsDrawn({{0, " M\xC3\xBCllhaus.OBT  V. 1.0"}, {213, " Stra\xC3\x9F" "e\xE2\x82\xAC.OBT  V. 1.0"}}, 289), 289));
  EXPECT_TRUE(SameTextLine(v, TextsDrawn({{0, "    Name: M\x81llhaus.OBT     Punkte:      3     Dreiecke:      1"}}, 0), 0));
  EXPECT_FALSE(SameTextLine(v, TextsDrawn({{0, "    Name: M\xC3\xBCllhaus.OBT     Punkte:      3     Dreiecke:      1"}}, 0), 0));
  // The view read the file by its real name: the object is drawn between the status lines.
  EXPECT_GT(v.Count(15, 0, 40, 639, 430), 0);
}

}  // namespace
