// Renaming and deleting from the browser's file mode, end to end: the files on disk after each
// run, the list afterwards, and the refusals (a taken name, a target the file system refuses).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "browser/renamedel.h"
#include "platform/keyboard.h"
#include "tests/support/browser_fixtures.h"

namespace {

using Names = std::vector<std::string>;

struct ThreeRows : ::testing::Test {
  TempDir dir;
  // Distinct version lines, so that a file's content tells which object it is.
  std::string a = FlatObt("1.0"), b = FlatObt("2.0"), c = FlatObt("3.0");
  void SetUp() override {
    dir.Write("A.OBT", a);
    dir.Write("B.OBT", b);
    dir.Write("C.OBT", c);
  }
  // Runs the keys, then a snapshot and the rest; the snapshot file is removed again.
  // rest: the keys after the snapshot that end the run.
  Snapshot Run(const std::string& keys, RunResult* res = nullptr, const std::string& pattern = "*",
               const std::string& rest = "ESC") {
    std::string shot = "/tmp/zox-rd-" + std::to_string(getpid()) + ".png";
    std::string script = keys + " snap:" + shot + " " + rest;
    RunResult r = RunZox({pattern}, dir.path, script.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (res) *res = r;
    Snapshot s = ReadSnapshot(shot);
    unlink(shot.c_str());
    return s;
  }
};

TEST_F(ThreeRows, RenameKeepsTheRowInPlace) {
  RunResult r;
  // Row 1 A.OBT becomes X.OBT; the quick search for X then finds row 1 (three cells shown),
  // not the third row a re-sort would have given it.
  Snapshot s = Run("TAB 1 F6 J BACK X ENTER X", &r);
  EXPECT_EQ(Beeps(r), 0);
  EXPECT_EQ(dir.List(), (Names{"B.OBT", "C.OBT", "X.OBT"}));
  EXPECT_EQ(dir.Read("X.OBT"), a);
  EXPECT_EQ(Cells(s), "ooo......");   // no mark left
  EXPECT_EQ(s.at(213, 100), 4);          // still file mode
}

TEST(Rename, NameFieldEditing) {
  struct Case {
    const char* edit;   // keys in the name field, which starts with ROBOT
    const char* file;   // the object's file afterwards
  };
  const std::vector<Case> cases = {
      {"BACK BACK BACK A B ENTER", "ROAB.OBT"},
      {"CTRL-X r o b ENTER", "ROB.OBT"},        // lower case is folded
      {"DEL N E U ENTER", "NEU.OBT"},           // the Delete key clears like Ctrl-X
      {"S ENTER", "ROBOTS.OBT"},                // a typed S is a letter
      {"ENTER", "ROBOT.OBT"},                   // unchanged
      {"1 2 3 4 5 ENTER", "ROBOT123.OBT"},      // a full field refuses more
      {"CTRL-X ENTER ENTER", "ROBOT.OBT"},      // empty answer: asked again with ROBOT
      {"BACK BACK BACK BACK BACK 1 2 3 4 5 6 7 8 9 ENTER", "12345678.OBT"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string robot = FlatObt("7.5");
    dir.Write("OTHER.OBT", FlatObt());
    dir.Write("ROBOT.OBT", robot);
    std::string keys = std::string("TAB 2 F6 J ") + c.edit + " ESC";
    RunResult r = RunZox({"*"}, dir.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << c.edit << r.err;
    Names want{"OTHER.OBT", c.file};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(dir.List(), want) << c.edit;
    EXPECT_EQ(dir.Read(c.file), robot) << c.edit;
  }
}

TEST(Rename, RowKeepsTheExtensionAsTheDirectoryHadIt) {
  // robot.obt (lower case on disk) renamed to new: the file is NEW.obt and the row, now named
  // so, still opens it in a single view (a missing file would end the run with a fault).
  TempDir dir;
  dir.Write("robot.obt", FlatObt());
  dir.Write("x.obt", FlatObt());
  RunResult r = RunZox({"*"}, dir.path, "TAB 1 F6 J CTRL-X n e w ENTER TAB 1 SPACE ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dir.List(), (Names{"NEW.obt", "x.obt"}));
  // Enter on the lower-case stem as shown leaves the file alone.
  RunResult r2 = RunZox({"*"}, dir.path, "TAB 2 F6 J ENTER ESC");
  ASSERT_EQ(r2.exitCode, 0) << r2.err;
  EXPECT_EQ(dir.List(), (Names{"NEW.obt", "x.obt"}));
}

TEST_F(ThreeRows, TakenNameIsRefusedAndAskedAgain) {
  dir.Write("D.RAW", Dos("0 0 0 1 0 0 0 0 1\n"));
  RunResult r;
  // A -> B is taken (a beep, the question again); A -> D is free although D.RAW exists: only the
  // same extension blocks a name.
  Run("TAB 1 F6 J BACK B ENTER BACK D ENTER", &r, "*.OBT");
  EXPECT_EQ(Beeps(r), 1);
  EXPECT_EQ(dir.List(), (Names{"B.OBT", "C.OBT", "D.OBT", "D.RAW"}));
  EXPECT_EQ(dir.Read("B.OBT"), b);
  EXPECT_EQ(dir.Read("D.OBT"), a);
}

TEST_F(ThreeRows, SeveralMarkedAreAskedInRowOrder) {
  RunResult r;
  Snapshot s = Run("TAB + F6 J BACK Z ENTER BACK Y ENTER BACK X ENTER TAB X", &r);
  EXPECT_EQ(Beeps(r), 0);
  EXPECT_EQ(dir.Read("Z.OBT"), a);
  EXPECT_EQ(dir.Read("Y.OBT"), b);
  EXPECT_EQ(dir.Read("X.OBT"), c);
  // X.OBT is still row 3: the search shows it alone.
  EXPECT_EQ(Cells(s), "o........");
}

TEST_F(ThreeRows, AnswerNChangesNothing) {
  RunResult r;
  Snapshot s = Run("TAB 2 F6 N", &r);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "B.OBT", "C.OBT"}));
  EXPECT_EQ(Cells(s), "omo......");   // the mark stays
  s = Run("TAB 2 F8 n", &r);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "B.OBT", "C.OBT"}));
  EXPECT_EQ(Cells(s), "omo......");
  // Other keys are no answer: they beep until J or N comes.
  s = Run("TAB 2 F8 X ENTER N", &r);
  EXPECT_EQ(Beeps(r), 2);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "B.OBT", "C.OBT"}));
}

