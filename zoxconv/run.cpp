// Running zoxconv's jobs. One input is converted in this process; more go to worker processes:
// jobs are handed out through a counter in shared memory, each result comes back as a record down
// the worker's pipe, read by the parent in batches; it reports results in job order, replaces a
// worker that died (counting its input as failed, removing the temporary files it left) and passes
// a terminating signal on to the workers before it ends.
#include "zoxconv/run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "zoxconv/convert.h"
#include "zoxconv/json.h"
#include "zoxconv/write.h"
#include "model/objekt.h"
#include "platform/process.h"

namespace {

// A result's message is cut here: a line of two long paths and a reason fits many times over.
constexpr size_t MessageMax = 16384;
// The job number of a record that tells why a worker could not start.
constexpr uint32_t kStartFailed = UINT32_MAX;

// The progress line: on a terminal, unless -q, once the run has taken more than a moment; the
// input being converted and how many came before it.
constexpr long kProgressAfterMs = 500;
constexpr char kProgressClear[] = "\r\033[K";
bool ShowsProgress(const Options& opt) { return opt.verbosity != Verbosity::Quiet && isatty(2); }
std::string ProgressLine(size_t reported, size_t jobs, const std::string& input) {
  return kProgressClear + ("[" + std::to_string(reported) + "/" + std::to_string(jobs) + "] ") + input;
}

struct Slot {
  std::atomic<int> state;   // 0 waiting, 1 taken by a worker
  int worker;               // the pid that took it
};

struct Shared {
  std::atomic<uint32_t> next;
  Slot slots[1];   // really jobs.size()
};

// What a worker sends down its pipe per finished job: this, then len bytes of message.
struct Record {
  uint32_t job;
  int32_t status;   // JobStatus
  uint32_t len;
};

// The worker's own end of its pipe and the job it is converting, for its exit hook.
int gDone = -1;
long gCurrent = -1;
const std::vector<Job>* gJobs = nullptr;
int gConsole = -1;   // what the core writes on standard output, held until it is known what it says

void Send(uint32_t job, JobStatus st, const char* msg, size_t n) {
  if (n > MessageMax) n = MessageMax;
  char head[sizeof(Record)];
  const Record r{job, int32_t(st), uint32_t(n)};
  std::memcpy(head, &r, sizeof r);
  ZoxWriteAll(gDone, head, sizeof head);
  ZoxWriteAll(gDone, msg, n);
}

// The core's words on standard output since the last call: to standard error, where they belong.
void PassConsoleOn() {
  std::fflush(stdout);
  if (gConsole < 0) return;   // standard output is standard error itself
  const off_t n = lseek(gConsole, 0, SEEK_CUR);
  if (n <= 0) return;
  char b[4096];
  for (off_t at = 0; at < n;) {
    const ssize_t got = pread(gConsole, b, sizeof b, at);
    if (got <= 0) break;
    ZoxWriteAll(2, b, size_t(got));
    at += got;
  }
  if (ftruncate(gConsole, 0) == 0) lseek(gConsole, 0, SEEK_SET);
}

// The core's fatal path closes graphics first (a worker has none), while its extended-memory error
// still stands: noted, for the end that follows.
bool gOutOfMemory = false;
void NoteFatal() {
  if (XmsErr == 0xA0) gOutOfMemory = true;   // "all extended memory is allocated"
}

// A worker's small outputs land together (zoxconv/write): the jobs whose results wait for that.
constexpr size_t kHeldFiles = 128;
std::vector<uint32_t> gHeldJobs;
void SendLanded() {
  const std::vector<JobResult> landed = LandHeldJobs();
  for (size_t k = 0; k < landed.size() && k < gHeldJobs.size(); ++k)
    Send(gHeldJobs[k], landed[k].status, landed[k].message.data(), landed[k].message.size());
  gHeldJobs.clear();
}

// A large input takes a while: the outputs waiting land before it, so that they wait for a few small
// jobs only, and a worker that dies on it takes none of them along.
bool TakesAWhile(const std::string& input) {
  struct stat st {};
  return stat(input.c_str(), &st) == 0 && st.st_size > (off_t(1) << 20);
}

// The core ends the process on its fatal path (FatalEnde, FEnde). When extended memory ran out
// during a job, that job failed for want of memory, said in this program's words; any other end
// keeps the core's own words, and the parent tells the abnormal end.
void WorkerEnds() {
  if (ZoxPendingSignal() == 0) SendLanded();
  if (gCurrent >= 0 && ZoxPendingSignal() == 0 && gOutOfMemory) {
    std::fflush(stdout);
    if (gConsole >= 0 && ftruncate(gConsole, 0) == 0) lseek(gConsole, 0, SEEK_SET);
    const std::string m = (*gJobs)[size_t(gCurrent)].input + ": out of memory";
    Send(uint32_t(gCurrent), JobStatus::Failed, m.data(), m.size());
  }
  PassConsoleOn();
}

// A worker ends at the first terminating signal, wherever it is (reading, welding, drawing): the
// parent makes the orderly end, and what this worker was writing goes with it.
ZoxTempTable* gTemps = nullptr;
void WorkerSignal(int sig) {
  ZoxRemoveTempFilesIn(gTemps);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The core's words on standard output go to gConsole (standard error when no memory file can be
// made), and the ending signals but SIGPIPE to end, which ends the conversion where it is;
// SIGPIPE stays as it is: the write it belongs to fails, and says so.
void ConvertApart(void (*end)(int)) {
  gConsole = memfd_create("zoxconv-console", MFD_CLOEXEC);
  dup2(gConsole >= 0 ? gConsole : 2, 1);
  ZoxEndAtOnceOnSignal(end);
}

[[noreturn]] void WorkerLoop(Shared* sh, const std::vector<Job>& jobs, const Options& opt, int done,
                             const sigset_t& mask, ZoxTempTable* temps) {
  ZoxUseTempTable(temps);
  gDone = done;
  gJobs = &jobs;
  SetExitHook(WorkerEnds);
  SetCloseGraphHook(NoteFatal);
  ZoxSignalsPassedOnByParent();
  gTemps = temps;
  ConvertApart(WorkerSignal);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  try {
    StartConverting();
  } catch (const std::bad_alloc&) {
    static const char why[] = "out of memory";
    Send(kStartFailed, JobStatus::Failed, why, sizeof why - 1);
    _exit(1);
  }
  const int me = int(getpid());
  HoldOutputs(kHeldFiles);
  for (;;) {
    ZoxCheckSignal();
    if (HeldOutputsDue()) SendLanded();
    const uint32_t i = sh->next.fetch_add(1);
    if (i >= jobs.size()) break;
    if (!gHeldJobs.empty() && TakesAWhile(jobs[i].input)) SendLanded();
    Slot& s = sh->slots[i];
    s.worker = me;
    s.state.store(1, std::memory_order_release);
    gCurrent = long(i);
    JobResult r;
    bool lost = false;
    try {
      r = ConvertJob(jobs[i], opt);
    } catch (const std::bad_alloc&) {
      // What the core holds may be half made: this worker reports and ends, a fresh one goes on.
      r = {JobStatus::Failed, jobs[i].input + ": out of memory"};
      lost = true;
    }
    gCurrent = -1;
    PassConsoleOn();
    if (r.held) gHeldJobs.push_back(i);
    else Send(i, r.status, r.message.data(), r.message.size());
    if (lost) ZoxExit(0);
  }
  SendLanded();
  std::fflush(nullptr);
  _exit(0);
}

struct Worker {
  pid_t pid;
  int fd;              // the read end of the pipe the worker sends its results down
  int table;           // its temporary files' table in the shared memory
  std::string inbox;   // what came down the pipe and is not yet a whole record
  bool tookJob;        // it has sent a result or held a job
};

// The first workers wait at a start line until the last of them is forked: a new process often runs
// at once on its parent's processor, and one that went on to start converting kept the parent, with
// the workers it had still to fork, off that processor for up to milliseconds. The line is a pipe
// whose end lets them all go: the parent closes its write end once they are forked, or dies.
struct StartLine {
  int fd[2] = {-1, -1};
  bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void Wait() const {   // in the worker; the ending signals are blocked here
    close(fd[1]);
    char c;
    while (read(fd[0], &c, 1) < 0 && errno == EINTR) {
    }
    close(fd[0]);
  }
  void Release() {
    for (int& f : fd) {
      if (f >= 0) close(f);
      f = -1;
    }
  }
};

// A worker with a pipe of its own, its end seen by the parent as the end of the pipe. The parent
// holds the ending signals blocked; the worker gets the mask from before (mask). With line, the
// worker waits there first.
bool StartWorker(Shared* sh, const std::vector<Job>& jobs, const Options& opt, const sigset_t& mask,
                 ZoxTempTable* tables, int table, std::vector<Worker>& workers, const StartLine* line = nullptr) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  // Room for a few thousand records: the parent reads a worker's pipe only now and then (see
  // RunJobs); a full one only holds the worker up until then.
  fcntl(p[0], F_SETPIPE_SZ, 1 << 18);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (line) line->Wait();
    close(p[0]);
    for (const Worker& w : workers) close(w.fd);
    WorkerLoop(sh, jobs, opt, p[1], mask, &tables[table]);
  }
  close(p[1]);
  if (pid < 0) {
    close(p[0]);
    return false;
  }
  workers.push_back({pid, p[0], table, std::string(), false});
  return true;
}

