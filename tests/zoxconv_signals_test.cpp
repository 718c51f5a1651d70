// zoxconv ended by SIGTERM, SIGINT and SIGHUP in the middle of a run, through the real binary:
// stopped the moment a temporary file appears beside the outputs, signalled, let go. The run ends
// with 128 + the signal, no temporary file stays, every output there is complete.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/procwatch.h"
#include "tests/support/runprog.h"

namespace {

constexpr int kBound = 30;   // seconds; a run that takes longer has hung
constexpr int kAttempts = 8;

using Names = std::vector<std::string>;

Names Files(const std::string& dir) {
  Names names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsTemporary(const std::string& name) { return name.rfind(".zox", 0) == 0 || name.rfind("~", 0) == 0; }

// A RAW surface of n triangles with numbers of four decimals: large enough to be caught writing.
std::string BigRaw(int n) {
  std::string s = "Flaeche\n";
  char line[200];
  for (int i = 0; i < n; ++i) {
    const double x = (i % 300) * 0.25, y = (i / 300) * 0.25, z = (i % 7) * 0.125;
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %s\n", x, y, z, x + 0.25, y,
                  z + 0.0625, x, y + 0.25, z, i % 2 ? "Gras" : "Erde");
    s += line;
  }
  return Dos(s);
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream b;
  b << f.rdbuf();
  return b.str();
}

// True once sig waits for pid (pending, not yet taken), as /proc tells.
bool SignalWaits(pid_t pid, int sig) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) return true;
  return false;
}

std::string ProcState(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string all;
  for (std::string line; std::getline(f, line);)
    if (line.rfind("State:", 0) == 0 || line.rfind("Sig", 0) == 0 || line.rfind("ShdPnd", 0) == 0) all += line + "; ";
  return all;
}

struct Case {
  const char* what;
  std::vector<std::string> args;   // format options; the inputs follow
  std::string input;               // the bytes of each input
  const char* ext;                 // of each input
  int count;                       // inputs
  const char* watch;               // the start of the name whose appearance stops the run; "": a
                                   // file being written without a name yet stops it
  std::string output;              // -o
};

std::vector<Case> Cases() {
  const std::string sphere = Slurp(SourceDir() + "/samples/SPHERE.OBT");
  return {
      // A new mesh output is made without a name and linked whole: the run is stopped when the first
      // one appears, the others still being written.
      {"stl", {"-f", "stl"}, BigRaw(30000), "RAW", 12, "O", "out"},
      // Not welded: the run is about its end, and welding this grid is slow (export/weld's hash).
      {"obj and its mtl", {"-f", "obj", "--no-weld"}, BigRaw(30000), "RAW", 12, "O", "out"},
      {"obt by the menu's writer", {"-f", "obt"}, BigRaw(20000), "RAW", 8, "O", "out"},
      {"png", {"-f", "png", "-s", "1024"}, sphere, "OBT", 40, "O", "out"},
      // One output: the run is stopped while its file is written, before it has a name. Its cells
      // are drawn by the workers: enough of them that the run is caught while they draw.
      {"sheet", {"-f", "sheet", "-s", "128"}, sphere, "OBT", 1000, "", "out/sheet.png"},
  };
}

std::vector<std::string> Inputs(const TempDir& d, const Case& c) {
  std::vector<std::string> in;
  for (int i = 0; i < c.count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/O%02d.%s", i, c.ext);
    d.Write(name, c.input);
    in.push_back(name);
  }
  return in;
}

std::vector<std::string> Args(const Case& c, const std::string& out, const std::vector<std::string>& inputs) {
  std::vector<std::string> a = {"-q", "-j", "2", "-o", out};
  a.insert(a.end(), c.args.begin(), c.args.end());
  a.insert(a.end(), inputs.begin(), inputs.end());
  return a;
}

}  // namespace

