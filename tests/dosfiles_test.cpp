// The DOS file services on real files in a temporary directory: wildcard rules,
// the search, packed time stamps, text files read through a small buffer and written safely,
// and existence, rename and erase.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dosfiles.h"
#include "platform/process.h"
#include "support/zoxrun.h"

namespace {

struct Tz {
  explicit Tz(const char* tz) {
    const char* old = getenv("TZ");
    had = old != nullptr;
    if (had) keep = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Tz() {
    if (had) setenv("TZ", keep.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool had = false;
  std::string keep;
};

std::vector<std::string> Names(const std::vector<DosSearchRec>& v) {
  std::vector<std::string> n;
  for (const auto& r : v) n.push_back(r.Name);
  return n;
}

std::string ReadAll(DosTextFile& f) {
  std::string s;
  for (int c; (c = f.Get()) >= 0;) s += char(c);
  return s;
}

}  // namespace

TEST(DosMatch, WildcardRules) {
  struct C { const char* pat; const char* name; bool want; } cases[] = {
      {"ROBOT.OBT", "ROBOT.OBT", true},
      {"ROBOT.OBT", "robot.obt", true},
      {"robot.obt", "RoBoT.ObT", true},
      {"ROBOT.OBT", "ROBOT.RAW", false},
      {"ROBOT.OBT", "ROBOTS.OBT", false},
      {"ROBOT.OBT", "ROBO.OBT", false},
      {"*.OBT", "anything at all.obt", true},
      {"*.OBT", ".OBT", true},                 // empty name part
      {"*.OBT", "A.OBT.BAK", false},
      {"*.OBT", "A.B.OBT", true},              // split at the last dot
      {"A*.OBT", "A.OBT", true},
      {"A*.OBT", "ABC.OBT", true},
      {"A*.OBT", "BA.OBT", false},
      {"A*Z.OBT", "AXYQ.OBT", true},           // '*' takes the rest, what follows is ignored
      {"?.OBT", "A.OBT", true},
      {"?.OBT", "AB.OBT", false},
      {"??.OBT", "A.OBT", true},               // '?' takes nothing at the end
      {"A?.OBT", "A.OBT", true},
      {"A?B.OBT", "AB.OBT", false},            // not in the middle
      {"A?B.OBT", "AXB.OBT", true},
      {"*.O?T", "X.OBT", true},
      {"*.O??", "X.O", true},
      {"*.OB?", "X.OBTX", false},
      {"*.*", "NOEXT", true},
      {"*", "NOEXT", true},
      {"*", "X.OBT", false},                   // no dot: empty extension
      {"*.", "NOEXT", true},
      {"\x81*.OBT", "\x81" "ber.obt", true},     // bytes above 127 compare as they are
      {"\x81*.OBT", "\x9a""ber.obt", false},
  };
  for (const C& c : cases) EXPECT_EQ(DosMatch(c.pat, c.name), c.want) << c.pat << " vs " << c.name;
}

TEST(PackDosTime, KnownDates) {
  Tz utc("UTC0");
  struct C { long long t; uint32_t want; } cases[] = {
      {315532800, 0x00210000u},     // 1980-01-01 00:00:00
      {803223930, 0x1ECF6DAFu},     // 1995-06-15 13:45:30
      {803223931, 0x1ECF6DAFu},     // odd seconds halve down
      {1709251199, 0x585DBF7Du},    // 2024-02-29 23:59:59
      {2335219201, 0x80210000u},    // 2044-01-01 00:00:01: the date's top bit, a negative Longint
      {4354819199, 0xFF9FBF7Du},    // 2107-12-31 23:59:59, the last DOS moment
      {4354819200, 0xFF9FBF7Du},    // later times clamp to it
      {0, 0x00210000u},             // before 1980 clamps to its start
      {-86400, 0x00210000u},
  };
  for (const C& c : cases) EXPECT_EQ(uint32_t(PackDosTime(c.t)), c.want) << c.t;
}

TEST(PackDosTime, UsesLocalTime) {
  Tz cet("XYZ-2");   // two hours east of UTC, no daylight saving
  // 1995-06-15 13:45:30 UTC is 15:45:30 local.
  EXPECT_EQ(uint32_t(PackDosTime(803223930)), 0x1ECF7DAFu);
}

TEST(DosFindAll, ByteOrderDirectoriesHiddenAndNoDir) {
  TempDir t;
  for (const char* n : {"b.OBT", "B.OBT", "a.obt", "A b.OBT", "_x.OBT", ".hid.OBT", "x.RAW", "zz.OBTX", "Z.OBT",
                        "a\\b.OBT"})
    t.Write(n, "x");
  ASSERT_EQ(mkdir((t.path + "/Dir.obt").c_str(), 0755), 0);
  // A backslash is a letter of a name: "a\b.OBT" is listed, in byte order ('\\' is 0x5C).
  std::vector<std::string> want = {".hid.OBT", "A b.OBT", "B.OBT", "Dir.obt", "Z.OBT", "_x.OBT", "a.obt", "a\\b.OBT",
                                   "b.OBT"};
  EXPECT_EQ(Names(DosFindAll(t.path + "/*.OBT")), want);
  // ... and no separator: this pattern names files of the directory above whose names start so.
  EXPECT_TRUE(DosFindAll(t.path + "\\*.obt").empty());
  EXPECT_EQ(Names(DosFindAll(t.path + "/?.RAW")), std::vector<std::string>{"x.RAW"});
  EXPECT_TRUE(DosFindAll(t.path + "/missing/*.OBT").empty());
  EXPECT_TRUE(DosFindAll(t.path + "/b.OBT/*.OBT").empty());   // a file is no directory
}

TEST(DosFindAll, CurrentDirectoryWhenThePatternHasNone) {
  TempDir t;
  t.Write("only.OBT", "123");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(t.path.c_str()), 0);
  auto v = DosFindAll("*.OBT");
  ASSERT_EQ(chdir(old), 0);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].Name, "only.OBT");
  EXPECT_EQ(v[0].Size, 3);
}