TEST(Rename, ATakenNameIsEveryEntryThereWhateverItsKind) {
  // A directory named B.OBT is there: the name is taken (the message, a beep, the question
  // again) although the entry cannot be opened; Enter on the old stem then leaves A.OBT alone.
  // The row still opens its file afterwards.
  TempDir dir;
  std::string a = FlatObt("1.0");
  dir.Write("A.OBT", a);
  dir.Write("A2.OBT", FlatObt());
  ASSERT_EQ(mkdir((dir.path + "/B.OBT").c_str(), 0755), 0);
  dir.Write("B.OBT/inside", "keep");
  RunResult r = RunZox({"A*"}, dir.path, "TAB 1 F6 J BACK B ENTER ENTER TAB 1 SPACE ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);
  EXPECT_EQ(dir.Read("A.OBT"), a);
  EXPECT_EQ(dir.Read("B.OBT/inside"), "keep");
}

TEST(Rename, ANameThatDiffersOnlyInCaseIsTaken) {
  // b.obt is the object B.OBT to DOS: renaming A to B is refused and asked again; D is free.
  TempDir dir;
  std::string a = FlatObt("1.0"), b = FlatObt("2.0");
  dir.Write("A.OBT", a);
  dir.Write("b.obt", b);
  RunResult r = RunZox({"*"}, dir.path, "TAB 1 F6 J BACK B ENTER BACK D ENTER ESC");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);
  EXPECT_EQ(dir.List(), (Names{"D.OBT", "b.obt"}));
  EXPECT_EQ(dir.Read("D.OBT"), a);
  EXPECT_EQ(dir.Read("b.obt"), b);
}

