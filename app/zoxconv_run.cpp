// Worker processes for zoxconv: jobs are handed out through a counter in shared memory, each
// result comes back in a fixed slot of it and a byte down the worker's pipe; the parent sleeps in
// ppoll until one comes, reports results in job order, replaces a worker that died (counting its
// input as failed) and passes a terminating signal on to the workers before it ends.
#include "app/zoxconv_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/zoxconv_convert.h"
#include "app/zoxconv_json.h"
#include "platform/process.h"

namespace {

constexpr size_t MessageMax = 1000;

struct Slot {
  std::atomic<int> state;   // 0 waiting, 1 being converted, 2 done
  int worker;               // the pid that took it
  int status;               // JobStatus
  char message[MessageMax];
};

struct Shared {
  std::atomic<uint32_t> next;
  Slot slots[1];   // really jobs.size()
};

[[noreturn]] void WorkerLoop(Shared* sh, const std::vector<Job>& jobs, const Options& opt, int done,
                             const sigset_t& mask) {
  // What the core says on its fatal path belongs with the other messages, not on standard output.
  dup2(2, 1);
  ZoxSignalsPassedOnByParent();
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  StartConverting();
  const int me = int(getpid());
  for (;;) {
    ZoxCheckSignal();
    const uint32_t i = sh->next.fetch_add(1);
    if (i >= jobs.size()) break;
    Slot& s = sh->slots[i];
    s.worker = me;
    s.state.store(1, std::memory_order_release);
    JobResult r = ConvertJob(jobs[i], opt);
    s.status = int(r.status);
    const size_t n = std::min(r.message.size(), MessageMax - 1);
    std::memcpy(s.message, r.message.data(), n);
    s.message[n] = '\0';
    s.state.store(2, std::memory_order_release);
    // One byte per finished job wakes the parent; it reads the result from the slot.
    while (write(done, "", 1) < 0 && errno == EINTR) {
    }
  }
  std::fflush(nullptr);
  _exit(0);
}

struct Worker {
  pid_t pid;
  int fd;   // the read end of the pipe the worker writes a byte to per finished job
};

// A worker with a pipe of its own, its end seen by the parent as the end of the pipe. The parent
// holds the ending signals blocked; the worker gets the mask from before (mask).
bool StartWorker(Shared* sh, const std::vector<Job>& jobs, const Options& opt, const sigset_t& mask,
                 std::vector<Worker>& workers) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    for (const Worker& w : workers) close(w.fd);
    WorkerLoop(sh, jobs, opt, p[1], mask);
  }
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return false;
  }
  workers.push_back({pid, p[0]});
  return true;
}

// A terminating signal: passed on to every worker, each waited for (a second signal ends the
// parent at once), then the orderly end with 128 + the signal.
[[noreturn]] void EndBySignal(const std::vector<Worker>& workers, const sigset_t& mask, bool progressShown) {
  const int sig = ZoxPendingSignal();
  for (const Worker& w : workers) kill(w.pid, sig);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (const Worker& w : workers)
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  if (progressShown) std::fputs("\r\033[K", stderr);
  ZoxCheckSignal();
  ZoxExit(128 + sig);   // not reached: the signal is pending
}

std::string Verb(const Job& j, JobStatus st) {
  if (st == JobStatus::Converted) return j.input + " -> " + j.output;
  return "";
}

}  // namespace