TEST(ZoxconvSignals, ARunEndsInOrderWithoutTemporariesOrHalfOutputs) {
  for (const Case& c : Cases()) {
    TempDir d;
    const std::vector<std::string> inputs = Inputs(d, c);
    const std::string refOut = "ref" + c.output.substr(3);
    std::filesystem::create_directories(d.path + "/ref");
    RunResult ref = RunZoxconv(Args(c, refOut, inputs), d.path);
    ASSERT_EQ(ref.exitCode, 0) << c.what << ref.err;
    const Names whole = Files(d.path + "/ref");

    // The workers get the signal from the parent only, or from a terminal as well, as Ctrl-C sends it.
    for (const auto& [sig, toAll] : std::vector<std::pair<int, bool>>{{SIGTERM, false}, {SIGINT, false},
                                                                       {SIGHUP, false}, {SIGINT, true}}) {
      // A busy machine may wake this test only after the run has written everything; such a run
      // proves nothing about an end in the middle, so it is tried again a few times.
      for (int attempt = 1;; ++attempt) {
        const std::string what = std::string(c.what) + ", signal " + std::to_string(sig) + (toAll ? " to all" : "");
        std::filesystem::remove_all(d.path + "/out");
        std::filesystem::create_directories(d.path + "/out");
        const int in = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(inotify_add_watch(in, (d.path + "/out").c_str(), IN_CREATE | IN_MOVED_TO), 0);
        std::vector<std::string> argv = {ZoxconvBinary()};
        for (const std::string& a : Args(c, c.output, inputs)) argv.push_back(a);
        ZoxChild child = StartProgram(argv, d.path);
        const auto t0 = std::chrono::steady_clock::now();
        const bool seen = *c.watch ? WaitForName(in, c.watch, kBound)
                                   : WaitForWriteIn(child.pid, d.path + "/out", ".zox-", kBound) != 0;
        const long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
        close(in);
        kill(child.pid, SIGSTOP);
        ASSERT_TRUE(WaitStopped(child.pid, kBound)) << what;
        // Stopped, the parent starts no worker: the ones there now are all.
        std::vector<pid_t> workers = ChildrenOf(child.pid);
        for (pid_t w : workers) kill(w, SIGSTOP);
        for (pid_t w : workers) EXPECT_TRUE(WaitStopped(w, kBound)) << what;
        // A worker that ran out of jobs may have ended just before the stop: no signal reaches it.
        std::erase_if(workers, [](pid_t w) { return ProcState(w).find("State:\tZ") != std::string::npos; });
        kill(child.pid, sig);
        if (toAll)
          for (pid_t w : workers) kill(w, sig);
        kill(child.pid, SIGCONT);
        // The parent passes the signal on before a worker goes on, so each ends where it stopped.
        for (pid_t w : workers) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBound);
          while (!SignalWaits(w, sig) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          EXPECT_TRUE(SignalWaits(w, sig)) << what << " " << ProcState(w) << " parent " << ProcState(child.pid);
          kill(w, SIGCONT);
        }
        RunResult r = FinishZox(child, "", kBound);
        ASSERT_TRUE(seen) << what << r.err;
        EXPECT_FALSE(r.timedOut) << what;
        EXPECT_EQ(r.killedBy, 0) << what;
        EXPECT_EQ(r.err, "") << what;
        const Names got = Files(d.path + "/out");
        ASSERT_LE(got.size(), whole.size()) << what;
        const bool cutShort = got.size() < whole.size();
        // A run that had written everything may have ended before the signal came, or in its summary.
        if (cutShort || attempt == kAttempts)
          EXPECT_EQ(r.exitCode, 128 + sig) << what << "\n" << r.err;
        else
          EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 128 + sig) << what << ": " << r.exitCode;
        EXPECT_TRUE(cutShort || attempt < kAttempts)
            << what << ": the run was not cut short in " << kAttempts << " tries; waited " << waited << " ms";
        for (const std::string& n : got) {
          EXPECT_FALSE(IsTemporary(n)) << what << ": " << n << " left";
          if (IsTemporary(n)) continue;
          EXPECT_EQ(Slurp(d.path + "/out/" + n), Slurp(d.path + "/ref/" + n)) << what << ": " << n << " is not whole";
        }
        // An .obj and its .mtl come together or not at all.
        std::set<std::string> stems;
        for (const std::string& n : got) stems.insert(n.substr(0, n.rfind('.')));
        if (std::string(c.what) == "obj and its mtl") {
          EXPECT_EQ(got.size(), 2 * stems.size()) << what;
        }
        for (const std::string& n : Files(d.path + "/in")) EXPECT_FALSE(IsTemporary(n)) << what << ": " << n;
        // No worker outlives the run.
        for (pid_t w : workers) EXPECT_NE(kill(w, 0), 0) << what << ": worker " << w << " still there";
        if (cutShort || attempt == kAttempts) break;
      }
    }
  }
}
