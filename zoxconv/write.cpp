// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then the program's one whole-file write through DosTextFile; an empty
// target filled in place; -o - to standard output.
#include "zoxconv/write.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "zoxconv/plan.h"
#include "platform/dosfiles.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {
int gStdout = -1;
}  // namespace

void SetStandardOutput(int fd) { gStdout = fd; }

bool IsStandardOutput(const std::string& path) { return gStdout >= 0 && path == "-"; }

bool OneFileFormat(Format f) {
  for (Format one : {Format::Obj, Format::Stl, Format::Ply, Format::Glb, Format::Dxf, Format::Pov, Format::Obt,
                     Format::Raw, Format::Png})
    if (f == one) return true;
  return false;
}

bool StandardOutputClosed() {
  if (gStdout < 0) return false;
  pollfd p{gStdout, POLLOUT, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

WriteOutcome CheckTarget(const std::string& path, bool force, std::string& err, TargetSeen* seen) {
  TargetSeen mine;
  TargetSeen& look = seen ? *seen : mine;
  look = TargetSeen{};
  if (IsStandardOutput(path)) return WriteOutcome::Written;
  struct stat& st = look.st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      look.kind = TargetSeen::Missing;
      return WriteOutcome::Written;
    }
    err = DosErrorText(errno);
    return WriteOutcome::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    err = "is a directory; not replaced";
    return WriteOutcome::Refused;
  }
  if (!S_ISREG(st.st_mode)) {
    err = "is not a regular file; not replaced";
    return WriteOutcome::Refused;
  }
  look.kind = TargetSeen::Present;
  if (!force) {
    err = "exists; not replaced (use --force)";
    return WriteOutcome::Exists;
  }
  return WriteOutcome::Written;
}

namespace {

// The names of each output directory as this process first read them. A name missing there needs
// no look of its own: when something took the name since, the link of the new file finds it.
// Workers that look for names missing in the directory they all write into would otherwise wait
// for each other's links at its lock.
struct Listing {
  bool read = false;
  std::set<std::string> names;
};
std::map<std::string, Listing> gListings;

bool ListedAbsent(const std::string& path) {
  std::string dir = PathDir(path);
  if (dir.empty()) dir = ".";
  auto [it, fresh] = gListings.try_emplace(dir);
  Listing& l = it->second;
  if (fresh) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) l.names.insert(e->d_name);
      closedir(d);
      l.read = true;
    }
  }
  return l.read && !l.names.count(PathBase(path));
}

}  // namespace

WriteOutcome CheckNewTarget(const std::string& path, bool force, std::string& err, TargetSeen& seen) {
  seen = TargetSeen{};
  if (!IsStandardOutput(path) && ListedAbsent(path)) {
    seen.kind = TargetSeen::Missing;
    return WriteOutcome::Written;
  }
  return CheckTarget(path, force, err, &seen);
}

namespace {

// A write that failed: when an entry was put in the target's place meanwhile, told as CheckTarget
// tells it, else as the file services told it.
WriteOutcome Failure(const std::string& path, bool force, std::string& err) {
  std::string now;
  const WriteOutcome w = CheckTarget(path, force, now);
  if (w != WriteOutcome::Exists && w != WriteOutcome::Refused) return WriteOutcome::Failed;
  err = now;
  return w;
}

// All of bytes to the standard output; a closed pipe (EPIPE, its SIGPIPE left pending for the
// orderly end) is told as such.
WriteOutcome ToStandardOutput(const std::string& bytes, std::string& err) {
  const int e = ZoxWriteAll(gStdout, bytes.data(), bytes.size());
  if (e == 0) return WriteOutcome::Written;
  err = e == EPIPE ? std::string("standard output closed") : DosErrorText(e);
  return WriteOutcome::Failed;
}

// A filler writes into a DosTextFile, which only writes files: it fills a file of the temporary
// directory whose bytes then go to the standard output.
WriteOutcome FilledToStandardOutput(uint8_t* buffer, size_t size, const OutputFiller& fill, std::string& err) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zoxconv-XXXXXX";
  if (!mkdtemp(dir.data())) {
    err = DosErrorText(errno);
    return WriteOutcome::Failed;
  }
  const std::string path = dir + "/out";
  DosTextFile out;
  const bool filled = out.OpenWrite(path, buffer, size, err, false) && fill(out, err) && out.Commit(err);
  std::string bytes;
  if (filled) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(path.c_str());
  }
  rmdir(dir.c_str());
  return filled ? ToStandardOutput(bytes, err) : WriteOutcome::Failed;
}