RunCounts RunJobs(const std::vector<Job>& jobs, const Options& opt, int workers) {
  RunCounts counts;
  if (jobs.empty()) return counts;
  const size_t bytes = sizeof(Shared) + sizeof(Slot) * jobs.size();
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) {
    std::fprintf(stderr, "zoxconv: no memory for %zu jobs\n", jobs.size());
    counts.failed = int(jobs.size());
    return counts;
  }
  Shared* sh = new (mem) Shared;
  sh->next.store(0);
  for (size_t i = 0; i < jobs.size(); ++i) new (&sh->slots[i].state) std::atomic<int>(0);

  // The ending signals reach the parent only while it waits in ppoll, so that none slips in
  // between the check and the wait.
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &ending, &mask);
  workers = std::max(1, std::min<int>(workers, int(jobs.size())));
  std::vector<Worker> running;
  for (int w = 0; w < workers; ++w) StartWorker(sh, jobs, opt, mask, running);
  if (running.empty()) {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    std::fprintf(stderr, "zoxconv: cannot start a worker process\n");
    counts.failed = int(jobs.size());
    munmap(mem, bytes);
    return counts;
  }

  const bool tty = isatty(2) && opt.verbosity != Verbosity::Quiet;
  const auto start = std::chrono::steady_clock::now();
  bool progressShown = false;
  size_t reported = 0;
  auto report = [&](size_t i) {
    Slot& s = sh->slots[i];
    const JobStatus st = JobStatus(s.status);
    std::string line = s.message;
    if (st == JobStatus::Converted) ++counts.converted;
    else if (st == JobStatus::Failed) ++counts.failed;
    else ++counts.skipped;
    if (opt.json) {
      if (progressShown) std::fputs("\r\033[K", stderr);
      JsonResult(jobs[i], st == JobStatus::Converted ? "converted" : st == JobStatus::Failed ? "failed" : "skipped",
                 line);
      return;
    }
    const bool show = st == JobStatus::Failed || opt.verbosity == Verbosity::Verbose;
    if (line.empty()) line = Verb(jobs[i], st);
    if (show && !line.empty()) {
      if (progressShown) std::fputs("\r\033[K", stderr);
      std::fprintf(stderr, "zoxconv: %s\n", line.c_str());
    }
  };
  // A worker that ended: a job it still held failed; a new worker goes on while jobs are left.
  auto ended = [&](size_t k) {
    const pid_t dead = running[k].pid;
    int st = 0;
    while (waitpid(dead, &st, 0) < 0 && errno == EINTR) {
    }
    close(running[k].fd);
    running.erase(running.begin() + long(k));
    for (size_t i = reported; i < jobs.size(); ++i) {
      Slot& s = sh->slots[i];
      if (s.state.load(std::memory_order_acquire) == 1 && s.worker == int(dead)) {
        s.status = int(JobStatus::Failed);
        std::snprintf(s.message, MessageMax, "%s: the conversion ended abnormally (%s %d)",
                      jobs[i].input.c_str(), WIFSIGNALED(st) ? "signal" : "exit code",
                      WIFSIGNALED(st) ? WTERMSIG(st) : WEXITSTATUS(st));
        s.state.store(2, std::memory_order_release);
      }
    }
    if (sh->next.load() < jobs.size()) StartWorker(sh, jobs, opt, mask, running);
    if (running.empty()) {
      // Nobody left (no more jobs, or no new worker could be started): every job not done failed,
      // a job taken by a worker that died before it could say so too.
      for (size_t i = reported; i < jobs.size(); ++i)
        if (sh->slots[i].state.load() != 2) {
          sh->slots[i].status = int(JobStatus::Failed);
          std::snprintf(sh->slots[i].message, MessageMax, "%s: the conversion ended abnormally",
                        jobs[i].input.c_str());
          sh->slots[i].state.store(2);
        }
    }
  };

  constexpr long kProgressAfterMs = 500;
  std::vector<pollfd> fds;
  size_t shownAt = size_t(-1);
  while (reported < jobs.size()) {
    while (reported < jobs.size() && sh->slots[reported].state.load(std::memory_order_acquire) == 2)
      report(reported++);
    if (reported == jobs.size()) break;

    // The progress line changes only when a result comes in; the first one waits a moment.
    int timeout = -1;
    if (tty) {
      const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start).count());
      if (ms >= kProgressAfterMs) {
        if (shownAt != reported) {
          std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", reported, jobs.size(), jobs[reported].input.c_str());
          std::fflush(stderr);
          progressShown = true;
          shownAt = reported;
        }
      } else {
        timeout = int(kProgressAfterMs - ms);
      }
    }
    fds.clear();
    for (const Worker& w : running) fds.push_back({w.fd, POLLIN, 0});
    timespec ts{timeout / 1000, long(timeout % 1000) * 1000000L};
    const int n = ppoll(fds.data(), nfds_t(fds.size()), timeout < 0 ? nullptr : &ts, &mask);
    if (ZoxPendingSignal() != 0) EndBySignal(running, mask, progressShown);
    if (n <= 0) continue;
    for (size_t k = fds.size(); k-- > 0;) {
      if (fds[k].revents == 0) continue;
      char drain[256];
      ssize_t got;
      do got = read(fds[k].fd, drain, sizeof drain);
      while (got < 0 && errno == EINTR);
      if (got == 0) ended(k);   // its end of the pipe closed: the worker has ended
    }
  }
  if (progressShown) std::fputs("\r\033[K", stderr);
  for (const Worker& w : running) {
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(w.fd);
  }
  munmap(mem, bytes);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  ZoxCheckSignal();   // one that came after the last wait
  return counts;
}