TEST(DosFindAll, TimeAndSize) {
  Tz utc("UTC0");
  TempDir t;
  std::string p = t.Write("Zeit.OBT", std::string(1234, 'x'));
  timespec ts[2] = {{803223930, 0}, {803223930, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
  // A sparse file past 2 GB: the size saturates instead of wrapping negative.
  std::string big = t.path + "/Gross.OBT";
  int h = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(h, 0);
  bool sparse = ftruncate(h, 3000000000LL) == 0;
  close(h);
  auto v = DosFindAll(t.path + "/*.OBT");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].Name, "Zeit.OBT");
  EXPECT_EQ(uint32_t(v[1].Time), 0x1ECF6DAFu);
  EXPECT_EQ(v[1].Size, 1234);
  if (sparse) {
    EXPECT_EQ(v[0].Size, INT32_MAX);
  }
}

TEST(DosTextFile, ReadsAcrossRefillsAndStopsAtCtrlZ) {
  TempDir t;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "Zeile " + std::to_string(i) + "\r\n";
  struct C { std::string bytes, want; } cases[] = {
      {text, text},
      {text + "\x1A" + "nach dem Ende\r\n", text},
      {text.substr(0, 7) + "\x1A" + text, text.substr(0, 7)},   // Ctrl-Z exactly on a buffer edge
      {text.substr(0, 8) + "\x1A", text.substr(0, 8)},
      {"\x1A" + text, ""},
      {"", ""},
  };
  for (size_t bufSize : {1u, 7u, 32000u}) {
    for (const C& c : cases) {
      std::string p = t.Write("t.OBT", c.bytes);
      std::vector<uint8_t> buf(bufSize);
      DosTextFile f;
      std::string err;
      ASSERT_TRUE(f.OpenRead(p, buf.data(), buf.size(), err)) << err;
      EXPECT_EQ(f.size, int64_t(c.bytes.size()));
      EXPECT_EQ(ReadAll(f), c.want) << bufSize;
      EXPECT_TRUE(f.Eof());
      EXPECT_EQ(f.Peek(), -1);
      EXPECT_FALSE(f.Fill());
    }
  }
}