// Holds off the signals that end the run for its lifetime (when on): what happens inside is
// not cut in two by an end.
struct EndingSignalsHeld {
  explicit EndingSignalsHeld(bool on = true) : on(on) {
    if (!on) return;
    const sigset_t ending = ZoxEndingSignalSet();
    sigprocmask(SIG_BLOCK, &ending, &before);
  }
  ~EndingSignalsHeld() {
    if (on) sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  bool on;
  sigset_t before{};
};

// Copies the whole file from into the open file to, from its start, and syncs it.
bool CopyInto(const std::string& from, int to, std::string& err) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    err = DosErrorText(errno);
    return false;
  }
  int e = CopyFileBytes(in, to);
  if (e == 0 && fsync(to) != 0) e = errno;
  close(in);
  if (e != 0) err = DosErrorText(e);
  return e == 0;
}

// A thumbnail service makes an empty file, hands its name over and reads the picture from the
// file it holds open: a file put in its place by a rename would go unseen. So an empty target is
// filled in place, with the output made whole beside it first (a failure leaves it empty).
WriteOutcome WriteInPlace(const std::string& path, uint8_t* buffer, size_t size, const OutputFiller& fill,
                          std::string& err) {
  // The same rights as a replacement: only a regular file that the bits let this user write.
  const int to = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (to < 0 || fstat(to, &st) != 0 || !S_ISREG(st.st_mode) || !DosWritableByBits(st)) {
    err = DosErrorText(to < 0 ? errno : EACCES);
    if (to >= 0) close(to);
    return WriteOutcome::Failed;
  }
  const std::string whole = PathDir(path) + ".zox-whole-" + std::to_string(getpid());
  const int slot = ZoxTempFileAdd(whole.c_str());
  DosTextFile out;
  bool ok = out.OpenWrite(whole, buffer, size, err, false, true) && fill(out, err) && out.Commit(err);
  out.Close();
  ok = ok && ftruncate(to, 0) == 0 && CopyInto(whole, to, err);
  if (close(to) != 0 && ok) {
    err = DosErrorText(errno);
    ok = false;
  }
  unlink(whole.c_str());
  ZoxTempFileForget(slot);
  return ok ? WriteOutcome::Written : WriteOutcome::Failed;
}

// The files of one output, each whole on disk, named one after another with no end of the run
// between them (held off here unless held already, or nothing needs it: one file and no landed);
// landed runs once all are in place. which: the file a failure is about.
WriteOutcome Name(const std::vector<std::unique_ptr<DosTextFile>>& out, const std::vector<std::string>& paths,
                  bool force, std::string& err, std::string& which, const std::function<void()>& landed,
                  bool signalsHeld = false) {
  EndingSignalsHeld held{!signalsHeld && (out.size() > 1 || landed)};
  for (size_t i = 0; i < out.size(); ++i)
    if (!out[i]->Commit(err)) {
      which = paths[i];
      return Failure(which, force, err);
    }
  if (landed) landed();
  return WriteOutcome::Written;
}

// Each file of an output synced, without its name yet; Written, or the failure of the first that
// fails (which), the output's files then gone.
WriteOutcome SyncEach(const std::vector<std::unique_ptr<DosTextFile>>& out, const std::vector<std::string>& paths,
                      bool force, std::string& err, std::string& which) {
  for (size_t i = 0; i < out.size(); ++i)
    if (!out[i]->Finish(err)) {
      which = paths[i];
      for (const auto& o : out) o->Close();
      return Failure(which, force, err);
    }
  return WriteOutcome::Written;
}

// The outputs waiting to land (HoldOutputs), each its files and what to do once they are named.
struct HeldOutput {
  std::vector<std::unique_ptr<DosTextFile>> files;
  std::vector<std::string> paths;
  bool force;
  std::function<void()> landed;
  HeldDone later;
};
size_t gHoldMax = 0;
std::vector<HeldOutput> gHeld;
size_t gHeldFiles = 0;
std::chrono::steady_clock::time_point gHeldSince;
// Long enough for many small outputs, short enough that results and the progress line keep coming.
constexpr auto kHeldAtMost = std::chrono::milliseconds(20);

