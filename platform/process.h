// How the program ends: every end goes through ZoxExit, which flushes the console, runs the exit
// hook (graphics close with its snapshot) and the registered clean-ups before the process exits.
// A terminating signal becomes such an end too, at the next point where the program can stop.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <string>

using ExitHook = void (*)();
// The hook runs once, at the first ZoxExit; graphics start-up registers CloseGraph here.
void SetExitHook(ExitHook hook);
// Graphics registers its close here as well: the fatal path of the object store, which lies below
// graphics, closes it before its message, long before the exit hook runs. Nothing when unset.
void SetCloseGraphHook(ExitHook hook);
void RunCloseGraphHook();
[[noreturn]] void ZoxExit(int code);
// The code the end under way was asked for (read by an exit hook that reports it); 0 before.
int ZoxExitCode();

// Clean-ups every end runs after the hook, the last registered first (the page store registers
// the release of what it holds). Registering the same function twice keeps one entry.
using ExitCleanup = void (*)();
void ZoxAtExit(ExitCleanup cleanup);

// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1 and SIGUSR2 end the run in order:
// the handler only notes the signal and interrupts a waiting system call; ZoxCheckSignal then
// ends through ZoxExit with 128 + the signal's number. A second signal before that ends at once,
// removing the temporary files and restoring the terminal on its way (a repeated SIGPIPE does
// not count: the write it belongs to fails). SIGXFSZ is ignored, so that
// a file grown past its limit is a failed write. Called once at start.
void ZoxInstallSignals();
// Ends the run (see above) when a terminating signal has arrived; returns otherwise. Called where
// the program waits or works through a file; does nothing while the program is already ending.
void ZoxCheckSignal();
// The terminating signal that has arrived and not yet ended the run; 0 when none.
int ZoxPendingSignal();
// The signals above, as a set (for a waiter that blocks them and takes them only while it waits).
sigset_t ZoxEndingSignalSet();
// One of them that waits, blocked, to be taken; 0 when none does.
int ZoxEndingSignalWaiting();
// For a stretch that ends at the first terminating signal wherever it is (but SIGPIPE, which fails
// its write): end, async-signal-safe, ends the process from the handler; nullptr gives the orderly
// end back. The handlers stay as they are: no system call.
void ZoxEndAtOnceOnSignal(void (*end)(int sig));
// For a worker process whose parent passes its signals on: the parent's copy of the signal this
// process has noted already is the same signal, not a second one. Called in the worker.
void ZoxSignalsPassedOnByParent();
// What a worker's pipe holds now, appended to inbox (a read a signal breaks is tried again): the
// bytes read, 0 at the pipe's end (the worker has ended), -1 on an error.
ssize_t ZoxReadPipe(int fd, std::string& inbox);
// How a worker process ended, from its wait status: "signal N" or "exit code N".
std::string ZoxHowEnded(int status);
// All of n bytes to fd (a write a signal breaks is tried again): 0, or the errno of the write that
// failed (EIO for one that took nothing). Async-signal-safe.
int ZoxWriteAll(int fd, const void* p, size_t n);

// Temporary files to remove on every end, the abrupt one of a second signal included. The path is
// copied into a fixed slot (no allocation in the signal handler); -1 when every slot is taken.
int ZoxTempFileAdd(const char* path);
void ZoxTempFileForget(int slot);
// The slots themselves. A worker process keeps them in memory it shares with its parent, so that
// the parent removes what a worker killed outright left behind.
struct ZoxTempTable {
  static constexpr int kSlots = 4;
  static constexpr int kPathMax = 4096;
  volatile sig_atomic_t used[kSlots];
  char path[kSlots][kPathMax];
};
// From now on the slots are those of table (zeroed by the caller); the process's own before.
void ZoxUseTempTable(ZoxTempTable* table);
// Removes every file table lists and empties it: for the parent, once the worker has ended.
void ZoxRemoveTempFilesIn(ZoxTempTable* table);