TEST(DosTextFile, OpenReadRefusals) {
  TempDir t;
  uint8_t buf[16];
  DosTextFile f;
  std::string err;
  EXPECT_FALSE(f.OpenRead(t.path + "/missing.OBT", buf, sizeof buf, err));
  EXPECT_FALSE(err.empty());
  err.clear();
  EXPECT_FALSE(f.OpenRead(t.path, buf, sizeof buf, err));
  EXPECT_EQ(err, DosErrorText(EISDIR));
  if (geteuid() != 0) {
    std::string p = t.Write("geheim.OBT", "x");
    chmod(p.c_str(), 0);
    err.clear();
    EXPECT_FALSE(f.OpenRead(p, buf, sizeof buf, err));
    EXPECT_EQ(err, DosErrorText(EACCES));
  }
  EXPECT_FALSE(f.IsOpen());
}

TEST(DosTextFile, OnlyRegularFilesAreRead) {
  // A device would be read for ever and a FIFO waits for its writer: neither is opened. This
  // test holds the FIFO's writing end itself, so that a reader would find an idle writer.
  TempDir t;
  const std::string fifo = t.path + "/F.OBT";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(symlink("/dev/zero", (t.path + "/Z.OBT").c_str()), 0);
  ASSERT_EQ(symlink(fifo.c_str(), (t.path + "/L.RAW").c_str()), 0);
  uint8_t buf[16];
  DosTextFile f;
  for (const char* name : {"F.OBT", "Z.OBT", "L.RAW"}) {
    std::string err;
    EXPECT_FALSE(f.OpenRead(t.path + "/" + name, buf, sizeof buf, err)) << name;
    EXPECT_FALSE(err.empty()) << name;
    EXPECT_FALSE(f.IsOpen()) << name;
  }
  std::string err;
  EXPECT_FALSE(f.OpenRead("/dev/zero", buf, sizeof buf, err));
  // A link to a regular file is read as that file.
  t.Write("echt.OBT", "HM_OBT");
  ASSERT_EQ(symlink("echt.OBT", (t.path + "/E.OBT").c_str()), 0);
  ASSERT_TRUE(f.OpenRead(t.path + "/E.OBT", buf, sizeof buf, err)) << err;
  EXPECT_EQ(ReadAll(f), "HM_OBT");
  f.Close();
  close(writer);
}