// A terminating signal: passed on to every worker, each waited for (a second signal ends the
// parent at once), what they left removed, then the orderly end with 128 + the signal.
[[noreturn]] void EndBySignal(const std::vector<Worker>& workers, ZoxTempTable* tables, const sigset_t& mask,
                              bool progressShown) {
  const int sig = ZoxPendingSignal();
  for (const Worker& w : workers) kill(w.pid, sig);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  for (const Worker& w : workers) {
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ZoxRemoveTempFilesIn(&tables[w.table]);
  }
  if (progressShown) std::fputs("\r\033[K", stderr);
  ZoxCheckSignal();
  ZoxExit(128 + sig);   // not reached: the signal is pending
}

std::string Verb(const Job& j, JobStatus st) {
  if (st == JobStatus::Converted) return j.input + " -> " + j.output;
  return "";
}

// One input's result, counted, and its line: errors always, the others with -v, every one as JSON.
// ownLine false: failed without a line of its own (told once for all). progressShown: the line
// to clear first.
void Report(const Job& job, JobStatus st, std::string line, bool ownLine, const Options& opt, bool progressShown,
            RunCounts& counts) {
  if (st == JobStatus::Converted) ++counts.converted;
  else if (st == JobStatus::Failed) ++counts.failed;
  else ++counts.skipped;
  if (opt.json) {
    if (progressShown) std::fputs("\r\033[K", stderr);
    JsonResult(job, st == JobStatus::Converted ? "converted" : st == JobStatus::Failed ? "failed" : "skipped", line);
    return;
  }
  const bool show = (st == JobStatus::Failed || opt.verbosity == Verbosity::Verbose) && ownLine;
  if (!show) return;
  if (line.empty()) line = Verb(job, st);
  if (!line.empty()) {
    if (progressShown) std::fputs("\r\033[K", stderr);
    std::fprintf(stderr, "zoxconv: %s\n", line.c_str());
  }
}