TEST(Rename, LongAndWideStems) {
  // Enter on a stem longer than the field, whatever its length, changes nothing; a shortened
  // answer is cut to 12 bytes, never inside a character.
  const std::string ae = "\xC3\xA4";   // ä in UTF-8
  struct Case {
    std::string stem, edit, file;
  } cases[] = {
      {"verylongname1", "ENTER", "verylongname1.OBT"},
      {"verylongname12345", "ENTER", "verylongname12345.OBT"},
      {"abcdefghijkl", "ENTER", "abcdefghijkl.OBT"},
      {"verylongname1", "BACK ENTER", "VERYLONGNAME.OBT"},
      // a + seven ä is 15 bytes; Back takes one byte, and the cut at 12 would split an ä.
      {"a" + ae + ae + ae + ae + ae + ae + ae, "BACK ENTER", "A" + ae + ae + ae + ae + ae + ".OBT"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string obj = FlatObt("4.0");
    dir.Write("OTHER.OBT", FlatObt());
    dir.Write(c.stem + ".OBT", obj);
    std::string keys = "TAB 2 F6 J " + c.edit + " ESC";
    RunResult r = RunZox({"*"}, dir.path, keys.c_str());
    ASSERT_EQ(r.exitCode, 0) << c.stem << r.err;
    Names want{"OTHER.OBT", c.file};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(dir.List(), want) << c.stem << " " << c.edit;
    EXPECT_EQ(dir.Read(c.file), obj) << c.stem;
  }
}

TEST(Rename, TheReasonInTheWindowIsGerman) {
  // A file gone since the scan cannot be renamed: the window names it and says why, in German.
  TempDir dir;
  const auto want = WindowDrawnBy([] {
    SetWin();
    PrintWinTextCenter("Objekt -> GONE.OBT <- kann nicht umbenannt werden ! (nicht gefunden)");
  });
  ClearDevice();
  OBTPath = dir.path + "/";
  AllocDirTable();
  OBTDir[1].Name = "GONE.OBT";
  OBTDir[1].OBTTyp = OBT;
  OBTDir[1].Mark = true;
  MaxDirNamen = 1;
  AktDirPos = 1;
  MarkAnz = 1;
  KbdResetForTest();
  setenv("ZOX_KEYS", "BACK X ENTER", 1);
  KbdInit();
  testing::internal::CaptureStdout();
  RenameObjekte();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 1);
  EXPECT_TRUE(WindowRows(gScreen.pix) == want);
  EXPECT_EQ(OBTDir[1].Name, "GONE.OBT");
  unsetenv("ZOX_KEYS");
  KbdResetForTest();
  FreeDirTable();
}

TEST_F(ThreeRows, DeleteRescansTheDirectory) {
  dir.Write("notes.txt", "not an object");
  RunResult r;
  Snapshot s = Run("TAB 2 F8 J", &r);
  EXPECT_EQ(Beeps(r), 0);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "C.OBT", "notes.txt"}));
  EXPECT_EQ(Cells(s), "oo.......");
  EXPECT_EQ(s.at(213, 100), 4);   // still file mode
}

TEST_F(ThreeRows, DeletingTheRowShownLastKeepsTheListFilled) {
  // END puts row 3 alone in cell 0; after deleting it the list starts at the new last row.
  Snapshot s = Run("END TAB 1 F8 J");
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "B.OBT"}));
  EXPECT_EQ(Cells(s), "o........");
}

TEST_F(ThreeRows, OnlyMarkedRowsAreErased) {
  // B is unreadable and so cannot be marked: + marks A and C, and only they go. B stays alone in
  // the browser.
  dir.Write("B.OBT", BadObt());
  Snapshot s = Run("TAB + F8 J");
  EXPECT_EQ(dir.List(), (Names{"B.OBT"}));
  EXPECT_EQ(Cells(s), "F........");
}

