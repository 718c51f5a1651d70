// What a careless user or an attacker brings, through the real binary: devices and FIFOs named
// like objects, signals in the middle of a write or a wait, key scripts that run out where the
// program holds memory, and extended-memory sizes it cannot take. Every run has a bound on its
// time; in the sanitizer build the same runs show that every end releases what it holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/support/browser_fixtures.h"
#include "tests/support/procwatch.h"

namespace {

using Names = std::vector<std::string>;

constexpr int kBound = 20;   // seconds; a run that takes longer has hung

std::string Tail(const RunResult& r) { return r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0) + r.err; }

// The sanitizer build reports leaks on standard error and changes the exit code; neither may
// happen on any end.
void ExpectCleanEnd(const RunResult& r, int code, const std::string& what) {
  EXPECT_FALSE(r.timedOut) << what;
  EXPECT_EQ(r.killedBy, 0) << what << ": not an orderly end";
  EXPECT_EQ(r.exitCode, code) << what << "\n" << Tail(r);
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << what << "\n" << r.err;
}

TEST(Hostile, DevicesAndFifosNamedLikeObjectsAreNotRead) {
  struct Case {
    const char* name;
    bool fifo;   // else a link to /dev/zero
  } cases[] = {{"Z.OBT", false}, {"Z.RAW", false}, {"F.OBT", true}, {"F.RAW", true}};
  for (const auto& c : cases) {
    TempDir d;
    const std::string p = d.path + "/" + c.name;
    int writer = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
      writer = open(p.c_str(), O_RDWR | O_NONBLOCK);   // a writer that never writes
      ASSERT_GE(writer, 0);
    } else {
      ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
    }
    ZoxChild child = StartZox({c.name}, d.path);
    RunResult r = FinishZox(child, "", kBound);
    if (writer >= 0) close(writer);
    ExpectCleanEnd(r, 1, c.name);
    EXPECT_NE(r.out.find(std::string("Datei nicht lesbar: ") + c.name + "\n"), std::string::npos) << c.name << r.out;
  }
}

// The message names the file as the directory spells it, its "ü" one letter on the console.
TEST(Hostile, AnUnreadableObjectIsNamedAsItIsSpelled) {
  for (const char* name : {"M\xC3\xBCll.OBT", "M\xC3\xBCll.RAW"}) {
    TempDir d;
    ASSERT_EQ(mkdir((d.path + "/" + name).c_str(), 0755), 0);   // a directory named like an object
    ZoxChild child = StartZox({name}, d.path);
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, 1, name);
    EXPECT_NE(r.out.find(std::string("Datei nicht lesbar: ") + name + "\n"), std::string::npos) << name << r.out;
  }
}

TEST(Hostile, TheBrowserShowsDevicesAndFifosAsFaultyRows) {
  TempDir d;
  d.Write("HOUSE.OBT", FlatObt());
  ASSERT_EQ(symlink("/dev/zero", (d.path + "/Z.OBT").c_str()), 0);
  ASSERT_EQ(mkfifo((d.path + "/F.OBT").c_str(), 0644), 0);
  int writer = open((d.path + "/F.OBT").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string shot = d.path + "/s.png";
  ZoxChild child = StartZox({"*"}, d.path, ("snap:" + shot + " ESC").c_str());
  RunResult r = FinishZox(child, "", kBound);
  close(writer);
  ExpectCleanEnd(r, 0, "browser");
  Snapshot s = ReadSnapshot(shot);
  unlink(shot.c_str());
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(Cells(s), "FoF......");   // F.OBT, HOUSE.OBT, Z.OBT
}

// An OBT object whose RAW form is large (three points, n triangles): its write takes long
// enough to be stopped in the middle.
std::string ManyTriangles(int n) {
  std::string s = "HM_OBT\n1.000000\n3\n-12345 2345 -3456\n23456 -4567 5678\n-7890 8901 -9012\n" +
                  std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) s += "0 1 2 3\n";
  return Dos(s);
}

TEST(Hostile, ASignalDuringAWriteLeavesNoTemporaryFile) {
  const std::string big = ManyTriangles(60000);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir d;
    d.Write("BIG.OBT", big);
    d.Write("S.OBT", FlatObt());
    // BIG.OBT to RAW; the run is stopped as soon as it writes: its file has no name yet (or, on
    // a file system without unnamed files, its temporary file is there).
    ZoxChild child = StartZox({"*"}, d.path, "TAB 1 F4 F2 J ESC");
    const bool stopped = WaitForWriteIn(child.pid, d.path, ".zox-", kBound) != 0;
    kill(child.pid, SIGSTOP);
    ASSERT_TRUE(stopped) << sig;
    ASSERT_TRUE(WaitStopped(child.pid, kBound)) << sig;
    // Stopped in the middle of the write: the target is not there.
    EXPECT_FALSE(d.Exists("BIG.RAW")) << sig;
    kill(child.pid, sig);
    kill(child.pid, SIGCONT);
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, 128 + sig, "signal " + std::to_string(sig));
    EXPECT_EQ(d.List(), (Names{"BIG.OBT", "S.OBT"})) << sig;
  }
}

