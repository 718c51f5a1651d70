// The batch conversion through the real binary: the browser in file mode, marks, F4 and the menu,
// the question, the overwrite prompt, refusals and failed writes, and the round trip OBT -> RAW ->
// OBT. Expected file contents are worked out here from the formats, not taken from the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include "tests/support/zoxrun.h"

namespace {

namespace fs = std::filesystem;

const std::string kOneRaw = Dos("0 0 0 1 0 0 0 1 0\n");
const std::string kOneObt = Dos("HM_OBT\n1.000000\n3\n0 0 0\n10000 0 0\n0 10000 0\n1\n0 1 2 0\n");
const std::string kOtherRaw = Dos("0 0 0 0.5 0 0 0 0.5 0\n");
const std::string kOldObt = Dos("HM_OBT\nold\n3\n1 1 1\n2 2 2\n3 3 3\n1\n0 1 2 1\n");

// One triangle without a texture, then nine with the textures t1..t9: colours 0, 0, 1, .. 7, 8.
std::string ColourRaw() {
  std::string raw = "0 0 0 1 0 0 0 1 0\n";
  for (int k = 1; k <= 9; ++k) raw += "0 0 0 1 0 0 0 1 0 t" + std::to_string(k) + "\n";
  return Dos(raw);
}
std::string ColourObt() {
  std::string obt = "HM_OBT\n1.000000\n30\n";
  for (int t = 0; t < 10; ++t) obt += "0 0 0\n10000 0 0\n0 10000 0\n";
  obt += "10\n";
  const int colour[10] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 0};
  for (int t = 0; t < 10; ++t)
    obt += std::to_string(3 * t) + " " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " +
           std::to_string(colour[t]) + "\n";
  return Dos(obt);
}

int Beeps(const std::string& out) {
  int n = 0;
  for (char c : out) n += c == '\a';
  return n;
}

// Runs zox on a pattern in d with the keys; the run must end orderly (ESC in the browser).
RunResult RunIn(const TempDir& d, const std::string& pattern, const std::string& keys) {
  RunResult r = RunZox({pattern}, d.path, keys.c_str());
  EXPECT_EQ(r.exitCode, 0) << keys << "\n" << r.out << r.err;
  return r;
}

TEST(Konvert, RawObjectsBecomeObtFiles) {
  struct Case {
    const char* what;
    std::string raw, obt;
  } cases[] = {
      {"one triangle", kOneRaw, kOneObt},
      // Largest coordinate 8 (store 80000): ZoomReal 80000 / 32767, so 2 becomes 8191.75 -> 8192.
      {"largest 8", Dos("8 2 0 0 0 0 0 0 0\n"), Dos("HM_OBT\n1.000000\n3\n32767 8192 0\n0 0 0\n0 0 0\n1\n0 1 2 0\n")},
      // Largest 10 (store 100000): -0.0001 (store -1) becomes -0.33, written -0.
      {"minus zero", Dos("10 0 0 -0.0001 0 0 0 0 0\n"), Dos("HM_OBT\n1.000000\n3\n32767 0 0\n-0 0 0\n0 0 0\n1\n0 1 2 0\n")},
      // 3.3418 is the largest (store 33418): 0.0077 (store 77) is 75.5 exactly and goes up to 76.
      {"a half", Dos("3.3418 0.0077 -0.0077 0 0 0 0 0 0\n"),
       Dos("HM_OBT\n1.000000\n3\n32767 76 -76\n0 0 0\n0 0 0\n1\n0 1 2 0\n")},
      // Texture names number the colours in order of first appearance; 8 and up are written as 0.
      {"colours", ColourRaw(), ColourObt()},
  };
  for (auto& c : cases) {
    TempDir d;
    d.Write("A.RAW", c.raw);
    d.Write("B.RAW", kOtherRaw);
    RunIn(d, "*", "TAB 1 F4 F1 J ESC");
    EXPECT_EQ(d.Read("A.OBT"), c.obt) << c.what;
    EXPECT_FALSE(d.Exists("B.OBT")) << c.what << ": B was not marked";
    EXPECT_EQ(d.Read("A.RAW"), c.raw) << c.what;
  }
}

