// The sheet's worker processes. The parent hands each worker a few cell numbers ahead down a socket
// of its own, no further than the ring of cells in shared memory holds; the worker draws each into
// its own screen, copies it into the ring and sends its result down its result pipe. The parent
// knows who holds which cell: a worker that ends leaves the cell it was drawing lost, and the
// cells it had not begun go to the others. The parent holds the ending signals blocked and takes
// them only in ppoll, where it waits for the cells in order.
#include "zoxconv/sheetcells.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "model/objekt.h"
#include "platform/process.h"

namespace {

// The ring of cells holds at most this much (it holds a few cells a worker, and the next row).
constexpr size_t kRingBytes = size_t(256) << 20;
// Cells in the ring at most; each worker holds at most kAhead of them (the one it draws, and the
// next ones, so that it draws on while the parent compresses a row).
constexpr size_t kRingMost = 4096;
constexpr size_t kAhead = 2;
// A result's fault is cut here.
constexpr size_t kFaultMax = 4096;

enum class Kind : int32_t {
  Drawn,       // the cell is in the ring
  NoMemory,    // the memory ran out while it was drawn
  Fatal,       // the drawing ended the program (code); outOfMemory: extended memory ran out
  Lost,        // the worker ended without a word (how)
};

// What a worker sends per cell: this, then len bytes of fault.
struct Record {
  uint32_t cell;
  Kind kind;
  int32_t ok;            // Drawn: the input was read; Fatal: extended memory ran out
  int32_t code;          // Fatal: the exit code
  int64_t line;
  uint32_t len;
};

// The worker's own: its pipe, the cell it draws (also in shared memory, for the parent) and its
// fatal end.
int gResults = -1;
std::atomic<int64_t>* gDrawing = nullptr;
bool gNoExtendedMemory = false;
bool gSent = false;
ZoxTempTable gWorkerTemps;   // empty: the parent's output is not a worker's to remove

bool Send(uint32_t cell, Kind kind, bool ok, int code, long line, const std::string& fault) {
  const size_t n = std::min(fault.size(), kFaultMax);
  const Record r{cell, kind, ok ? 1 : 0, code, line, uint32_t(n)};
  std::string b(sizeof r + n, '\0');
  std::memcpy(b.data(), &r, sizeof r);
  std::memcpy(b.data() + sizeof r, fault.data(), n);
  return ZoxWriteAll(gResults, b.data(), b.size()) == 0;
}

// The core's fatal path closes graphics first, while its extended-memory error stands: its
// German words then go nowhere, as the parent tells the end in this program's.
void WorkerNoteFatal() {
  if (XmsErr != 0xA0) return;
  gNoExtendedMemory = true;
  std::fflush(stdout);
  const int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (none >= 0) dup2(none, 1);
}

// A worker ending through the core's fatal path tells the parent which cell ended it, and how.
void WorkerEnds() {
  const int64_t cell = gDrawing ? gDrawing->load() : -1;
  if (cell < 0 || gSent) return;
  gSent = true;
  Send(uint32_t(cell), Kind::Fatal, gNoExtendedMemory, ZoxExitCode(), 0, "");
}

}  // namespace

struct SheetWorkers::Got {
  int64_t cell = -1;   // whose result this is
  Kind kind = Kind::Drawn;
  bool ok = false;
  int code = 0;
  long line = 0;
  std::string fault;
};

SheetWorkers::SheetWorkers(const std::vector<std::string>& inputs, const PictureStyle& style, int columns,
                           int workers, SheetFatalEnd fatal)
    : inputs_(inputs), style_(style), fatal_(fatal) {
  ZoxCheckSignal();
  cellBytes_ = size_t(style.size) * size_t(style.size);
  const size_t most = std::clamp<size_t>(kRingBytes / cellBytes_, 1, kRingMost);
  workers = int(std::min({size_t(std::max(workers, 0)), inputs.size(), most}));
  if (workers < 2) return;
  // The cells the workers hold and a row ahead: the workers draw on while the parent compresses a row.
  ring_ = std::min({kAhead * size_t(workers) + size_t(std::max(columns, 1)), inputs.size(), most});
  got_.resize(ring_);
  sharedBytes_ = sizeof(std::atomic<int64_t>) * size_t(workers) + ring_ * cellBytes_;
  void* mem = mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return;
  shared_ = mem;
  auto* drawing = static_cast<std::atomic<int64_t>*>(shared_);
  for (int w = 0; w < workers; ++w) drawing[w].store(-1);
  const sigset_t ending = ZoxEndingSignalSet();
  sigprocmask(SIG_BLOCK, &ending, &before_);
  blocked_ = true;
  for (int w = 0; w < workers; ++w) Start(w);
  if (running_.size() < 2) EndAll();   // one worker would only copy what this process draws
}