TEST_F(ThreeRows, DeletingEverythingEndsTheProgram) {
  dir.Write("notes.txt", "not an object");
  RunResult r = RunZox({"*"}, dir.path, "TAB + F8 J");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(" Alle Objekte im Verzeichnis wurden gel\xC3\xB6scht \n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("exhausted"), std::string::npos);
  EXPECT_EQ(dir.List(), (Names{"notes.txt"}));
}

TEST_F(ThreeRows, EraseTheFileSystemRefuses) {
  // A directory its owner may not write: the erase is refused, with a beep, and every file and
  // row stays. Root may erase there all the same, so as root the run is made as a second user
  // who owns the directory.
  TestUser user;
  const TestUser* as = nullptr;
  if (geteuid() == 0) {
    std::string why;
    if (!SecondUser(user, why)) GTEST_SKIP() << why;
    as = &user;
    for (const char* own : {"", "/A.OBT", "/B.OBT", "/C.OBT"})
      ASSERT_EQ(chown((dir.path + own).c_str(), user.uid, user.gid), 0);
  }
  ASSERT_EQ(chmod(dir.path.c_str(), 0555), 0);
  // The picture goes to a folder of its own: the objects' folder may not be written.
  TempDir shots;
  if (as) {
    ASSERT_EQ(chown(shots.path.c_str(), user.uid, user.gid), 0);
  }
  const std::string shot = shots.path + "/s.png";
  ZoxChild child = StartZox({"*"}, dir.path, ("TAB 1 F8 J snap:" + shot + " ESC").c_str(), {}, as);
  RunResult r = FinishZox(child, "", 60);
  chmod(dir.path.c_str(), 0755);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 1);
  EXPECT_EQ(dir.List(), (Names{"A.OBT", "B.OBT", "C.OBT"}));
  Snapshot s = ReadSnapshot(shot);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(Cells(s), "ooo......");
}

TEST_F(ThreeRows, QuestionsAndTheHelpLinesAfterThem) {
  // The questions count the marks; whatever the answer, the file-mode help lines come back.
  const auto help = WindowDrawnBy(DateiModeInfo);
  const auto question = [](void (*routine)(), Word marks) {
    return WindowDrawnBy([&] {
      MarkAnz = marks;
      routine();
    });
  };
  struct Case {
    const char* keys;
    std::vector<uint8_t> window;
    const char* rest;
  };
  const std::vector<Case> cases = {
      {"TAB", help, "ESC"},
      {"TAB 1 3 F6", question(RenameModeInfo, 2), "N ESC"},
      {"TAB + F8", question(DeleteModeInfo, 3), "N ESC"},
      {"TAB 1 F6 N", help, "ESC"},
      {"TAB 1 F6 J ENTER", help, "ESC"},
      {"TAB 1 F8 N", help, "ESC"},
      {"TAB 1 F8 J", help, "ESC"},
  };
  for (const Case& c : cases) {
    Snapshot s = Run(c.keys, nullptr, "*", c.rest);
    ASSERT_TRUE(s.ok) << c.keys;
    EXPECT_TRUE(WindowRows(s.pix) == c.window) << c.keys;
  }
}

TEST_F(ThreeRows, RenamePromptAndItsNameField) {
  // The prompt "B.OBT  umbennen in  :        :" centred in the window; the name field starts
  // 9 blanks left of the text's end, at the first blank after the colon, holding the old stem.
  const std::string prompt = "B.OBT  umbennen in  :        :";
  const auto want = WindowDrawnBy([&] {
    SetWin();
    PrintWinTextCenter(prompt);
    OutTextXY(Integer(TextX - 9 * TextWidth(" ")), TextY, "B");
  });
  Snapshot s = Run("TAB 2 F6 J", nullptr, "*", "ENTER ESC");
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(WindowRows(s.pix) == want);
}

}  // namespace