TEST(Konvert, ObtObjectBecomesRawFile) {
  TempDir d;
  d.Write("T.OBT", Dos("HM_OBT\n1.000000\n3\n100 0 -50\n0 250 0\n-5 0 0\n1\n0 1 2 3\n"));
  d.Write("U.OBT", kOldObt);
  d.Write("V.RAW", kOtherRaw);
  // Rows T.OBT, U.OBT, V.RAW: mark T and V; V is already RAW and is passed over.
  RunIn(d, "*", "TAB 1 3 F4 F2 J ESC");
  EXPECT_EQ(d.Read("T.RAW"), Dos("1.00000 0.00000 -0.50000 0.00000 2.50000 -0.00000 -0.05000 0.00000 -0.00000 qx_Textur3\n"));
  EXPECT_FALSE(d.Exists("U.RAW"));
  EXPECT_EQ(d.Read("V.RAW"), kOtherRaw);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"T.OBT", "T.RAW", "U.OBT", "V.RAW"}));
}

TEST(Konvert, AfterwardsTheListShowsTheNewDirectoryInFileMode) {
  // The redrawn screen is the one a fresh browser shows in file mode on the new directory: the
  // new file listed, no marks, the grid in the file-mode colour, the file-mode help lines.
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("B.RAW", kOtherRaw);
  RunIn(d, "*", "TAB 1 F4 F1 J snap:" + d.path + "/after.png ESC");
  RunIn(d, "*", "TAB snap:" + d.path + "/fresh.png ESC");
  Snapshot after = ReadSnapshot(d.path + "/after.png"), fresh = ReadSnapshot(d.path + "/fresh.png");
  ASSERT_TRUE(after.ok && fresh.ok);
  EXPECT_TRUE(after.pix == fresh.pix);
  EXPECT_GT(after.Count(4), 0);
}

TEST(Konvert, SeveralMarkedObjectsAreConvertedInOneRun) {
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("B.RAW", kOneRaw);
  d.Write("C.RAW", kOtherRaw);
  RunIn(d, "*.RAW", "TAB + F4 F1 J ESC");
  EXPECT_EQ(d.Read("A.OBT"), kOneObt);
  EXPECT_EQ(d.Read("B.OBT"), kOneObt);
  EXPECT_TRUE(d.Exists("C.OBT"));
}

// The overwrite prompt. The existing R.OBT is not in the list (pattern *.RAW).
TEST(Konvert, ExistingTargets) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;   // OBT files there before, each holding kOldObt
    std::string answer;                   // keys after J
    std::vector<std::string> written;     // files that then hold the converted object
    int questions;                        // times "Es gibt schon ein Objekt" beeps
  } cases[] = {
      {"Enter overwrites", {"R.OBT"}, "ENTER", {"R.OBT"}, 1},
      {"a new name, typed in lower case", {"R.OBT"}, "CTRL-X t e s t ENTER", {"TEST.OBT"}, 1},
      {"Back shortens the name", {"R.OBT"}, "BACK x ENTER", {"X.OBT"}, 1},
      {"a new name that exists too is asked about again", {"R.OBT", "TEST.OBT"}, "CTRL-X T E S T ENTER ENTER",
       {"TEST.OBT"}, 2},
      {"an empty name writes the extension alone", {"R.OBT"}, "CTRL-X ENTER", {".OBT"}, 1},
      {"the same name again after a detour", {"R.OBT", "Q.OBT"}, "BACK q ENTER BACK r ENTER ENTER", {"R.OBT"}, 3},
  };
  for (auto& c : cases) {
    TempDir d;
    d.Write("R.RAW", kOneRaw);
    d.Write("S.RAW", kOtherRaw);
    for (auto& e : c.existing) d.Write(e, kOldObt);
    RunResult r = RunIn(d, "*.RAW", "TAB 1 F4 F1 J " + c.answer + " ESC");
    for (auto& w : c.written) EXPECT_EQ(d.Read(w), kOneObt) << c.what << ": " << w;
    for (auto& e : c.existing) {
      if (std::find(c.written.begin(), c.written.end(), e) != c.written.end()) continue;
      EXPECT_EQ(d.Read(e), kOldObt) << c.what << ": " << e << " must stay";
    }
    EXPECT_EQ(Beeps(r.out), c.questions) << c.what;
    EXPECT_FALSE(d.Exists("S.OBT")) << c.what;
  }
}

