// zoxconv's progress line, through the real binary with its standard error on a pseudo-terminal:
// shown once a run has taken more than half a second, in the run of one input converted in its
// own process and in the run of workers alike, taken back before the summary and by a signal's
// end, and never shown off a terminal or with -q. A run is held up where the test chooses: the
// one input by its standard output, a pipe that the output overfills and that the test reads only
// once it has seen what it waits for; the workers by SIGSTOP.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/procwatch.h"
#include "tests/support/runprog.h"

namespace {

constexpr int kBound = 30;   // seconds; a run that takes longer has hung
constexpr int kLineBound = 10;   // seconds; a line due after half a second that has not come by then never comes
const std::string kClear = "\r\033[K";

// A run whose standard error is a terminal (or a pipe), its standard output a pipe (of one page
// where the system allows).
struct Watched {
  pid_t pid = -1;
  int term = -1;   // the terminal's other side, when standard error is the terminal
  int err = -1;    // standard error's pipe otherwise
  int out = -1;
  std::string termText, errText, outBytes;
  int exitCode = -1;
  bool timedOut = false;
};

Watched Start(const std::vector<std::string>& args, const std::string& dir, bool onTerminal) {
  Watched w;
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);   // the bytes as written, no line ends turned into CR LF
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fcntl(out[1], F_SETPIPE_SZ, 4096);
  std::vector<std::string> argv = {ZoxconvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  w.pid = fork();
  if (w.pid == 0) {
    dup2(slave, 0);
    dup2(out[1], 1);
    dup2(onTerminal ? slave : err[1], 2);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  close(slave);
  close(out[1]);
  close(err[1]);
  w.out = out[0];
  if (onTerminal) {
    w.term = master;
    close(err[0]);
  } else {
    w.err = err[0];
    close(master);
  }
  return w;
}

// One read of fd into text; false at its end (a terminal whose other side is closed says EIO).
bool ReadSome(int& fd, std::string& text) {
  char b[65536];
  const ssize_t n = read(fd, b, sizeof b);
  if (n > 0) {
    text.append(b, size_t(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  close(fd);
  fd = -1;
  return false;
}

// Reads the terminal until it has shown want; false at its end or after kLineBound seconds.
bool ReadTerminalUntil(Watched& w, const std::string& want) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kLineBound);
  while (w.termText.find(want) == std::string::npos) {
    if (w.term < 0 || std::chrono::steady_clock::now() > until) return false;
    pollfd p{w.term, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && !ReadSome(w.term, w.termText)) return false;
  }
  return true;
}

// Everything to the end of the run, and its exit code; killed after kBound seconds.
void Finish(Watched& w) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBound);
  while (w.term >= 0 || w.err >= 0 || w.out >= 0) {
    if (std::chrono::steady_clock::now() > until) {
      w.timedOut = true;
      kill(w.pid, SIGKILL);
      for (int* fd : {&w.term, &w.err, &w.out})
        if (*fd >= 0) close(*fd), *fd = -1;
      break;
    }
    std::vector<pollfd> fds;
    std::vector<std::pair<int*, std::string*>> what;
    for (auto [fd, text] : {std::pair{&w.term, &w.termText}, {&w.err, &w.errText}, {&w.out, &w.outBytes}})
      if (*fd >= 0) {
        fds.push_back({*fd, POLLIN, 0});
        what.push_back({fd, text});
      }
    if (poll(fds.data(), nfds_t(fds.size()), 100) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents != 0) ReadSome(*what[i].first, *what[i].second);
  }
  int st = 0;
  while (waitpid(w.pid, &st, 0) < 0 && errno == EINTR) {
  }
  w.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The run's workers, stopped; continued (and on a failure killed with the run) when it goes.
struct StoppedWorkers {
  std::vector<pid_t> pids;
  bool Stop(pid_t parent) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBound);
    while (pids.empty() && std::chrono::steady_clock::now() < until) {
      pids = ChildrenOf(parent);
      if (pids.empty()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    for (pid_t p : pids) kill(p, SIGSTOP);
    bool all = !pids.empty();
    for (pid_t p : pids) all = WaitStopped(p, kBound) && all;
    return all;
  }
  void Go() {
    for (pid_t p : pids) kill(p, SIGCONT);
    pids.clear();
  }
  ~StoppedWorkers() {
    for (pid_t p : pids) kill(p, SIGKILL);
    Go();
  }
};

// The worker (-j 1) takes the inputs in order, the first a large one: it is caught converting
// that, whenever the test gets to it.
constexpr int kInputs = 40;

// A RAW surface of n triangles.
std::string BigRaw(int n) {
  std::string s = "Flaeche\r\n";
  char line[200];
  for (int i = 0; i < n; ++i) {
    const double x = (i % 300) * 0.25, y = (i / 300) * 0.25;
    std::snprintf(line, sizeof line, "%.4f %.4f 0.5 %.4f %.4f 0.75 %.4f %.4f 0.5\r\n", x, y, x + 0.25, y, x, y + 0.25);
    s += line;
  }
  return s;
}

// The finished outputs in dir (none while the run has made no directory there).
int OutputsIn(const std::string& dir) {
  std::error_code e;
  int n = 0;
  for (const auto& f : std::filesystem::directory_iterator(dir, e)) n += f.path().extension() == ".stl";
  return n;
}

std::string Sample(const std::string& name) {
  FILE* f = std::fopen((SourceDir() + "/samples/" + name).c_str(), "rb");
  std::string s;
  char b[4096];
  for (size_t n; f && (n = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, n);
  if (f) std::fclose(f);
  return s;
}

std::vector<std::string> ManyInputs(const TempDir& d) {
  const std::string sphere = Sample("SPHERE.OBT");
  std::vector<std::string> names = {"in/S000.RAW"};
  d.Write(names[0], BigRaw(100000));
  for (int i = 1; i < kInputs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/S%03d.OBT", i);
    d.Write(name, sphere);
    names.push_back(name);
  }
  return names;
}

// The terminal of a run of workers: progress lines "[k/n] input k", k rising, each over the one
// before, then the line cleared and the summary (end ""; none after a signal). False with why.
bool WorkersTerminalIs(const std::string& text, const std::vector<std::string>& inputs, const std::string& end,
                       std::string& why) {
  size_t at = 0;
  long last = -1;
  int lines = 0;
  const std::string total = "/" + std::to_string(inputs.size()) + "] ";
  for (;;) {
    if (text.compare(at, kClear.size() + 1, kClear + "[") != 0) break;
    const size_t slash = text.find(total, at);
    if (slash == std::string::npos) break;
    const long k = std::stol(text.substr(at + kClear.size() + 1, slash - at - kClear.size() - 1));
    const std::string& name = inputs.at(size_t(k));
    const size_t nameAt = slash + total.size();
    if (k <= last || text.compare(nameAt, name.size(), name) != 0) {
      why = "line " + std::to_string(lines) + " is not [" + std::to_string(k) + total + name;
      return false;
    }
    last = k;
    ++lines;
    at = nameAt + name.size();
  }
  if (lines == 0) {
    why = "no progress line";
    return false;
  }
  if (text.substr(at) != kClear + end) {
    why = "after the lines: \"" + text.substr(at) + "\"";
    return false;
  }
  return true;
}

const std::string kOneConverted = "zoxconv: 1 converted, 0 failed, 0 skipped\n";

}  // namespace

// One input converts in this process: its line comes from a thread of its own, while the
// conversion waits on its standard output; it is cleared before the summary, and by a signal
// that ends the run, which says nothing more.
TEST(ZoxconvProgress, ARunOfOneInputShowsItsLineOnATerminalAfterAMoment) {
  TempDir d;
  d.Write("in/S.RAW", BigRaw(3000));
  const RunResult ref = RunZoxconv({"-q", "-f", "stl", "-o", "-", "in/S.RAW"}, d.path);
  ASSERT_EQ(ref.exitCode, 0) << ref.err;
  ASSERT_GT(ref.out.size(), 2 * 65536u);   // more than any pipe holds unread: the run waits on it
  const std::string line = kClear + "[0/1] in/S.RAW";
  for (int sig : {0, SIGTERM, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    Watched w = Start({"-f", "stl", "-o", "-", "in/S.RAW"}, d.path, true);
    const auto t0 = std::chrono::steady_clock::now();
    const bool shown = ReadTerminalUntil(w, line);
    const auto waited = std::chrono::steady_clock::now() - t0;
    if (sig) kill(w.pid, sig);
    Finish(w);
    ASSERT_TRUE(shown) << w.termText;
    EXPECT_FALSE(w.timedOut);
    // Not before the moment: a quick run shows nothing.
    EXPECT_GE(waited, std::chrono::milliseconds(450));
    if (sig == 0) {
      EXPECT_EQ(w.exitCode, 0);
      EXPECT_EQ(w.termText, line + kClear + kOneConverted);
      EXPECT_TRUE(w.outBytes == ref.out) << "the output's bytes differ";
    } else {
      EXPECT_EQ(w.exitCode, 128 + sig);
      EXPECT_EQ(w.termText, line + kClear);
    }
  }
}

// Workers: the parent's line names the input whose result it waits for, and moves on with each.
TEST(ZoxconvProgress, ARunOfWorkersShowsItsLineOnATerminalAfterAMoment) {
  TempDir d;
  const std::vector<std::string> inputs = ManyInputs(d);
  std::vector<std::string> args = {"-j", "1", "-f", "stl", "-o", "out"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  const std::string summary = "zoxconv: " + std::to_string(kInputs) + " converted, 0 failed, 0 skipped\n";
  for (int sig : {0, SIGTERM})
    for (int attempt = 1;; ++attempt) {
      SCOPED_TRACE("signal " + std::to_string(sig) + ", attempt " + std::to_string(attempt));
      std::filesystem::remove_all(d.path + "/out");
      Watched w = Start(args, d.path, true);
      StoppedWorkers workers;
      const bool stopped = workers.Stop(w.pid);
      // A test woken only after the worker had converted everything proves nothing: again.
      if (stopped && OutputsIn(d.path + "/out") == kInputs && attempt < 3) {
        workers.Go();
        Finish(w);
        continue;
      }
      const bool shown = ReadTerminalUntil(w, "/" + std::to_string(kInputs) + "] in/S");
      if (sig) kill(w.pid, sig);
      workers.Go();
      Finish(w);
      ASSERT_TRUE(stopped);
      ASSERT_TRUE(shown) << w.termText;
      EXPECT_FALSE(w.timedOut);
      EXPECT_EQ(w.exitCode, sig ? 128 + sig : 0);
      std::string why;
      EXPECT_TRUE(WorkersTerminalIs(w.termText, inputs, sig ? "" : summary, why)) << why << "\n" << w.termText;
      break;
    }
}

// Off a terminal, or with -q, there is no line, however long the run is held up: standard error
// has the summary alone (or nothing with -q).
TEST(ZoxconvProgress, NoLineOffATerminalOrWithQuiet) {
  TempDir d;
  d.Write("in/S.RAW", BigRaw(3000));
  const std::vector<std::string> many = ManyInputs(d);
  struct Case {
    const char* what;
    bool workers, onTerminal, quiet;
  };
  const Case cases[] = {
      {"one input, standard error a pipe", false, false, false},
      {"one input, -q on a terminal", false, true, true},
      {"workers, standard error a pipe", true, false, false},
      {"workers, -q on a terminal", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(d.path + "/out");
    std::vector<std::string> args = {"-f", "stl"};
    if (c.quiet) args.push_back("-q");
    if (c.workers) {
      args.insert(args.end(), {"-j", "1", "-o", "out"});
      args.insert(args.end(), many.begin(), many.end());
    } else {
      args.insert(args.end(), {"-o", "-", "in/S.RAW"});
    }
    Watched w = Start(args, d.path, c.onTerminal);
    StoppedWorkers workers;
    bool held = true;
    if (c.workers) {
      held = workers.Stop(w.pid);
    } else {
      // The output has begun and fills the pipe: the run waits on it.
      pollfd p{w.out, POLLIN, 0};
      held = poll(&p, 1, kBound * 1000) == 1;
    }
    // Three times the moment, for a line that should not come to have come.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    workers.Go();
    Finish(w);
    ASSERT_TRUE(held);
    EXPECT_FALSE(w.timedOut);
    EXPECT_EQ(w.exitCode, 0);
    const std::string summary = c.workers ? "zoxconv: " + std::to_string(kInputs) + " converted, 0 failed, 0 skipped\n"
                                          : kOneConverted;
    EXPECT_EQ(c.onTerminal ? w.termText : w.errText, c.quiet ? "" : summary);
  }
}