// Outputs larger than this land at once: next to their bytes a sync of their own costs little, and
// a process that ends meanwhile loses no large work.
constexpr uint64_t kHeldBytes = uint64_t(1) << 20;

bool MayHold(const HeldDone& later, size_t files) { return later && files <= gHoldMax; }

// Small outputs, whose syncs are worth putting together: not in memory only, where there are none.
bool Small(const std::vector<std::unique_ptr<DosTextFile>>& files) {
  uint64_t n = 0;
  for (const auto& f : files) {
    if (!f->Synced()) return false;
    n += f->Size();
  }
  return n <= kHeldBytes;
}

WriteOutcome Hold(HeldOutput h) {
  if (gHeldFiles + h.files.size() > gHoldMax) LandHeldOutputs();
  if (gHeld.empty()) gHeldSince = std::chrono::steady_clock::now();
  gHeldFiles += h.files.size();
  gHeld.push_back(std::move(h));
  return WriteOutcome::Held;
}

WriteOutcome Write(const std::string& path, bool force, uint8_t* buffer, size_t size, const OutputFiller& fill,
                   std::string& err, TargetSeen seen = {}, const std::function<void()>& landed = {},
                   const HeldDone& later = {}) {
  if (IsStandardOutput(path)) return FilledToStandardOutput(buffer, size, fill, err);
  if (seen.kind == TargetSeen::Unknown) {
    const WriteOutcome w = CheckTarget(path, force, err, &seen);
    if (w != WriteOutcome::Written) return w;
  }
  if (force && seen.kind == TargetSeen::Present && S_ISREG(seen.st.st_mode) && seen.st.st_size == 0)
    return WriteInPlace(path, buffer, size, fill, err);
  // The file is made only when the first bytes are ready: a picture being drawn or an object being
  // read leaves no empty file behind if the run is killed outright.
  std::vector<std::unique_ptr<DosTextFile>> out;
  out.push_back(std::make_unique<DosTextFile>());
  if (out[0]->OpenWrite(path, buffer, size, err, force, true, seen) && fill(*out[0], err)) {
    // A buffer of the caller's is gone by the landing.
    if (!buffer && MayHold(later, 1) && Small(out)) return Hold({std::move(out), {path}, force, landed, later});
    std::string which;
    return Name(out, {path}, force, err, which, landed);
  }
  out[0]->Close();
  return Failure(path, force, err);
}

}  // namespace

WriteOutcome WriteOutput(const std::string& path, bool force, const OutputFiller& fill, std::string& err,
                         const TargetSeen& seen) {
  // Not zeroed: a small output would fault in every page of it for nothing.
  constexpr size_t kBuffer = size_t(1) << 16;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBuffer]);
  return Write(path, force, buffer.get(), kBuffer, fill, err, seen);
}

WriteOutcome WriteOutputPieces(const std::string& path, bool force, const OutputFiller& fill, std::string& err,
                               const TargetSeen& seen, const HeldDone& later) {
  return Write(path, force, nullptr, 0, fill, err, seen, {}, later);
}

WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err,
                         const TargetSeen& seen, const std::function<void()>& landed, const HeldDone& later) {
  if (IsStandardOutput(path)) return ToStandardOutput(bytes, err);
  // No buffer: the bytes are complete already and go out in one write.
  return Write(path, force, nullptr, 0,
               [&](DosTextFile& out, std::string&) {
                 out.Write(bytes);
                 return true;
               },
               err, seen, landed, later);
}

WriteOutcome WriteOutputs(const std::vector<OutputBytes>& files, bool force, std::string& err, std::string& which,
                          const std::function<void()>& landed, const HeldDone& later) {
  std::vector<std::unique_ptr<DosTextFile>> out;
  std::vector<std::string> paths;
  for (const OutputBytes& f : files) {
    which = f.path;
    TargetSeen seen = f.seen;
    if (seen.kind == TargetSeen::Unknown) {
      const WriteOutcome w = CheckTarget(which, force, err, &seen);
      if (w != WriteOutcome::Written) return w;
    }
    out.push_back(std::make_unique<DosTextFile>());
    paths.push_back(f.path);
    DosTextFile& o = *out.back();
    if (!o.OpenWrite(which, nullptr, 0, err, force, false, seen)) return Failure(which, force, err);
    if (f.fill) {
      if (!f.fill(o, err)) return Failure(which, force, err);
    } else {
      o.Write(f.bytes);
    }
  }
  if (MayHold(later, out.size()) && Small(out))
    return Hold({std::move(out), std::move(paths), force, landed, later});
  // All bytes on their way before the first sync: the next sync finds its own written.
  for (const auto& o : out) o->StartSync();
  const WriteOutcome w = SyncEach(out, paths, force, err, which);
  return w != WriteOutcome::Written ? w : Name(out, paths, force, err, which, landed);
}

