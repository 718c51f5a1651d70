// The one way out of the program: flushes the console, runs the exit hook once (graphics close
// with its snapshot), the registered clean-ups and the removal of temporary files, gives the
// terminal its mode back and exits with the code. Owns the exit hook, graphics' close hook, the
// clean-up lists and the signal handlers; leans on the terminal for its mode.
#include "platform/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace {

ExitHook gHook = nullptr;
bool gHookRan = false;
volatile sig_atomic_t gEnding = 0;   // read by the signal handler
int gExitCode = 0;

constexpr int kMaxCleanups = 8;
ExitCleanup gCleanups[kMaxCleanups];
int gCleanupCount = 0;

// Fixed slots, so that the signal handler reads them without allocating.
constexpr int kTempSlots = ZoxTempTable::kSlots;
constexpr size_t kTempPathMax = ZoxTempTable::kPathMax;
ZoxTempTable gOwnTemp;
ZoxTempTable* volatile gTempTable = &gOwnTemp;

volatile sig_atomic_t gPending = 0;
volatile sig_atomic_t gParent = 0;   // set in a worker whose parent passes signals on
void (*volatile gEndAtOnce)(int) = nullptr;

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

void RemoveTempFilesOf(ZoxTempTable& t) {
  for (int i = 0; i < kTempSlots; ++i)
    if (t.used[i]) {
      std::atomic_signal_fence(std::memory_order_acquire);
      unlink(t.path[i]);
      t.used[i] = 0;
    }
}

void RemoveTempFiles() { RemoveTempFilesOf(*gTempTable); }

void OnSignal(int sig, siginfo_t* info, void*) {
  if (gEndAtOnce != nullptr && sig != SIGPIPE) {
    gEndAtOnce(sig);
    return;
  }
  if (gPending == 0 && !gEnding) {
    gPending = sig;
    return;
  }
  // Each write to a closed pipe repeats SIGPIPE: only the first counts, the rest fail the write.
  if (sig == SIGPIPE) return;
  // A terminal's Ctrl-C reaches the worker and its parent, and the parent passes it on as well.
  if (gParent != 0 && sig == gPending && info && info->si_code == SI_USER && info->si_pid == pid_t(gParent)) return;
  // A second signal, or one while the orderly end hangs: end now with what is safe here.
  int keep = errno;
  RemoveTempFiles();
  TermRestore();   // tcsetattr only: safe in a handler
  signal(sig, SIG_DFL);
  raise(sig);
  errno = keep;
}

ExitHook gCloseGraph = nullptr;
}  // namespace

void SetExitHook(ExitHook hook) { gHook = hook; }

void ZoxAtExit(ExitCleanup cleanup) {
  for (int i = 0; i < gCleanupCount; ++i)
    if (gCleanups[i] == cleanup) return;
  if (gCleanupCount < kMaxCleanups) gCleanups[gCleanupCount++] = cleanup;
}

void SetCloseGraphHook(ExitHook hook) { gCloseGraph = hook; }

void RunCloseGraphHook() {
  if (gCloseGraph) gCloseGraph();
}

void ZoxExit(int code) {
  gEnding = 1;
  if (!gHookRan) gExitCode = code;
  std::fflush(stdout);
  // Taken first, so that a hook which itself ends the program does not run twice.
  if (gHook && !gHookRan) {
    gHookRan = true;
    gHook();
  }
  while (gCleanupCount > 0) gCleanups[--gCleanupCount]();
  RemoveTempFiles();
  TermRestore();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

int ZoxExitCode() { return gExitCode; }

void ZoxInstallSignals() {
  struct sigaction sa {};
  sa.sa_sigaction = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;   // no SA_RESTART: a waiting read or poll returns, and the waiter checks
  for (int s : kEndingSignals) sigaction(s, &sa, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

void ZoxCheckSignal() {
  if (gPending != 0 && !gEnding) ZoxExit(128 + gPending);
}

int ZoxPendingSignal() { return gPending; }

sigset_t ZoxEndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
}

void ZoxEndAtOnceOnSignal(void (*end)(int)) { gEndAtOnce = end; }

void ZoxSignalsPassedOnByParent() { gParent = sig_atomic_t(getppid()); }

int ZoxEndingSignalWaiting() {
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sigismember(&ending, sig) == 1 && sigismember(&pending, sig) == 1) return sig;
  return 0;
}

std::string ZoxHowEnded(int status) {
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "exit code " + std::to_string(WEXITSTATUS(status));
}

int ZoxWriteAll(int fd, const void* p, size_t n) {
  const char* at = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = write(fd, at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    at += w;
    n -= size_t(w);
  }
  return 0;
}

ssize_t ZoxReadPipe(int fd, std::string& inbox) {
  char buf[1 << 16];
  ssize_t got;
  do got = read(fd, buf, sizeof buf);
  while (got < 0 && errno == EINTR);
  if (got > 0) inbox.append(buf, size_t(got));
  return got;
}

int ZoxTempFileAdd(const char* path) {
  size_t n = std::strlen(path);
  if (n >= kTempPathMax) return -1;
  ZoxTempTable& t = *gTempTable;
  for (int i = 0; i < kTempSlots; ++i)
    if (!t.used[i]) {
      std::memcpy(t.path[i], path, n + 1);
      // The handler (or a parent) may read the slot as soon as it is marked: the path must be
      // whole by then.
      std::atomic_thread_fence(std::memory_order_release);
      t.used[i] = 1;
      return i;
    }
  return -1;
}

void ZoxTempFileForget(int slot) {
  if (slot >= 0 && slot < kTempSlots) gTempTable->used[slot] = 0;
}

void ZoxUseTempTable(ZoxTempTable* table) { gTempTable = table ? table : &gOwnTemp; }

void ZoxRemoveTempFilesIn(ZoxTempTable* table) {
  std::atomic_thread_fence(std::memory_order_acquire);
  RemoveTempFilesOf(*table);
}