TEST(DosTextFile, WriteCommitsThroughATemporaryFile) {
  TempDir t;
  t.Write("Ziel.RAW", "alter Inhalt");
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "1.00000 2.00000 3.00000 " + std::to_string(i) + "\r\n";
  uint8_t buf[100];
  DosTextFile f;
  std::string err;
  ASSERT_TRUE(f.OpenWrite(t.path + "/Ziel.RAW", buf, sizeof buf, err)) << err;
  for (size_t k = 0; k < body.size(); k += 37) f.Write(body.substr(k, 37));
  EXPECT_EQ(t.Read("Ziel.RAW"), "alter Inhalt");   // untouched until the commit
  ASSERT_TRUE(f.Commit(err)) << err;
  EXPECT_EQ(t.Read("Ziel.RAW"), body);
  EXPECT_EQ(t.List(), std::vector<std::string>{"Ziel.RAW"});
  struct stat st {};
  ASSERT_EQ(stat((t.path + "/Ziel.RAW").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  // A new file, in a directory with a space in its name.
  ASSERT_EQ(mkdir((t.path + "/mit Leer").c_str(), 0755), 0);
  ASSERT_TRUE(f.OpenWrite(t.path + "/mit Leer/Neu 1.OBT", buf, sizeof buf, err)) << err;
  f.Write("HM_OBT\r\n");
  ASSERT_TRUE(f.Commit(err)) << err;
  EXPECT_EQ(t.Read("mit Leer/Neu 1.OBT"), "HM_OBT\r\n");
}

TEST(DosTextFile, AWriteThatMayNotReplaceLeavesWhatIsThere) {
  TempDir t;
  t.Write("Alt.OBT", "alt");
  uint8_t buf[16];
  DosTextFile f;
  std::string err;
  EXPECT_FALSE(f.OpenWrite(t.path + "/Alt.OBT", buf, sizeof buf, err, false));
  EXPECT_EQ(err, DosErrorText(EEXIST));
  // A file that appears under the name while the new one is written stays as it came.
  ASSERT_TRUE(f.OpenWrite(t.path + "/Neu.OBT", buf, sizeof buf, err, false)) << err;
  f.Write(std::string(100, 'n'));
  t.Write("Neu.OBT", "dazwischen");
  err.clear();
  EXPECT_FALSE(f.Commit(err));
  EXPECT_EQ(err, DosErrorText(EEXIST));
  EXPECT_EQ(t.Read("Neu.OBT"), "dazwischen");
  EXPECT_EQ(t.List(), (std::vector<std::string>{"Alt.OBT", "Neu.OBT"}));
  // Nothing in the way: written as any other.
  ASSERT_TRUE(f.OpenWrite(t.path + "/Frei.OBT", buf, sizeof buf, err, false)) << err;
  f.Write(std::string(100, 'n'));
  ASSERT_TRUE(f.Commit(err)) << err;
  EXPECT_EQ(t.Read("Frei.OBT"), std::string(100, 'n'));
  EXPECT_EQ(t.List(), (std::vector<std::string>{"Alt.OBT", "Frei.OBT", "Neu.OBT"}));
}

TEST(DosTextFile, CloseWithoutCommitDiscards) {
  TempDir t;
  t.Write("Ziel.OBT", "alt");
  uint8_t buf[8];
  {
    DosTextFile f;
    std::string err;
    ASSERT_TRUE(f.OpenWrite(t.path + "/Ziel.OBT", buf, sizeof buf, err));
    f.Write(std::string(100, 'n'));
    f.Close();
    EXPECT_EQ(t.List(), std::vector<std::string>{"Ziel.OBT"});
  }
  {
    DosTextFile f;   // the destructor discards as well
    std::string err;
    ASSERT_TRUE(f.OpenWrite(t.path + "/Neu.OBT", buf, sizeof buf, err));
    f.Write("x");
  }
  EXPECT_EQ(t.List(), std::vector<std::string>{"Ziel.OBT"});
  EXPECT_EQ(t.Read("Ziel.OBT"), "alt");
}

TEST(DosTextFile, FailedWritesLeaveTheTargetAndNoTemporaryFile) {
  TempDir t;
  uint8_t buf[64];
  std::string err;
  DosTextFile f;
  // No such directory: nothing can be created.
  EXPECT_FALSE(f.OpenWrite(t.path + "/fehlt/Ziel.OBT", buf, sizeof buf, err));
  EXPECT_FALSE(err.empty());

  // The target name is taken by a directory: refused before anything is written.
  ASSERT_EQ(mkdir((t.path + "/Ordner.OBT").c_str(), 0755), 0);
  t.Write("Ordner.OBT/inhalt", "x");
  err.clear();
  EXPECT_FALSE(f.OpenWrite(t.path + "/Ordner.OBT", buf, sizeof buf, err));
  EXPECT_EQ(err, DosErrorText(EISDIR));
  EXPECT_EQ(t.List(), std::vector<std::string>{"Ordner.OBT"});
  EXPECT_EQ(t.Read("Ordner.OBT/inhalt"), "x");

  // The disk runs full in the middle (a file size limit stops even root).
  t.Write("Ziel.OBT", "alter Inhalt");
  rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_TRUE(f.OpenWrite(t.path + "/Ziel.OBT", buf, sizeof buf, err)) << err;
  for (int i = 0; i < 100; ++i) f.Write("0123456789012345678901234567890123456789\r\n");
  bool failedEarly = f.failed;
  err.clear();
  bool ok = f.Commit(err);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(failedEarly);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, DosErrorText(EFBIG));
  EXPECT_EQ(t.Read("Ziel.OBT"), "alter Inhalt");
  EXPECT_EQ(t.List(), (std::vector<std::string>{"Ordner.OBT", "Ziel.OBT"}));

  // Commit with nothing open is refused, not reported as success.
  EXPECT_FALSE(f.Commit(err));
}

TEST(DosFileExists, EveryEntryCountsWhateverItsRightsAndCase) {
  TempDir t;
  std::string p = t.Write("da.OBT", "x");
  std::string ro = t.Write("nur.OBT", "x");
  chmod(ro.c_str(), 0444);
  ASSERT_EQ(mkdir((t.path + "/Dir.OBT").c_str(), 0755), 0);
  ASSERT_EQ(symlink("weg", (t.path + "/Link.OBT").c_str()), 0);
  ASSERT_EQ(mkfifo((t.path + "/F.RAW").c_str(), 0644), 0);
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {p, true},
      {t.path + "\\da.OBT", false},   // a backslash is no separator
      {t.path + "/DA.obt", true},      // the same name to DOS
      {t.path + "/Da.Obt", true},
      {ro, true},                      // read-only: exists for every user, root too
      {t.path + "/NUR.OBT", true},
      {t.path + "/Dir.OBT", true},     // a directory
      {t.path + "/dir.obt", true},
      {t.path + "/Link.OBT", true},    // a dangling link
      {t.path + "/f.raw", true},       // a FIFO: seen, never opened
      {t.path + "/fehlt.OBT", false},
      {t.path + "/da.OB", false},
      {t.path + "/da.OBT2", false},
      {t.path, true},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DosFileExists(c.path), c.exists) << c.path;
}