// Waits until the run has written something to standard output (it flushes when it waits for a
// key), keeping what it read.
bool WaitForOutput(const ZoxChild& c, std::string& got) {
  pollfd p{c.out, POLLIN, 0};
  if (poll(&p, 1, kBound * 1000) <= 0) return false;
  char b[4096];
  ssize_t n = read(c.out, b, sizeof b);
  if (n > 0) got.append(b, size_t(n));
  return n > 0;
}

TEST(Hostile, ASignalWhileWaitingForAKeyEndsInOrder) {
  // Keys from standard input, which stays open: the run waits in the view (an object loaded)
  // or in the browser until the signal comes.
  const struct {
    std::vector<std::string> args;
    int sig;
  } cases[] = {
      {{"HOUSE.OBT"}, SIGTERM}, {{"HOUSE.OBT"}, SIGINT}, {{"HOUSE.OBT"}, SIGHUP}, {{"*"}, SIGTERM}};
  for (const auto& c : cases) {
    TempDir d;
    d.Write("HOUSE.OBT", FlatObt());
    d.Write("S.OBT", FlatObt());
    ZoxChild child = StartZox(c.args, d.path);
    std::string seen;
    ASSERT_TRUE(WaitForOutput(child, seen)) << c.sig;
    kill(child.pid, c.sig);
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, 128 + c.sig, c.args[0] + " " + std::to_string(c.sig));
  }
}

TEST(Hostile, AClosedOutputEndsInOrder) {
  // Whoever reads standard output has gone: the first write to it ends the run in order (128 +
  // SIGPIPE), and the writes of the end itself do not cut that short. On a busy machine the run
  // may have written all it writes before the pipe is closed, and then ends on its keys (3): such
  // a run is tried again.
  RunResult r;
  for (int attempt = 0; attempt < 5 && (attempt == 0 || r.exitCode == 3); ++attempt) {
    TempDir d;
    d.Write("HOUSE.OBT", FlatObt());
    ZoxChild child = StartZox({"HOUSE.OBT"}, d.path);
    close(child.out);
    child.out = open("/dev/null", O_RDONLY);
    r = FinishZox(child, "", kBound);
  }
  ExpectCleanEnd(r, 128 + SIGPIPE, "closed output");
}

TEST(Hostile, AKeyScriptThatRunsOutReleasesEverything) {
  // Where the script ends, the program holds an object, the table, or a file being asked about.
  const struct {
    std::vector<std::string> args;
    const char* keys;
  } cases[] = {
      {{"HOUSE.OBT"}, "F1"},                    // the single view, its object loaded
      {{"HOUSE.OBT", "-4"}, "F9 UP"},           // rotation mode
      {{"*"}, "TAB"},                           // the browser
      {{"*"}, "TAB 1 F6 J BACK"},               // the rename field
      {{"*"}, "TAB 1 F4"},                      // the conversion menu
      {{"*"}, "2"},                             // a single view out of the browser
  };
  for (const auto& c : cases) {
    TempDir d;
    d.Write("HOUSE.OBT", FlatObt());
    d.Write("S.OBT", FlatObt());
    ZoxChild child = StartZox(c.args, d.path, c.keys);
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, 3, c.keys);
    EXPECT_EQ(r.err, "ZOX_KEYS exhausted\n") << c.keys;
  }
}

TEST(Hostile, ExtendedMemorySizesThatAreNoWholeNumberOfKB) {
  const char* bad[] = {"abc", "-1", "1e6", " -5", "5 ", "+5", "0x10", "4294967296", "99999999999999999999999"};
  for (const char* v : bad) {
    TempDir d;
    d.Write("HOUSE.OBT", FlatObt());
    ZoxChild child = StartZox({"HOUSE.OBT"}, d.path, "ESC", {{"ZOX_XMS_KB", v}});
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, 2, v);
    EXPECT_EQ(r.err, "ZOX_XMS_KB: \"" + std::string(v) + "\" is not a whole number of KB from 0 to 4294967295\n");
    EXPECT_EQ(r.out, Banner()) << v;   // nothing after the banner: no view, no other message
  }
  const struct {
    const char* v;
    int code;
  } good[] = {{"4294967295", 0}, {"00100000", 0}, {"0", 1}};
  for (const auto& g : good) {
    TempDir d;
    d.Write("HOUSE.OBT", FlatObt());
    ZoxChild child = StartZox({"HOUSE.OBT"}, d.path, "ESC", {{"ZOX_XMS_KB", g.v}});
    RunResult r = FinishZox(child, "", kBound);
    ExpectCleanEnd(r, g.code, g.v);
    EXPECT_EQ(r.err, "") << g.v;
  }
}

}  // namespace