// A stem in lower case: the field shows it and folds it to upper case, and Enter still confirms
// the file that exists, which is overwritten under its own name.
TEST(Konvert, EnterOverwritesATargetOfALowerCaseStem) {
  TempDir d;
  d.Write("r.raw", kOneRaw);
  d.Write("s.raw", kOtherRaw);
  d.Write("r.OBT", kOldObt);
  RunResult r = RunIn(d, "*.RAW", "TAB 1 F4 F1 J ENTER ESC");
  EXPECT_EQ(d.Read("r.OBT"), kOneObt);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"r.OBT", "r.raw", "s.raw"}));
  EXPECT_EQ(Beeps(r.out), 1);
}

TEST(Konvert, ALongStemIsAskedAboutUnderTheNameThatIsWritten) {
  TempDir d;
  d.Write("LANGERNAME.RAW", kOneRaw);
  d.Write("S.RAW", kOtherRaw);
  d.Write("LANGERNA.OBT", kOldObt);
  // The question is about LANGERNA.OBT, the file the writer would replace.
  RunResult r = RunIn(d, "*.RAW", "TAB 1 F4 F1 J CTRL-X n e u ENTER ESC");
  EXPECT_EQ(d.Read("LANGERNA.OBT"), kOldObt);
  EXPECT_EQ(d.Read("NEU.OBT"), kOneObt);
  EXPECT_FALSE(d.Exists("LANGERNAME.OBT"));
  EXPECT_EQ(Beeps(r.out), 1);
}

// Runs that leave every file as it was: the beeps they give.
TEST(Konvert, RunsThatConvertNothing) {
  const struct {
    const char* what;
    std::vector<std::string> files;   // each holding kOldObt or kOneRaw by its extension
    std::string keys;
    int beeps;
  } cases[] = {
      {"answer N", {"A.RAW", "B.RAW"}, "TAB 1 F4 F1 N ESC", 0},
      // F3 and F5 write POV and DXF (tests/konvert_export_test.cpp); F4 stays refused.
      {"F4, x and Enter refused, Space leaves", {"A.RAW", "B.RAW"}, "TAB 1 F4 F4 x ENTER SPACE ESC", 3},
      // F1 with only OBT objects marked: nothing happens, but the marks go, so F4 then beeps.
      {"nothing of the other format", {"A.OBT", "B.OBT"}, "TAB 1 2 F4 F1 J F4 ESC", 1},
  };
  for (const auto& c : cases) {
    TempDir d;
    for (const auto& name : c.files) d.Write(name, name.substr(name.size() - 4) == ".OBT" ? kOldObt : kOneRaw);
    RunResult r = RunIn(d, "*", c.keys);
    EXPECT_EQ(d.List(), c.files) << c.what;
    for (const auto& name : c.files)
      EXPECT_EQ(d.Read(name), name.substr(name.size() - 4) == ".OBT" ? kOldObt : kOneRaw) << c.what << ": " << name;
    EXPECT_EQ(Beeps(r.out), c.beeps) << c.what;
  }
}

TEST(Konvert, AnsweringNOrSpaceKeepsTheMarks) {
  // The mark is still there: a second F4 converts without marking again.
  for (const char* keys : {"TAB 1 F4 F1 n F4 F1 j ESC", "TAB 1 F4 SPACE F4 F1 J ESC"}) {
    TempDir d;
    d.Write("A.RAW", kOneRaw);
    d.Write("B.RAW", kOtherRaw);
    RunIn(d, "*", keys);
    EXPECT_EQ(d.Read("A.OBT"), kOneObt) << keys;
    EXPECT_FALSE(d.Exists("B.OBT")) << keys;
  }
}