TEST(DosExistingName, TheEntryADosNameMeans) {
  TempDir t;
  t.Write("r.obt", "klein");
  t.Write("Ab.OBT", "1");
  t.Write("AB.OBT", "2");
  const struct {
    std::string asked, found;
  } cases[] = {
      {"R.OBT", "r.obt"},
      {"r.OBT", "r.obt"},
      {"r.obt", "r.obt"},
      {"AB.OBT", "AB.OBT"},   // an exact match wins
      {"ab.obt", "AB.OBT"},   // else the first in byte order
      {"X.OBT", "X.OBT"},     // nothing there: the name as asked
  };
  for (const auto& c : cases) EXPECT_EQ(DosExistingName(t.path + "/" + c.asked), t.path + "/" + c.found) << c.asked;
  EXPECT_EQ(DosExistingName(""), "");
}

// A batch's listing of its directory gives the answers of a fresh reading, and follows the
// program's own writes, renames and erases there; what another program does meanwhile it does not see.
TEST(DosDirListing, TheAnswersOfAFreshReadingReadOnce) {
  TempDir t;
  t.Write("r.obt", "klein");
  t.Write("Ab.OBT", "1");
  t.Write("AB.OBT", "2");
  chmod(t.Write("nur.OBT", "x").c_str(), 0444);
  ASSERT_EQ(mkdir((t.path + "/Dir.OBT").c_str(), 0755), 0);
  ASSERT_EQ(symlink("weg", (t.path + "/Link.OBT").c_str()), 0);
  t.Write("Dir.OBT/innen.OBT", "x");
  const std::vector<std::string> asked = {
      "R.OBT", "r.obt", "AB.OBT", "ab.obt", "aB.oBt", "NUR.OBT", "dir.obt", "link.obt", "X.OBT", "r.ob",
      "Dir.OBT/INNEN.OBT", "Dir.OBT/fehlt.OBT", "\\r.OBT"};
  struct Answer {
    std::string name;
    bool exists;
    bool operator==(const Answer&) const = default;
  };
  auto answers = [&] {
    std::vector<Answer> a;
    for (const std::string& n : asked) {
      const std::string p = n[0] == '\\' ? t.path + n : t.path + "/" + n;
      a.push_back({DosExistingName(p), DosFileExists(p)});
    }
    return a;
  };
  const std::vector<Answer> fresh = answers();
  EXPECT_EQ(fresh[3].name, t.path + "/AB.OBT");
  EXPECT_EQ(fresh[0].name, t.path + "/r.obt");
  EXPECT_FALSE(fresh[8].exists);
  {
    DosDirListing listing(t.path);
    EXPECT_EQ(answers(), fresh);

    // Written, renamed, erased by the program: seen at once.
    uint8_t buf[16];
    DosTextFile f;
    std::string err;
    ASSERT_TRUE(f.OpenWrite(t.path + "/neu.raw", buf, sizeof buf, err)) << err;
    f.Write("1 2 3");
    EXPECT_FALSE(DosFileExists(t.path + "/NEU.RAW"));   // not before the commit
    ASSERT_TRUE(f.Commit(err)) << err;
    EXPECT_TRUE(DosFileExists(t.path + "/NEU.RAW"));
    EXPECT_EQ(DosExistingName(t.path + "/NEU.RAW"), t.path + "/neu.raw");
    ASSERT_EQ(DosRename(t.path + "/neu.raw", t.path + "/Anders.RAW"), 0);
    EXPECT_FALSE(DosFileExists(t.path + "/NEU.RAW"));
    EXPECT_EQ(DosExistingName(t.path + "/anders.raw"), t.path + "/Anders.RAW");
    ASSERT_EQ(DosErase(t.path + "/AB.OBT"), 0);
    EXPECT_EQ(DosExistingName(t.path + "/ab.obt"), t.path + "/Ab.OBT");
    EXPECT_EQ(DosErase(t.path + "/Dir.OBT"), EISDIR);   // refused: still there
    EXPECT_TRUE(DosFileExists(t.path + "/DIR.OBT"));

    // Another program's file: the listing was read once and does not know it.
    t.Write("fremd.OBT", "x");
    EXPECT_FALSE(DosFileExists(t.path + "/FREMD.OBT"));
    {
      // A listing of another directory stands in for this one while it lives.
      DosDirListing other(t.path + "/Dir.OBT/");
      EXPECT_TRUE(DosFileExists(t.path + "/FREMD.OBT"));
      EXPECT_EQ(DosExistingName(t.path + "/Dir.OBT/INNEN.obt"), t.path + "/Dir.OBT/innen.OBT");
    }
    EXPECT_FALSE(DosFileExists(t.path + "/FREMD.OBT"));
  }
  // Gone with its listing: every question reads afresh.
  EXPECT_TRUE(DosFileExists(t.path + "/FREMD.OBT"));
  EXPECT_EQ(DosExistingName(t.path + "/ab.obt"), t.path + "/Ab.OBT");
  // A directory that cannot be read has no listing: the questions read as without one.
  DosDirListing none(t.path + "/fehlt");
  EXPECT_TRUE(DosFileExists(t.path + "/FREMD.OBT"));
}