SheetWorkers::~SheetWorkers() {
  EndAll();
  if (shared_) munmap(shared_, sharedBytes_);
}

// Ends every worker by sig (they hold nothing but their share of the memory), closes the pipes
// and gives the ending signals back; one that came meanwhile is noted then. sig 0: a terminating
// signal that waits to be taken, passed on as the run ends by it; else SIGKILL.
void SheetWorkers::EndAll(int sig) {
  if (sig == 0) {
    const int waiting = running_.empty() ? 0 : ZoxEndingSignalWaiting();
    sig = waiting != 0 ? waiting : SIGKILL;
  }
  for (const Worker& w : running_) kill(w.pid, sig);
  for (const Worker& w : running_) {
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(w.fd);
    close(w.tickets);
  }
  running_.clear();
  if (blocked_) sigprocmask(SIG_SETMASK, &before_, nullptr);
  blocked_ = false;
}

bool SheetWorkers::Start(int index) {
  int p[2], t[2];
  if (pipe2(p, O_CLOEXEC) != 0) return false;
  // The cells' numbers go down a socket, one message each: sent to a worker that has just ended,
  // one fails without a SIGPIPE, which would end this run.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, t) != 0) {
    close(p[0]);
    close(p[1]);
    return false;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    close(t[1]);
    for (const Worker& w : running_) close(w.fd), close(w.tickets);
    gResults = p[1];
    gDrawing = static_cast<std::atomic<int64_t>*>(shared_) + index;
    ZoxUseTempTable(&gWorkerTemps);
    // A terminating signal ends a worker at once, from the parent or from a terminal.
    const sigset_t ending = ZoxEndingSignalSet();
    for (int sig = 1; sig < NSIG; ++sig)
      if (sigismember(&ending, sig) == 1) signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before_, nullptr);
    SetCloseGraphHook(WorkerNoteFatal);
    SetExitHook(WorkerEnds);
    try {
      SheetCellDrawer drawer(style_);
      for (;;) {
        uint32_t i = 0;
        ssize_t n;
        do n = read(t[0], &i, sizeof i);
        while (n < 0 && errno == EINTR);
        if (n != ssize_t(sizeof i) || i >= inputs_.size()) break;   // no more cells
        gDrawing->store(i);
        SheetCellResult r;
        bool drawn = false;
        try {
          const uint8_t* pix = drawer.Draw(inputs_[i], r);
          std::memcpy(CellAt(i), pix, cellBytes_);
          drawn = true;
        } catch (const std::bad_alloc&) {
        }
        std::fflush(stdout);
        gSent = true;
        const bool sent = drawn ? Send(i, Kind::Drawn, r.ok, 0, r.line, r.fault) : Send(i, Kind::NoMemory, false, 0, 0, "");
        // What the core holds after running out of memory may be half made: a worker ends then.
        if (!sent || !drawn) break;
        gSent = false;
        gDrawing->store(-1);
      }
    } catch (const std::bad_alloc&) {
    }
    _exit(0);
  }
  close(p[1]);
  close(t[0]);
  if (pid < 0) {
    close(p[0]);
    close(t[1]);
    return false;
  }
  running_.push_back({pid, p[0], t[1], index, std::string(), {}});
  return true;
}

// Every worker with room gets the next cells, one each in turn (a few cells spread over all the
// workers): first those of a worker that ended before it began them, then the next in order, no
// further than the ring reaches past the cell asked for (limit).
void SheetWorkers::Feed(size_t limit) {
  for (size_t depth = 1; depth <= kAhead; ++depth) {
    for (Worker& w : running_) {
      if (w.held.size() >= depth) continue;
      size_t c;
      if (!again_.empty()) {
        c = again_.front();
        again_.erase(again_.begin());
      } else if (next_ < limit && next_ < inputs_.size()) {
        c = next_++;
      } else {
        return;
      }
      const uint32_t t = uint32_t(c);
      // A worker's socket holds far more than kAhead numbers: the send never waits.
      if (send(w.tickets, &t, sizeof t, MSG_NOSIGNAL) != ssize_t(sizeof t)) {
        again_.insert(std::lower_bound(again_.begin(), again_.end(), c), c);
        continue;
      }
      w.held.push_back(c);
    }
  }
}