// The summary, and the run's exit code.
int EndRun(RunCounts c, const Options& opt) {
  // A reader of the standard output that went away ends the run as the signal would.
  if (StandardOutputClosed()) ZoxExit(128 + SIGPIPE);
  if (opt.json) JsonSummary(c.converted, c.failed, c.skipped);
  else if (opt.verbosity != Verbosity::Quiet)
    std::fprintf(stderr, "zoxconv: %d converted, %d failed, %d skipped\n", c.converted, c.failed, c.skipped);
  return c.failed > 0 ? 1 : 0;
}

// One input, converted in this process: starting a worker would cost more than a small input's
// whole conversion. Everything else is as in a worker: the core's words on standard output are
// held and passed on to standard error, a signal ends the run wherever it is (the partly written
// output removed), and the core's fatal end becomes that input's failure, reported with the
// worker's words, before the run ends with its summary.
struct HereRun {
  const Job* job = nullptr;
  const Options* opt = nullptr;
  RunCounts counts;
  int savedOut = -1;   // standard output, while the core's words go to gConsole
};
HereRun gHere;
ZoxTempTable gHereTemps;

// The progress line of the one input, as the parent of workers shows it: a thread of its own
// sleeps the moment, then writes it with write(2), never stdio (a fork for the importer must not
// inherit a stdio lock held by this thread). It takes no signal, so that they reach the
// conversion. The line is taken back before anything more goes to standard error, and by a
// signal's end; fixed memory, so that neither the handler nor the end of the process meets a
// freed text.
enum ProgressState { kWaiting, kWriting, kShown, kOver };
std::atomic<int> gHereProgress{kOver};
char gHereLine[8192];
size_t gHereLineLength = 0;
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void* HereProgressWaits(void*) {
  timespec left{kProgressAfterMs / 1000, (kProgressAfterMs % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
  int expected = kWaiting;
  if (!gHereProgress.compare_exchange_strong(expected, kWriting)) return nullptr;
  ZoxWriteAll(2, gHereLine, gHereLineLength);
  gHereProgress.store(kShown);
  return nullptr;
}

void StartHereProgress(const Job& job, const Options& opt) {
  if (!ShowsProgress(opt)) return;
  const std::string line = ProgressLine(0, 1, job.input);
  gHereLineLength = std::min(line.size(), sizeof gHereLine);
  std::memcpy(gHereLine, line.data(), gHereLineLength);
  gHereProgress.store(kWaiting);
  pthread_attr_t attr;
  sigset_t none;
  sigfillset(&none);
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0) {
    gHereProgress.store(kOver);
    return;
  }
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setsigmask_np(&attr, &none);
  if (pthread_create(&thread, &attr, HereProgressWaits, nullptr) != 0) gHereProgress.store(kOver);
  pthread_attr_destroy(&attr);
}

// Async-signal-safe. A line being written is waited for (a signal's end waits a moment at most);
// a shown one is cleared before it counts as over, so that an end that comes in between clears it too.
void StopHereProgress(bool inHandler) {
  for (int waited = 0;; ++waited) {
    int state = kWaiting;
    if (gHereProgress.compare_exchange_strong(state, kOver) || state == kOver) return;
    if (state == kShown) {
      ZoxWriteAll(2, kProgressClear, sizeof kProgressClear - 1);
      gHereProgress.store(kOver);
      return;
    }
    if (inHandler && waited == 100) return;
    const timespec ms{0, 1000000L};
    nanosleep(&ms, nullptr);
  }
}

void HereSignal(int sig) {
  StopHereProgress(true);
  ZoxRemoveTempFilesIn(&gHereTemps);
  _exit(128 + sig);
}

void HereConsoleEnds() {
  PassConsoleOn();
  if (gHere.savedOut >= 0) {
    dup2(gHere.savedOut, 1);
    close(gHere.savedOut);
    gHere.savedOut = -1;
  }
  if (gConsole >= 0) close(gConsole);
  gConsole = -1;
}

void HereEnds() {
  StopHereProgress(false);
  if (ZoxPendingSignal() != 0) return;   // the signal's own end, as the parent makes it
  const int code = ZoxExitCode();
  std::string m = gHere.job->input + ": out of memory";
  if (gOutOfMemory) {
    std::fflush(stdout);
    if (gConsole >= 0 && ftruncate(gConsole, 0) == 0) lseek(gConsole, 0, SEEK_SET);
  } else {
    m = gHere.job->input + ": the conversion ended abnormally (exit code " + std::to_string(code) + ")";
  }
  HereConsoleEnds();
  Report(*gHere.job, JobStatus::Failed, m, true, *gHere.opt, false, gHere.counts);
  ZoxExit(EndRun(gHere.counts, *gHere.opt));
}

int RunHere(const Job& job, const Options& opt, RunCounts counts) {
  gHere.job = &job;
  gHere.opt = &opt;
  gHere.counts = counts;
  // What is said so far is out before a signal may end the run at once.
  std::fflush(nullptr);
  ZoxCheckSignal();
  gHere.savedOut = fcntl(1, F_DUPFD_CLOEXEC, 3);
  ZoxUseTempTable(&gHereTemps);
  SetExitHook(HereEnds);
  SetCloseGraphHook(NoteFatal);
  ConvertApart(HereSignal);
  StartHereProgress(job, opt);
  JobResult r;
  try {
    StartConverting();
    r = ConvertJob(job, opt);
  } catch (const std::bad_alloc&) {
    r = {JobStatus::Failed, job.input + ": out of memory"};
  }
  StopHereProgress(false);
  HereConsoleEnds();
  ZoxEndAtOnceOnSignal(nullptr);
  SetExitHook(nullptr);
  SetCloseGraphHook(nullptr);
  ZoxUseTempTable(nullptr);
  Report(job, r.status, r.message, true, opt, false, gHere.counts);
  ZoxCheckSignal();
  return EndRun(gHere.counts, opt);
}

}  // namespace