TEST(DosRename, NeverReplaces) {
  TempDir t;
  t.Write("A.OBT", "a");
  t.Write("B.OBT", "b");
  EXPECT_EQ(DosRename(t.path + "/A.OBT", t.path + "/B.OBT"), EEXIST);
  EXPECT_EQ(t.Read("A.OBT"), "a");
  EXPECT_EQ(t.Read("B.OBT"), "b");
  ASSERT_EQ(mkdir((t.path + "/D.OBT").c_str(), 0755), 0);
  EXPECT_EQ(DosRename(t.path + "/A.OBT", t.path + "/D.OBT"), EEXIST);
  EXPECT_EQ(DosRename(t.path + "/fehlt.OBT", t.path + "/C.OBT"), ENOENT);
  EXPECT_EQ(DosRename(t.path + "/A.OBT", t.path + "/neu name.OBT"), 0);
  EXPECT_EQ(t.Read("neu name.OBT"), "a");
  EXPECT_EQ(t.List(), (std::vector<std::string>{"B.OBT", "D.OBT", "neu name.OBT"}));
  // A name that differs only in case is taken too, unless it is the file itself.
  t.Write("c.obt", "c");
  EXPECT_EQ(DosRename(t.path + "/B.OBT", t.path + "/C.OBT"), EEXIST);
  EXPECT_EQ(DosRename(t.path + "/c.obt", t.path + "/C.OBT"), 0);
  EXPECT_EQ(t.List(), (std::vector<std::string>{"B.OBT", "C.OBT", "D.OBT", "neu name.OBT"}));
  EXPECT_EQ(t.Read("C.OBT"), "c");
}