// Conversion reads every line, also those the thinned preview passed over: a faulty one ends the
// run with the reader's message, "Ende" and exit code 1, and leaves no file behind.
TEST(Konvert, AFaultyLineThePreviewSkippedEndsTheRun) {
  const struct {
    const char* what;
    std::string name, bytes, keys, message;
  } cases[] = {
      // 1500 triangles: the preview reads every second one, not the first, whose colour is 9.
      {"OBT triangle", "A.OBT",
       Dos("HM_OBT\n1.000000\n3\n0 0 0\n1 0 0\n0 1 0\n1500\n0 1 2 9\n") + [] {
         std::string t;
         for (int i = 1; i < 1500; ++i) t += "0 1 2 1\r\n";
         return t;
       }(),
       "TAB 1 F4 F2 J ESC", "Fehler in  Zeilennr:     8"},
      // 2633 lines of 19 bytes, 50027 in all: the preview takes lines 1 and 2 for its estimate,
      // (50027 div 17) div 1500 + 1 = 2, then skips line 3, reads line 4, skips the faulty line 5.
      {"RAW line", "A.RAW",
       [] {
         std::string s;
         for (int i = 1; i <= 2633; ++i) s += i == 5 ? "1 2 3 4 5 6 7 8 x\r\n" : "1 1 1 1 1 1 1 1 1\r\n";
         return s;
       }(),
       "TAB 1 F4 F1 J ESC", "Konvert Fehler in Zeilennr:          5"},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.Write(c.name, c.bytes);
    d.Write("B.OBT", kOldObt);
    d.Write("C.RAW", kOtherRaw);
    // Marking row 1 works only when its preview found no fault.
    RunResult r = RunZox({"*"}, d.path, c.keys.c_str());
    EXPECT_EQ(r.exitCode, 1) << c.what;
    const std::string tail = c.message + "\nEnde\n";
    ASSERT_GE(r.out.size(), tail.size()) << c.what;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.what << "\n" << r.out;
    std::vector<std::string> files = {"B.OBT", "C.RAW", c.name};
    std::sort(files.begin(), files.end());
    EXPECT_EQ(d.List(), files) << c.what;
  }
}

TEST(Konvert, ARawObjectOfMoreThan20000TrianglesIsRefusedTheOthersConvert) {
  TempDir d;
  const std::string line = "0 0 0 1 0 0 0 1 0\r\n";
  std::string big;
  for (int i = 0; i < 20001; ++i) big += line;
  std::string limit = big.substr(0, 20000 * line.size());
  d.Write("A.RAW", big);
  d.Write("B.RAW", kOneRaw);
  d.Write("C.RAW", limit);
  RunResult r = RunIn(d, "*", "TAB 1 2 3 F4 F1 J ESC");
  EXPECT_FALSE(d.Exists("A.OBT"));
  EXPECT_EQ(d.Read("B.OBT"), kOneObt);
  // Exactly 20000 triangles (60000 points) still fit an OBT file.
  std::string c = d.Read("C.OBT");
  const std::string head = Dos("HM_OBT\n1.000000\n60000\n");
  EXPECT_EQ(c.substr(0, head.size()), head);
  EXPECT_NE(c.find(Dos("\n20000\n0 1 2 0\n")), std::string::npos);
  EXPECT_NE(c.find(Dos("\n59997 59998 59999 0\n")), std::string::npos);
  EXPECT_EQ(Beeps(r.out), 1);
}

TEST(Konvert, AFailedWriteLeavesTheTargetAndTheRunGoesOn) {
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("B.RAW", kOneRaw);
  d.Write("C.RAW", kOneRaw);
  // A directory where B.OBT would go: it exists, so the question comes; Enter confirms, and no
  // file may replace it, root or not.
  fs::create_directory(d.path + "/B.OBT");
  d.Write("B.OBT/inside", "keep");
  RunResult r = RunIn(d, "*.RAW", "TAB 1 2 3 F4 F1 J ENTER ESC");
  EXPECT_EQ(d.Read("A.OBT"), kOneObt);
  EXPECT_EQ(d.Read("C.OBT"), kOneObt);
  EXPECT_TRUE(fs::is_directory(d.path + "/B.OBT"));
  EXPECT_EQ(d.Read("B.OBT/inside"), "keep");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.RAW", "B.OBT", "B.RAW", "C.OBT", "C.RAW"}));
  EXPECT_EQ(Beeps(r.out), 2);   // the question, then the refusal
}

TEST(Konvert, AReadOnlyTargetIsNotReplaced) {
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("B.RAW", kOtherRaw);
  std::string old = d.Write("A.OBT", kOldObt);
  fs::permissions(old, fs::perms::owner_read | fs::perms::group_read);
  // The file exists for every user, root included: the question comes, ENTER confirms, and the
  // write is refused by the file's bits for every user alike; the file stays.
  RunResult r = RunIn(d, "*.RAW", "TAB 1 F4 F1 J ENTER ESC");
  EXPECT_EQ(d.Read("A.OBT"), kOldObt);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.RAW", "B.RAW"}));
  EXPECT_EQ(Beeps(r.out), 2);
  struct stat st {};
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0440u);
}