uint8_t* SheetWorkers::CellAt(size_t i) const {
  return static_cast<uint8_t*>(shared_) + (sharedBytes_ - ring_ * cellBytes_) + (i % ring_) * cellBytes_;
}

// Whole records out of a worker's inbox.
void SheetWorkers::Take(Worker& w) {
  size_t at = 0;
  while (w.inbox.size() - at >= sizeof(Record)) {
    Record r;
    std::memcpy(&r, w.inbox.data() + at, sizeof r);
    if (w.inbox.size() - at - sizeof r < r.len) break;
    if (r.cell < inputs_.size()) {
      w.held.erase(std::remove(w.held.begin(), w.held.end(), size_t(r.cell)), w.held.end());
      Got& g = got_[r.cell % ring_];
      g.cell = r.cell;
      g.kind = r.kind;
      g.ok = r.ok != 0;
      g.code = r.code;
      g.line = long(r.line);
      g.fault.assign(w.inbox, at + sizeof r, r.len);
    }
    at += sizeof r + r.len;
  }
  w.inbox.erase(0, at);
}

// A worker that ended: the cell it was drawing and told nothing of is lost; those it had not begun
// go to the others.
void SheetWorkers::Ended(size_t k) {
  Worker& w = running_[k];
  int st = 0;
  while (waitpid(w.pid, &st, 0) < 0 && errno == EINTR) {
  }
  close(w.fd);
  close(w.tickets);
  auto* drawing = static_cast<std::atomic<int64_t>*>(shared_);
  const int64_t cell = drawing[w.index].load();
  for (const size_t c : w.held) {
    if (int64_t(c) != cell) {
      again_.insert(std::lower_bound(again_.begin(), again_.end(), c), c);
      continue;
    }
    Got& g = got_[c % ring_];
    g = Got{};
    g.cell = cell;
    g.kind = Kind::Lost;
    g.fault = ZoxHowEnded(st);
  }
  running_.erase(running_.begin() + long(k));
}

// One wait for the workers' results (block false: only what has come), a terminating signal
// taken on the way.
void SheetWorkers::Wait(bool block) {
  std::vector<pollfd> fds;
  for (const Worker& w : running_) fds.push_back({w.fd, POLLIN, 0});
  const timespec now{0, 0};
  const int n = ppoll(fds.data(), nfds_t(fds.size()), block ? nullptr : &now, &before_);
  // The workers end by the same signal, each where it is.
  if (const int sig = ZoxPendingSignal()) {
    EndAll(sig);
    ZoxCheckSignal();
  }
  if (n <= 0) return;
  for (size_t k = fds.size(); k-- > 0;) {
    if (fds[k].revents == 0) continue;
    const ssize_t got = ZoxReadPipe(fds[k].fd, running_[k].inbox);
    if (got > 0) {
      Take(running_[k]);
    } else if (got == 0) {
      Ended(k);   // its end of the pipe closed: the worker has ended
    }
  }
  Feed(limit_);
}

const uint8_t* SheetWorkers::Cell(size_t i, SheetCellResult& result) {
  // The cells before i are copied out of the ring: their places take the next cells.
  limit_ = i + ring_;
  Feed(limit_);
  const Got& g = got_[i % ring_];
  Wait(false);
  while (g.cell != int64_t(i) && !running_.empty()) Wait(true);
  if (g.cell != int64_t(i)) {
    // No worker left: this process draws the rest, each cell in a borrow of its own that ends
    // before the sheet's own borrow does.
    SheetCellDrawer here(style_);
    std::memcpy(CellAt(i), here.Draw(inputs_[i], result), cellBytes_);
    return CellAt(i);
  }
  switch (g.kind) {
    case Kind::Drawn:
      result.ok = g.ok;
      result.fault = g.fault;
      result.line = g.line;
      // The last cell: the workers end before the sheet's last bytes go out.
      if (i + 1 == inputs_.size()) EndAll();
      return CellAt(i);
    case Kind::NoMemory:
      EndAll();
      throw std::bad_alloc();
    case Kind::Fatal:
      EndAll();
      if (fatal_) fatal_(i, g.code, g.ok);
      ZoxExit(g.code != 0 ? g.code : 1);   // an end while drawing is no success
    case Kind::Lost:
      Wait(false);   // a signal to all (Ctrl-C) may have ended the worker before this process took it
      break;
  }
  result.ok = false;
  result.fault = "the cell of " + inputs_[i] + " could not be drawn: its worker process ended (" + g.fault + ")";
  return nullptr;
}