TEST(DosTextFile, WhatTheSafeWriteRefuses) {
  // Nothing but a regular file the user may write by its bits is replaced, for root as for
  // everyone; each refusal leaves the entry exactly as it was and no temporary file.
  TempDir t;
  std::string ro = t.Write("NUR.OBT", "alt");
  chmod(ro.c_str(), 0444);
  ASSERT_EQ(mkdir((t.path + "/DIR.OBT").c_str(), 0755), 0);
  t.Write("echt.OBT", "echt");
  ASSERT_EQ(symlink("echt.OBT", (t.path + "/LINK.OBT").c_str()), 0);
  ASSERT_EQ(mkfifo((t.path + "/FIFO.OBT").c_str(), 0644), 0);
  const struct {
    const char* name;
    int why;
  } cases[] = {{"NUR.OBT", EACCES}, {"DIR.OBT", EISDIR}, {"LINK.OBT", EACCES}, {"FIFO.OBT", EACCES}};
  uint8_t buf[64];
  for (const auto& c : cases) {
    DosTextFile f;
    std::string err;
    EXPECT_FALSE(f.OpenWrite(t.path + "/" + c.name, buf, sizeof buf, err)) << c.name;
    EXPECT_EQ(err, DosErrorText(c.why)) << c.name;
  }
  EXPECT_EQ(t.List(), (std::vector<std::string>{"DIR.OBT", "FIFO.OBT", "LINK.OBT", "NUR.OBT", "echt.OBT"}));
  EXPECT_EQ(t.Read("NUR.OBT"), "alt");
  EXPECT_EQ(t.Read("echt.OBT"), "echt");
  struct stat st {};
  ASSERT_EQ(lstat((t.path + "/LINK.OBT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Replaces the file at path with text through the safe write; its status afterwards.
struct stat ReplacedWith(const std::string& path, const std::string& text) {
  uint8_t buf[64];
  DosTextFile f;
  std::string err;
  struct stat st {};
  EXPECT_TRUE(f.OpenWrite(path, buf, sizeof buf, err)) << err;
  f.Write(text);
  EXPECT_TRUE(f.Commit(err)) << err;
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st;
}

TEST(DosTextFile, TheReplacementKeepsModeOwnerAndGroup) {
  TempDir t;
  const mode_t modes[] = {0600, 0640, 0604, 0664, 0700};
  for (mode_t m : modes) {
    std::string p = t.Write("Z.OBT", "alt");
    ASSERT_EQ(chmod(p.c_str(), m), 0);
    EXPECT_EQ(ReplacedWith(p, "neu").st_mode & 0777, m) << std::oct << m;
    EXPECT_EQ(t.Read("Z.OBT"), "neu");
    unlink(p.c_str());
  }
  // Root may give the file back to its owner and group; it writes a file others may write.
  TestUser other;
  std::string why;
  if (!SecondUser(other, why)) GTEST_SKIP() << why;
  std::string p = t.Write("G.OBT", "alt");
  ASSERT_EQ(chown(p.c_str(), other.uid, other.gid), 0);
  ASSERT_EQ(chmod(p.c_str(), 0646), 0);
  struct stat st = ReplacedWith(p, "neu");
  EXPECT_EQ(st.st_uid, other.uid);
  EXPECT_EQ(st.st_gid, other.gid);
  EXPECT_EQ(st.st_mode & 0777, 0646u);
  uint8_t buf[64];
  DosTextFile f;
  std::string err;
  // The same file without the others' write bit is not root's to replace.
  ASSERT_EQ(chmod(p.c_str(), 0644), 0);
  EXPECT_FALSE(f.OpenWrite(p, buf, sizeof buf, err));
  EXPECT_EQ(err, DosErrorText(EACCES));
}

TEST(DosTextFile, ASignalDuringAWriteEndsInOrderWithoutTheTemporaryFile) {
  // In a child of its own: the signal is taken, the next block ends the run through the orderly
  // exit with 128 + the signal, and the temporary file is gone; the old target stays.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir t;
    t.Write("Z.RAW", "alt");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ZoxInstallSignals();
      static uint8_t buf[64];
      static DosTextFile f;
      std::string err;
      if (!f.OpenWrite(t.path + "/Z.RAW", buf, sizeof buf, err)) _exit(90);
      f.Write("0123456789");
      raise(sig);
      for (int i = 0; i < 100; ++i) f.Write("0123456789");   // fills the buffer: a flush
      _exit(91);   // never reached
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << sig;
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    EXPECT_EQ(t.List(), std::vector<std::string>{"Z.RAW"}) << sig;
    EXPECT_EQ(t.Read("Z.RAW"), "alt");
  }
}

TEST(DosCutName, NeverHalfACharacter) {
  const struct {
    std::string name;
    size_t n;
    std::string cut;
  } cases[] = {
      {"ROBOT", 8, "ROBOT"},
      {"LANGERNAME", 8, "LANGERNA"},
      {"a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 8, "a\xC3\xA4\xC3\xA4\xC3\xA4"},        // aääää -> aäää
      {"ab\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 8, "ab\xC3\xA4\xC3\xA4\xC3\xA4"},      // ends on a boundary
      {"abcdefg\xE2\x82\xAC", 8, "abcdefg"},                                          // euro sign
      {"abcdef\xE2\x82\xAC", 8, "abcdef"},
      {"abcde\xE2\x82\xAC", 8, "abcde\xE2\x82\xAC"},
      {"abcdefg\xF0\x9F\x98\x80x", 8, "abcdefg"},                                    // four bytes
      {"abcde\xF0\x9F\x98\x80x", 8, "abcde"},
      {"a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 12, "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"},
      {"abcdefg\x81\x94x", 8, "abcdefg\x81"},      // code page 437 bytes: no UTF-8, cut by count
      {"abcdefg\xE4x", 8, "abcdefg\xE4"},          // a lone lead byte
      {"", 8, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DosCutName(c.name, c.n), c.cut) << c.name;
}


TEST(DosErase, FilesOnly) {
  TempDir t;
  t.Write("weg.OBT", "x");
  ASSERT_EQ(mkdir((t.path + "/Dir.OBT").c_str(), 0755), 0);
  EXPECT_EQ(DosErase(t.path + "/weg.OBT"), 0);
  EXPECT_EQ(DosErase(t.path + "/weg.OBT"), ENOENT);
  EXPECT_NE(DosErase(t.path + "/Dir.OBT"), 0);
  EXPECT_EQ(t.List(), std::vector<std::string>{"Dir.OBT"});
}

TEST(DosErrorText, GermanReasonsForTheCommonOnes) {
  const struct {
    int err;
    const char* text;   // code page 437
  } cases[] = {
      {EACCES, "Zugriff verweigert"},
      {EPERM, "Zugriff verweigert"},
      {ENOSPC, "Datentr\x84ger voll"},
      {EDQUOT, "Datentr\x84ger voll"},
      {EROFS, "Dateisystem schreibgesch\x81tzt"},
      {EEXIST, "Datei existiert schon"},
      {ENOTEMPTY, "Datei existiert schon"},
      {ENOENT, "nicht gefunden"},
      {ENAMETOOLONG, "Name zu lang"},
      {EISDIR, "ist ein Verzeichnis"},
      {EFBIG, "Datei zu gro\xE1"},
      // The rare rest: the system's own text, in ASCII.
      {EXDEV, "Invalid cross-device link"},
      {EIO, "Input/output error"},
  };
  for (const auto& c : cases) EXPECT_EQ(DosErrorText(c.err), c.text) << c.err;
  EXPECT_FALSE(DosErrorText(99999).empty());
}