// A user converting in a directory of their own, where the target belongs to someone else (root)
// and is not theirs to write: it is asked about, refused with the window's message, and stays
// exactly as it was.
TEST(Konvert, ATargetOfAnotherUserIsNotReplaced) {
  TestUser user;
  std::string why;
  if (!SecondUser(user, why)) GTEST_SKIP() << why;
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("B.RAW", kOtherRaw);
  std::string foreign = d.Write("A.OBT", kOldObt);
  ASSERT_EQ(chmod(foreign.c_str(), 0644), 0);
  for (const char* own : {"", "/A.RAW", "/B.RAW"}) ASSERT_EQ(chown((d.path + own).c_str(), user.uid, user.gid), 0);
  ZoxChild c = StartZox({"*.RAW"}, d.path, "TAB 1 F4 F1 J ENTER ESC", {}, &user);
  RunResult r = FinishZox(c, "", 60);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(d.Read("A.OBT"), kOldObt);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.RAW", "B.RAW"}));   // no temporary file
  EXPECT_EQ(Beeps(r.out), 2);   // the question, then the refusal
  struct stat st {};
  ASSERT_EQ(stat(foreign.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// An overwritten object keeps the rights (and the group) of the file it replaces.
TEST(Konvert, AnOverwrittenTargetKeepsItsMode) {
  for (mode_t m : {0600, 0640, 0664}) {
    TempDir d;
    d.Write("A.RAW", kOneRaw);
    d.Write("B.RAW", kOtherRaw);
    std::string old = d.Write("A.OBT", kOldObt);
    ASSERT_EQ(chmod(old.c_str(), m), 0);
    RunIn(d, "*.RAW", "TAB 1 F4 F1 J ENTER ESC");
    EXPECT_EQ(d.Read("A.OBT"), kOneObt);
    struct stat st {};
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, m) << std::oct << m;
  }
}

// DOS saw no case in names: a target whose name differs only in case is the file that exists.
TEST(Konvert, ANameThatDiffersOnlyInCaseIsTheExistingFile) {
  struct Case {
    const char* what;
    std::string existing, keys;
    std::vector<std::string> after;   // the directory afterwards
    std::string written;               // the file that holds the converted object
    int beeps;
  } cases[] = {
      {"Enter replaces r.obt", "r.obt", "ENTER", {"R.RAW", "S.RAW", "r.obt"}, "r.obt", 1},
      {"a typed name in another case is asked about again", "t.Obt", "CTRL-X t ENTER ENTER",
       {"R.RAW", "S.RAW", "r.obt", "t.Obt"}, "t.Obt", 2},
  };
  for (auto& c : cases) {
    TempDir d;
    d.Write("R.RAW", kOneRaw);
    d.Write("S.RAW", kOtherRaw);
    d.Write("r.obt", kOldObt);
    d.Write(c.existing, kOldObt);
    RunResult r = RunIn(d, "*.RAW", "TAB 1 F4 F1 J " + c.keys + " ESC");
    EXPECT_EQ(d.List(), c.after) << c.what;
    EXPECT_EQ(d.Read(c.written), kOneObt) << c.what;
    EXPECT_EQ(Beeps(r.out), c.beeps) << c.what;
  }
}

// Two marked objects of one name: the second is asked about the file the first has just written.
TEST(Konvert, TheSecondOfOneNameIsAskedAboutTheFirstsFile) {
  TempDir d;
  d.Write("A.RAW", kOneRaw);
  d.Write("a.raw", kOtherRaw);
  const std::string otherObt = Dos("HM_OBT\n1.000000\n3\n0 0 0\n5000 0 0\n0 5000 0\n1\n0 1 2 0\n");
  RunResult r = RunIn(d, "*.RAW", "TAB 1 2 F4 F1 J CTRL-X B ENTER ESC");
  EXPECT_EQ(Beeps(r.out), 1);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.RAW", "B.OBT", "a.raw"}));
  std::vector<std::string> got = {d.Read("A.OBT"), d.Read("B.OBT")}, want = {kOneObt, otherObt};
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// The stem is cut to 8 bytes, but never inside a character: aääää.RAW becomes aäää.OBT.
TEST(Konvert, TheCutStemIsAWholeName) {
  TempDir d;
  const std::string stem = "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4";
  d.Write(stem + ".RAW", kOneRaw);
  d.Write("S.RAW", kOtherRaw);
  RunIn(d, "*.RAW", "TAB 2 F4 F1 J ESC");   // row 2: S.RAW sorts first
  EXPECT_EQ(d.List(), (std::vector<std::string>{"S.RAW", "a\xC3\xA4\xC3\xA4\xC3\xA4.OBT", stem + ".RAW"}));
  EXPECT_EQ(d.Read("a\xC3\xA4\xC3\xA4\xC3\xA4.OBT"), kOneObt);
}

// Reads an OBT file's points and triangles.
struct Obt {
  std::vector<std::array<long, 3>> pts;
  std::vector<std::array<long, 4>> tris;
};
Obt ParseObt(const std::string& text) {
  std::istringstream in(text);
  std::string id, ver;
  in >> id >> ver;
  Obt o;
  long n;
  in >> n;
  o.pts.resize(size_t(n));
  for (auto& p : o.pts) in >> p[0] >> p[1] >> p[2];
  in >> n;
  o.tris.resize(size_t(n));
  for (auto& t : o.tris) in >> t[0] >> t[1] >> t[2] >> t[3];
  return o;
}

TEST(Konvert, RoundTripKeepsTheTrianglesInOrder) {
  // Coordinates are multiples of 25, so that each is an exact binary fraction in the RAW file;
  // the largest magnitude is 1000, so the way back scales by 32767 / (1000 * 100) * 100.
  const std::vector<std::array<long, 3>> pts = {
      {0, 0, 0}, {1000, -25, 50}, {-975, 500, -1000}, {325, -650, 775}, {-25, 25, 125}};
  const std::vector<std::array<long, 4>> tris = {{0, 1, 2, 4}, {2, 3, 0, 2}, {4, 4, 1, 4}, {3, 1, 4, 7}};
  std::string obt = "HM_OBT\n1.000000\n" + std::to_string(pts.size()) + "\n";
  for (auto& p : pts) obt += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
  obt += std::to_string(tris.size()) + "\n";
  for (auto& t : tris)
    obt += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + " " + std::to_string(t[3]) + "\n";
  TempDir d;
  d.Write("X.OBT", Dos(obt));
  d.Write("Y.OBT", kOldObt);
  RunIn(d, "*.OBT", "TAB 1 F4 F2 J ESC");
  ASSERT_TRUE(d.Exists("X.RAW"));
  d.Write("Y.RAW", kOtherRaw);
  // X.OBT exists: ENTER overwrites it with the way back.
  RunIn(d, "*.RAW", "TAB 1 F4 F1 J ENTER ESC");
  Obt back = ParseObt(d.Read("X.OBT"));

  auto scaled = [](long c) {   // c * 32767 / 1000, halves away from zero
    long a = std::labs(c) * 32767, q = (2 * a + 1000) / 2000;
    return c < 0 ? -q : q;
  };
  // Texture names give colours in the order they first appear.
  std::vector<long> seen;
  ASSERT_EQ(back.tris.size(), tris.size());
  ASSERT_EQ(back.pts.size(), 3 * tris.size());
  for (size_t t = 0; t < tris.size(); ++t) {
    auto it = std::find(seen.begin(), seen.end(), tris[t][3]);
    long colour = it - seen.begin();
    if (it == seen.end()) seen.push_back(tris[t][3]);
    EXPECT_EQ(back.tris[t], (std::array<long, 4>{long(3 * t), long(3 * t + 1), long(3 * t + 2), colour})) << t;
    for (int k = 0; k < 3; ++k) {
      const auto& want = pts[size_t(tris[t][k])];
      EXPECT_EQ(back.pts[3 * t + k], (std::array<long, 3>{scaled(want[0]), scaled(want[1]), scaled(want[2])}))
          << "triangle " << t << " corner " << k;
    }
  }
}

}  // namespace
