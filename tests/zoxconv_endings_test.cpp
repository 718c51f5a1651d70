// Ends of a zoxconv run that its users do not choose, through the real binary: a standard error
// closed under it (SIGPIPE at each write), and a second signal while an output is being written.
// Either way the run ends in order or fails that input only, and no temporary file stays.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/procwatch.h"
#include "tests/support/runprog.h"

namespace {

constexpr int kBound = 60;   // seconds; a run that takes longer has hung
constexpr int kAttempts = 8;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool AnyTemporary(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (n.rfind(".zox", 0) == 0) return true;
  return false;
}

const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";

}  // namespace

TEST(ZoxconvEndings, AClosedStandardErrorEndsTheRunInOrder) {
  TempDir d;
  std::vector<std::string> inputs;
  for (int i = 0; i < 40; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/O%02d.OBT", i);
    d.Write(name, SmallObt);
    inputs.push_back(name);
  }
  // Many writes to a pipe nobody reads: the first SIGPIPE ends the run, the later ones must not
  // cut its orderly end short. The lines come from the results of the workers, or from faults
  // found before any worker starts.
  const std::vector<std::vector<std::string>> cases = {
      {"-v", "-j", "2"},
      {"-q", "-j", "2", "none1*.OBT", "none2*.OBT", "none3*.OBT", "none4*.OBT", "MISSING.OBT"},
  };
  for (const std::vector<std::string>& c : cases) {
    auto args = [&](const std::string& out) {
      std::vector<std::string> a = {ZoxconvBinary(), "-o", out};
      a.insert(a.end(), c.begin(), c.end());
      a.insert(a.end(), inputs.begin(), inputs.end());
      return a;
    };
    std::filesystem::remove_all(d.path + "/ref");
    RunResult ref = RunProgram(args("ref"), d.path);
    ASSERT_EQ(ref.exitCode, c[0] == "-v" ? 0 : 1) << ref.err;
    int ended = 0;
    for (int attempt = 0; attempt < kAttempts && ended < 3; ++attempt) {
      std::filesystem::remove_all(d.path + "/out");
      ZoxChild child = StartProgram(args("out"), d.path);
      close(child.err);
      child.err = -1;
      RunResult r = FinishZox(child, "", kBound);
      ASSERT_FALSE(r.timedOut) << c[0];
      EXPECT_EQ(r.killedBy, 0) << c[0];
      // A busy machine may let the run write everything before the pipe closes: tried again.
      const bool made = std::filesystem::exists(d.path + "/out");
      if (r.exitCode == ref.exitCode && made && d.List("out") == d.List("ref")) continue;
      ++ended;
      EXPECT_EQ(r.exitCode, 128 + SIGPIPE) << c[0];
      if (!made) continue;   // ended before the output directory was made
      const std::vector<std::string> got = d.List("out");
      EXPECT_FALSE(AnyTemporary(got)) << c[0];
      std::set<std::string> stems;
      for (const std::string& n : got) {
        EXPECT_EQ(d.Read("out/" + n), d.Read("ref/" + n)) << c[0] << ": " << n << " is not whole";
        stems.insert(n.substr(0, n.rfind('.')));
      }
      EXPECT_EQ(got.size(), 2 * stems.size()) << c[0] << ": an .obj without its .mtl or the other way round";
    }
    EXPECT_GT(ended, 0) << c[0] << ": the pipe never closed before the end of the run";
  }
}

// The worker is caught while it writes a replacement (its file without a name yet, or its
// temporary file where the file system makes no unnamed files), stopped, and given two signals:
// the first asks for an orderly end, the second ends it at once, and still nothing of the write
// is left. The run fails that input and goes on with the next; the cut output stays as it was.
TEST(ZoxconvEndings, ASecondSignalDuringAWriteStillRemovesTheTemporaryFile) {
  std::string big = "Flaeche\n";
  char line[160];
  for (int i = 0; i < 40000; ++i) {
    const double x = (i % 300) * 0.25, y = (i / 300) * 0.25;
    std::snprintf(line, sizeof line, "%.2f %.2f 0 %.2f %.2f 0.5 %.2f %.2f 0\n", x, y, x + 0.25, y, x, y + 0.25);
    big += line;
  }
  for (const auto& [first, second] : std::vector<std::pair<int, int>>{{SIGTERM, SIGINT}, {SIGHUP, SIGTERM}}) {
    bool caught = false;
    for (int attempt = 1; attempt <= kAttempts && !caught; ++attempt) {
      const std::string what = std::to_string(first) + " then " + std::to_string(second);
      TempDir d;
      d.Write("in/BIG.RAW", big);
      d.Write("in/SMALL.OBT", SmallObt);
      d.Write("out/BIG.stl", "old BIG");
      d.Write("out/SMALL.stl", "old SMALL");
      const int in = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(in, 0);
      ASSERT_GE(inotify_add_watch(in, (d.path + "/out").c_str(), IN_CREATE | IN_MOVED_TO), 0);
      ZoxChild child = StartProgram(
          {ZoxconvBinary(), "-j", "1", "--force", "-f", "stl", "-o", "out", "in/BIG.RAW", "in/SMALL.OBT"}, d.path);
      const pid_t parent = child.pid;
      const bool seen = WaitForWriteIn(parent, d.path + "/out", ".zox-", kBound) != 0;
      close(in);
      kill(parent, SIGSTOP);
      ASSERT_TRUE(WaitStopped(parent, kBound)) << what;
      const std::vector<pid_t> workers = ChildrenOf(parent);
      for (pid_t w : workers) kill(w, SIGSTOP);
      for (pid_t w : workers) EXPECT_TRUE(WaitStopped(w, kBound)) << what;
      // Caught in the middle only when the temporary file is still there.
      caught = seen && workers.size() == 1 &&
               (HoldsUnnamedFileIn(workers[0], d.path + "/out") || AnyTemporary(d.List("out")));
      if (caught) {
        kill(workers[0], first);
        kill(workers[0], second);
      }
      for (pid_t w : workers) kill(w, SIGCONT);
      kill(parent, SIGCONT);
      RunResult r = FinishZox(child, "", kBound);
      ASSERT_FALSE(r.timedOut) << what;
      EXPECT_EQ(r.killedBy, 0) << what;
      EXPECT_FALSE(AnyTemporary(d.List("out"))) << what << ": " << r.err;
      if (!caught) continue;
      EXPECT_EQ(r.exitCode, 1) << what << r.err;
      // The input being written when the signals came fails (on a busy machine that may be the
      // second one already); the other is converted.
      const bool bigCut = Has(r.err, "zoxconv: in/BIG.RAW: the conversion ended abnormally (signal ");
      const bool smallCut = Has(r.err, "zoxconv: in/SMALL.OBT: the conversion ended abnormally (signal ");
      EXPECT_NE(bigCut, smallCut) << what << r.err;
      EXPECT_TRUE(Has(r.err, "zoxconv: 1 converted, 1 failed, 0 skipped\n")) << what << r.err;
      EXPECT_EQ(d.List("out"), (std::vector<std::string>{"BIG.stl", "SMALL.stl"})) << what;
      EXPECT_EQ(d.Read("out/BIG.stl") == "old BIG", bigCut) << what;
      EXPECT_EQ(d.Read("out/SMALL.stl") == "old SMALL", smallCut) << what;
    }
    EXPECT_TRUE(caught) << "the write was never caught in the middle in " << kAttempts << " tries";
  }
}