namespace {

// Held files are synced on a few threads at once: a disk flushes its cache once for the syncs that
// wait together, where one after another each waits for a flush of its own.
constexpr size_t kSyncThreads = 4;

struct SyncShare {
  const std::vector<DosTextFile*>* files;
  size_t first;
};

void* SyncShareOf(void* p) {
  const SyncShare& s = *static_cast<const SyncShare*>(p);
  for (size_t i = s.first; i < s.files->size(); i += kSyncThreads) (*s.files)[i]->Sync();
  return nullptr;
}

void SyncTogether(const std::vector<DosTextFile*>& files) {
  SyncShare shares[kSyncThreads];
  pthread_t threads[kSyncThreads];
  bool started[kSyncThreads] = {};
  pthread_attr_t attr;
  const bool threadsMay = files.size() > 1 && pthread_attr_init(&attr) == 0;
  if (threadsMay) {
    // The ending signals stay with this thread; a sync needs little stack.
    sigset_t all;
    sigfillset(&all);
    pthread_attr_setsigmask_np(&attr, &all);
    pthread_attr_setstacksize(&attr, size_t(1) << 18);
  }
  for (size_t t = 0; t < kSyncThreads; ++t) {
    shares[t] = {&files, t};
    if (threadsMay && t > 0 && t < files.size())
      started[t] = pthread_create(&threads[t], &attr, SyncShareOf, &shares[t]) == 0;
  }
  // This thread takes the first share, and any whose thread could not be started.
  for (size_t t = 0; t < kSyncThreads; ++t)
    if (!started[t]) SyncShareOf(&shares[t]);
  for (size_t t = 0; t < kSyncThreads; ++t)
    if (started[t]) pthread_join(threads[t], nullptr);
  if (threadsMay) pthread_attr_destroy(&attr);
}

}  // namespace

void HoldOutputs(size_t files) {
  // Each waits with a descriptor open: a few must stay for everything else.
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
    files = std::min<size_t>(files, r.rlim_cur > 64 ? size_t(r.rlim_cur - 32) / 2 : 0);
  gHoldMax = files;
}

bool HeldOutputsDue() {
  return !gHeld.empty() && (gHeldFiles >= gHoldMax || std::chrono::steady_clock::now() - gHeldSince >= kHeldAtMost);
}

void LandHeldOutputs() {
  std::vector<HeldOutput> held = std::move(gHeld);
  gHeld.clear();
  gHeldFiles = 0;
  // All bytes on their way first, then the files synced together; every file of an output synced
  // before any of them is named.
  std::vector<DosTextFile*> files;
  for (HeldOutput& h : held)
    for (auto& f : h.files) {
      f->StartSync();
      files.push_back(f.get());
    }
  SyncTogether(files);
  struct End {
    WriteOutcome w = WriteOutcome::Written;
    std::string which, err;
  };
  std::vector<End> ends(held.size());
  for (size_t k = 0; k < held.size(); ++k)
    ends[k].w = SyncEach(held[k].files, held[k].paths, held[k].force, ends[k].err, ends[k].which);
  // All names given in one stretch without an end of the run.
  EndingSignalsHeld signalsHeld;
  for (size_t k = 0; k < held.size(); ++k) {
    HeldOutput& h = held[k];
    End& e = ends[k];
    if (e.w == WriteOutcome::Written) e.w = Name(h.files, h.paths, h.force, e.err, e.which, h.landed, true);
    h.later(e.w, e.which, e.err);
  }
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsTheInput(const std::string& input, const std::string& output, const TargetSeen& seen, InputLook* look) {
  if (seen.kind == TargetSeen::Missing) return false;
  if (seen.kind == TargetSeen::Unknown) return SameFile(input, output);
  InputLook mine;
  InputLook& in = look ? *look : mine;
  if (!in.taken) {
    in.taken = true;
    in.there = stat(input.c_str(), &in.st) == 0;
  }
  return in.there && in.st.st_dev == seen.st.st_dev && in.st.st_ino == seen.st.st_ino;
}
