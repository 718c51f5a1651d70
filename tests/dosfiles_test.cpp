// The DOS file services on real files in a temporary directory: the path split, wildcard rules,
// the search, packed time stamps, text files read through a small buffer and written safely,
// and existence, rename and erase.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfiles.h"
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

TEST(FSplit, Table) {
  struct C { const char* in; const char* dir; const char* name; const char* ext; } cases[] = {
      {"ROBOT.OBT", "", "ROBOT", ".OBT"},
      {"ROBOT", "", "ROBOT", ""},
      {"/tmp/obj/robot.raw", "/tmp/obj/", "robot", ".raw"},
      {"C:\\OBJ\\*.OBT", "C:\\OBJ\\", "*", ".OBT"},
      {"a/b\\c.d", "a/b\\", "c", ".d"},
      {"x.y.z.OBT", "", "x.y.z", ".OBT"},
      {"dir.v2/file", "dir.v2/", "file", ""},
      {"my objects/ein langer Name.OBT", "my objects/", "ein langer Name", ".OBT"},
      {"VERYLONGNAME123.OBTX", "", "VERYLONGNAME123", ".OBTX"},
      {"sub/", "sub/", "", ""},
      {".hidden", "", "", ".hidden"},
      {"", "", "", ""},
  };
  for (const C& c : cases) {
    std::string d = "?", n = "?", e = "?";
    FSplit(c.in, d, n, e);
    EXPECT_EQ(d, c.dir) << c.in;
    EXPECT_EQ(n, c.name) << c.in;
    EXPECT_EQ(e, c.ext) << c.in;
  }
}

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
  for (const char* n : {"b.OBT", "B.OBT", "a.obt", "A b.OBT", "_x.OBT", ".hid.OBT", "x.RAW", "zz.OBTX", "Z.OBT"})
    t.Write(n, "x");
  ASSERT_EQ(mkdir((t.path + "/Dir.obt").c_str(), 0755), 0);
  std::vector<std::string> want = {".hid.OBT", "A b.OBT", "B.OBT", "Dir.obt", "Z.OBT", "_x.OBT", "a.obt", "b.OBT"};
  EXPECT_EQ(Names(DosFindAll(t.path + "/*.OBT")), want);
  // The same directory written with DOS separators.
  EXPECT_EQ(Names(DosFindAll(t.path + "\\*.obt")), want);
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

  // The target name is taken by a directory: the final move fails.
  ASSERT_EQ(mkdir((t.path + "/Ordner.OBT").c_str(), 0755), 0);
  t.Write("Ordner.OBT/inhalt", "x");
  ASSERT_TRUE(f.OpenWrite(t.path + "/Ordner.OBT", buf, sizeof buf, err)) << err;
  f.Write("HM_OBT\r\n");
  err.clear();
  EXPECT_FALSE(f.Commit(err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(t.List(), std::vector<std::string>{"Ordner.OBT"});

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

TEST(DosFileExists, OpensForReadingAndWriting) {
  TempDir t;
  std::string p = t.Write("da.OBT", "x");
  EXPECT_TRUE(DosFileExists(p));
  EXPECT_TRUE(DosFileExists(t.path + "\\da.OBT"));
  EXPECT_FALSE(DosFileExists(t.path + "/fehlt.OBT"));
  EXPECT_FALSE(DosFileExists(t.path));
  EXPECT_FALSE(DosFileExists(""));
  if (geteuid() != 0) {   // root opens a read-only file for writing all the same
    chmod(p.c_str(), 0444);
    EXPECT_FALSE(DosFileExists(p));
  }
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

TEST(DosErrorText, AsciiTexts) {
  EXPECT_EQ(DosErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(DosErrorText(EEXIST), "File exists");
  EXPECT_FALSE(DosErrorText(99999).empty());
}