int RunJobs(const std::vector<Job>& jobs, int planFailed, const Options& opt) {
  RunCounts counts;
  counts.failed = planFailed;
  if (jobs.empty()) return EndRun(counts, opt);
  if (jobs.size() == 1) return RunHere(jobs[0], opt, counts);
  int workers = opt.jobs > 0 ? opt.jobs : int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  workers = std::max(1, std::min<int>(workers, int(jobs.size())));
  const size_t bytes = sizeof(Shared) + sizeof(Slot) * jobs.size();
  const size_t tableBytes = sizeof(ZoxTempTable) * size_t(workers);
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  void* tmem = mmap(nullptr, tableBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED || tmem == MAP_FAILED) {
    std::fprintf(stderr, "zoxconv: no memory for %zu jobs\n", jobs.size());
    counts.failed += int(jobs.size());
    if (mem != MAP_FAILED) munmap(mem, bytes);
    if (tmem != MAP_FAILED) munmap(tmem, tableBytes);
    return EndRun(counts, opt);
  }
  // Fresh anonymous memory is zero: every slot waiting, every table empty.
  Shared* sh = static_cast<Shared*>(mem);
  auto* tables = static_cast<ZoxTempTable*>(tmem);
  std::vector<char> done(jobs.size(), 0);
  std::vector<JobStatus> status(jobs.size(), JobStatus::Failed);
  std::vector<std::string> messages(jobs.size());

  // The ending signals reach the parent only while it waits in ppoll, so that none slips in
  // between the check and the wait.
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &ending, &mask);
  std::vector<Worker> running;
  StartLine line;   // one worker has none to wait for
  const bool lined = workers > 1 && line.Open();
  for (int w = 0; w < workers; ++w) StartWorker(sh, jobs, opt, mask, tables, w, running, lined ? &line : nullptr);
  line.Release();
  if (running.empty()) {
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    std::fprintf(stderr, "zoxconv: cannot start a worker process\n");
    counts.failed += int(jobs.size());
    munmap(mem, bytes);
    munmap(tmem, tableBytes);
    return EndRun(counts, opt);
  }

  const bool tty = ShowsProgress(opt);
  const auto start = std::chrono::steady_clock::now();
  bool progressShown = false;
  size_t reported = 0;
  auto report = [&](size_t i) {
    Report(jobs[i], status[i], messages[i], done[i] != 2, opt, progressShown, counts);
  };
  // done[i]: 1 with its result; 2 failed without a line of its own (told once for all).
  auto finish = [&](size_t i, JobStatus st, std::string msg, char how = 1) {
    if (done[i]) return;
    status[i] = st;
    messages[i] = std::move(msg);
    done[i] = how;
  };
  // Whole records out of a worker's inbox.
  std::string startFailure;   // why workers ended before they took a job
  auto take = [&](Worker& w) {
    size_t at = 0;
    while (w.inbox.size() - at >= sizeof(Record)) {
      Record r;
      std::memcpy(&r, w.inbox.data() + at, sizeof r);
      if (w.inbox.size() - at - sizeof r < r.len) break;
      std::string msg = w.inbox.substr(at + sizeof r, r.len);
      at += sizeof r + r.len;
      if (r.job == kStartFailed) {
        if (startFailure.empty()) startFailure = msg;
      } else if (r.job < jobs.size()) {
        w.tookJob = true;
        finish(r.job, JobStatus(r.status), std::move(msg));
      }
    }
    w.inbox.erase(0, at);
  };
  // A worker that ended: a job it still held failed, and what it left on disk goes. A new worker
  // goes on while jobs are left, unless this one ended before it took a job: then a new one would
  // most likely end alike, without end.
  bool noMoreWorkers = false;
  auto ended = [&](size_t k) {
    Worker& w = running[k];
    int st = 0;
    while (waitpid(w.pid, &st, 0) < 0 && errno == EINTR) {
    }
    close(w.fd);
    ZoxRemoveTempFilesIn(&tables[w.table]);
    // A signal to the whole group (a terminal's Ctrl-C) may end a worker while the parent's own
    // copy waits blocked, outside ppoll: the run ends by it, and the input was not at fault.
    if (WIFSIGNALED(st) && ZoxEndingSignalWaiting() != 0) {
      running.erase(running.begin() + long(k));
      sigprocmask(SIG_SETMASK, &mask, nullptr);   // the handler notes it
      EndBySignal(running, tables, mask, progressShown);
    }
    for (size_t i = reported; i < jobs.size(); ++i) {
      const Slot& s = sh->slots[i];
      if (s.state.load(std::memory_order_acquire) == 1 && s.worker == int(w.pid) && !done[i]) {
        w.tookJob = true;
        finish(i, JobStatus::Failed, jobs[i].input + ": the conversion ended abnormally (" + ZoxHowEnded(st) + ")");
      }
    }
    const int table = w.table;
    const bool clean = WIFEXITED(st) && WEXITSTATUS(st) == 0;
    if (!w.tookJob && !clean) {
      noMoreWorkers = true;
      if (startFailure.empty()) startFailure = "it ended with " + ZoxHowEnded(st);
    }
    running.erase(running.begin() + long(k));
    if (!noMoreWorkers && sh->next.load() < jobs.size()) StartWorker(sh, jobs, opt, mask, tables, table, running);
    if (running.empty()) {
      // Nobody left (no more jobs, or no new worker could be started): every job not done failed,
      // a job taken by a worker that died before it could say so too.
      bool tell = noMoreWorkers;
      for (size_t i = reported; i < jobs.size(); ++i) {
        if (done[i]) continue;
        if (noMoreWorkers) {
          if (tell) {
            if (progressShown) std::fputs("\r\033[K", stderr);
            std::fprintf(stderr, "zoxconv: cannot convert: a worker process ended before it took an input (%s)\n",
                         startFailure.c_str());
            tell = false;
          }
          finish(i, JobStatus::Failed, "", 2);
        } else {
          finish(i, JobStatus::Failed, jobs[i].input + ": the conversion ended abnormally");
        }
      }
    }
  };

  // The parent reads the workers' records in batches: it sleeps with no POLLIN asked (a worker's
  // end still shows), so that no worker's write wakes it, and reads every pipe after a short
  // while. Only a job that runs longer than that wakes it with its result, from the worker that
  // holds it: the result it reports next, told as soon as it comes; the others are still read
  // every so often, so that no pipe fills meanwhile.
  constexpr long kBatchMs = 10;
  constexpr int kReadAllMs = 50;
  size_t awaitedJob = size_t(-1);
  auto awaitedSince = std::chrono::steady_clock::now();
  std::vector<pollfd> fds;
  size_t shownAt = size_t(-1);
  while (reported < jobs.size()) {
    while (reported < jobs.size() && done[reported]) report(reported++);
    if (reported == jobs.size()) break;

    // The progress line changes only when a result comes in; the first one waits a moment.
    int timeout = -1;
    if (tty) {
      const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start).count());
      if (ms >= kProgressAfterMs) {
        if (shownAt != reported) {
          std::fputs(ProgressLine(reported, jobs.size(), jobs[reported].input).c_str(), stderr);
          std::fflush(stderr);
          progressShown = true;
          shownAt = reported;
        }
      } else {
        timeout = int(kProgressAfterMs - ms);
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (awaitedJob != reported) {
      awaitedJob = reported;
      awaitedSince = now;
    }
    const long waited = long(std::chrono::duration_cast<std::chrono::milliseconds>(now - awaitedSince).count());
    pid_t holder = 0;
    const Slot& awaited = sh->slots[reported];
    if (waited >= kBatchMs && awaited.state.load(std::memory_order_acquire) == 1) holder = awaited.worker;
    const int batch = holder != 0 ? kReadAllMs : int(waited >= kBatchMs ? kBatchMs : kBatchMs - waited);
    timeout = timeout < 0 ? batch : std::min(timeout, batch);
    fds.clear();
    for (const Worker& w : running) fds.push_back({w.fd, short(w.pid == holder ? POLLIN : 0), 0});
    timespec ts{timeout / 1000, long(timeout % 1000) * 1000000L};
    int n = ppoll(fds.data(), nfds_t(fds.size()), &ts, &mask);
    if (ZoxPendingSignal() != 0) EndBySignal(running, tables, mask, progressShown);
    if (n == 0) {
      // The batch's time: whatever has come.
      for (pollfd& f : fds) f.events = POLLIN;
      n = poll(fds.data(), nfds_t(fds.size()), 0);
    }
    if (n <= 0) continue;
    for (size_t k = fds.size(); k-- > 0;) {
      if (fds[k].revents == 0) continue;
      const ssize_t got = ZoxReadPipe(fds[k].fd, running[k].inbox);
      if (got > 0) {
        take(running[k]);
      } else if (got == 0) {
        ended(k);   // its end of the pipe closed: the worker has ended
      }
    }
  }
  if (progressShown) std::fputs("\r\033[K", stderr);
  for (const Worker& w : running) {
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(w.fd);
    ZoxRemoveTempFilesIn(&tables[w.table]);
  }
  munmap(mem, bytes);
  munmap(tmem, tableBytes);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  ZoxCheckSignal();   // one that came after the last wait
  return EndRun(counts, opt);
}
