// The ends of the run in a worker process whose parent passes its signals on: the parent's copy
// of a signal already noted is no second signal, any other one still is. And the stretch that ends
// at once on a signal, through the same handlers.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/process.h"

namespace {

void ReadByte(int fd) {
  char b;
  while (read(fd, &b, 1) < 0 && errno == EINTR) {
  }
}

// A parent and its worker: the worker notes first (a signal from itself, as from a terminal),
// then the parent sends second. The worker's end: its exit status as waitpid gives it.
int WorkerEnd(int first, int second, bool passedOn) {
  int ready[2], sent[2];
  if (pipe(ready) != 0 || pipe(sent) != 0) return -1;
  const pid_t worker = fork();
  if (worker == 0) {
    close(ready[0]);
    close(sent[1]);
    ZoxInstallSignals();
    if (passedOn) ZoxSignalsPassedOnByParent();
    raise(first);
    if (write(ready[1], "", 1) != 1) _exit(90);
    ReadByte(sent[0]);
    ZoxCheckSignal();
    _exit(91);   // not reached: a signal is pending
  }
  // Only the worker holds the writing end of ready: a worker that dies early gives end of file.
  close(ready[1]);
  close(sent[0]);
  ReadByte(ready[0]);
  kill(worker, second);
  signal(SIGPIPE, SIG_IGN);   // the worker may be gone already
  (void)!write(sent[1], "", 1);
  int st = 0;
  waitpid(worker, &st, 0);
  for (int fd : {ready[0], sent[1]}) close(fd);
  return st;
}

}  // namespace

TEST(ZoxSignals, TheParentsCopyOfANotedSignalIsNoSecondOne) {
  const struct {
    int first, second;
    bool passedOn;
    int exitCode;   // 0: ended by the second signal at once
  } cases[] = {
      {SIGINT, SIGINT, true, 128 + SIGINT},    // Ctrl-C, then the parent's copy: an orderly end
      {SIGTERM, SIGTERM, true, 128 + SIGTERM},
      {SIGINT, SIGTERM, true, 0},              // another signal is a second one
      {SIGINT, SIGINT, false, 0},              // in a program that did not ask for it, too
  };
  for (const auto& c : cases) {
    // In a child of its own, so that the test's own process keeps its signal handling.
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      const int st = WorkerEnd(c.first, c.second, c.passedOn);
      _exit(WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 200 + WTERMSIG(st) : 199);
    }
    int st = 0;
    ASSERT_EQ(waitpid(parent, &st, 0), parent);
    ASSERT_TRUE(WIFEXITED(st));
    const int expected = c.exitCode != 0 ? c.exitCode : 200 + c.second;
    EXPECT_EQ(WEXITSTATUS(st), expected) << c.first << " then " << c.second << (c.passedOn ? " passed on" : "");
  }
}

namespace {
[[noreturn]] void EndAtOnce(int sig) { _exit(60 + sig); }
}  // namespace

// A stretch that ends at once on a signal takes it through the same handlers: the end runs from the
// handler, but for SIGPIPE, which stays noted for the orderly end; without the end set again, every
// signal is noted.
TEST(ZoxSignals, AnEndAtOnceTakesEverySignalButSigpipeWhileItIsSet) {
  const struct {
    int sig;
    bool set;
    int exitCode;
  } cases[] = {
      {SIGTERM, true, 60 + SIGTERM},
      {SIGINT, true, 60 + SIGINT},
      {SIGHUP, true, 60 + SIGHUP},
      {SIGPIPE, true, 128 + SIGPIPE},
      {SIGTERM, false, 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ZoxInstallSignals();
      ZoxEndAtOnceOnSignal(EndAtOnce);
      if (!c.set) ZoxEndAtOnceOnSignal(nullptr);
      raise(c.sig);
      if (ZoxPendingSignal() != c.sig) _exit(92);
      ZoxCheckSignal();
      _exit(91);   // not reached: the signal is pending
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), c.exitCode) << c.sig << (c.set ? " with the end set" : " after it was unset");
  }
}
