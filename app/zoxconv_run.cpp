// Worker processes for zoxconv: jobs are handed out through a counter in shared memory, each
// result comes back in a fixed slot of it; the parent reports results in job order as they
// complete and replaces a worker that died, counting its input as failed.
#include "app/zoxconv_run.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "app/zoxconv_convert.h"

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

[[noreturn]] void WorkerLoop(Shared* sh, const std::vector<Job>& jobs, const Options& opt) {
  StartConverting();
  const int me = int(getpid());
  for (;;) {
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
  }
  std::fflush(nullptr);
  _exit(0);
}

pid_t StartWorker(Shared* sh, const std::vector<Job>& jobs, const Options& opt) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) WorkerLoop(sh, jobs, opt);
  return pid;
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

  workers = std::max(1, std::min<int>(workers, int(jobs.size())));
  std::vector<pid_t> pids;
  for (int w = 0; w < workers; ++w) {
    const pid_t p = StartWorker(sh, jobs, opt);
    if (p > 0) pids.push_back(p);
  }
  if (pids.empty()) {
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
    const bool show = st == JobStatus::Failed || opt.verbosity == Verbosity::Verbose;
    if (line.empty()) line = Verb(jobs[i], st);
    if (show && !line.empty()) {
      if (progressShown) std::fputs("\r\033[K", stderr);
      std::fprintf(stderr, "zoxconv: %s\n", line.c_str());
    }
  };

  while (reported < jobs.size()) {
    while (reported < jobs.size() && sh->slots[reported].state.load(std::memory_order_acquire) == 2)
      report(reported++);
    if (reported == jobs.size()) break;

    // A worker that ended while holding a job: that input failed; a new worker goes on.
    int st = 0;
    const pid_t dead = waitpid(-1, &st, WNOHANG);
    if (dead > 0) {
      pids.erase(std::remove(pids.begin(), pids.end(), dead), pids.end());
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
      if (sh->next.load() < jobs.size()) {
        const pid_t p = StartWorker(sh, jobs, opt);
        if (p > 0) pids.push_back(p);
      } else if (pids.empty()) {
        // Nobody left: a job taken by a worker that died before it could say so failed too.
        for (size_t i = reported; i < jobs.size(); ++i)
          if (sh->slots[i].state.load() != 2) {
            sh->slots[i].status = int(JobStatus::Failed);
            std::snprintf(sh->slots[i].message, MessageMax, "%s: the conversion ended abnormally",
                          jobs[i].input.c_str());
            sh->slots[i].state.store(2);
          }
      }
      continue;
    }
    if (tty) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      if (ms > 500) {
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", reported, jobs.size(), jobs[reported].input.c_str());
        std::fflush(stderr);
        progressShown = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(jobs.size() > 50 ? 2 : 1));
  }
  if (progressShown) std::fputs("\r\033[K", stderr);
  for (pid_t p : pids) waitpid(p, nullptr, 0);
  munmap(mem, bytes);
  return counts;
}
