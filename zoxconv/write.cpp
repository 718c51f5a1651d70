// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then the program's one whole-file write through DosTextFile; an empty
// target filled in place; -o - to standard output.
#include "zoxconv/write.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

WriteOutcome Write(const std::string& path, bool force, uint8_t* buffer, size_t size, const OutputFiller& fill,
                   std::string& err, TargetSeen seen = {}, const std::function<void()>& landed = {}) {
  if (IsStandardOutput(path)) return FilledToStandardOutput(buffer, size, fill, err);
  if (seen.kind == TargetSeen::Unknown) {
    const WriteOutcome w = CheckTarget(path, force, err, &seen);
    if (w != WriteOutcome::Written) return w;
  }
  if (force && seen.kind == TargetSeen::Present && S_ISREG(seen.st.st_mode) && seen.st.st_size == 0)
    return WriteInPlace(path, buffer, size, fill, err);
  // The file is made only when the first bytes are ready: a picture being drawn or an object being
  // read leaves no empty file behind if the run is killed outright.
  DosTextFile out;
  if (out.OpenWrite(path, buffer, size, err, force, true, seen) && fill(out, err)) {
    EndingSignalsHeld held{static_cast<bool>(landed)};
    if (out.Commit(err)) {
      if (landed) landed();
      return WriteOutcome::Written;
    }
  }
  out.Close();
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
                               const TargetSeen& seen) {
  return Write(path, force, nullptr, 0, fill, err, seen);
}

WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err,
                         const TargetSeen& seen, const std::function<void()>& landed) {
  if (IsStandardOutput(path)) return ToStandardOutput(bytes, err);
  // No buffer: the bytes are complete already and go out in one write.
  return Write(path, force, nullptr, 0,
               [&](DosTextFile& out, std::string&) {
                 out.Write(bytes);
                 return true;
               },
               err, seen, landed);
}

WriteOutcome WriteOutputs(const std::vector<OutputBytes>& files, bool force, std::string& err, std::string& which,
                          const std::function<void()>& landed) {
  std::unique_ptr<DosTextFile[]> out(new DosTextFile[files.size()]);
  for (size_t i = 0; i < files.size(); ++i) {
    which = files[i].path;
    TargetSeen seen = files[i].seen;
    if (seen.kind == TargetSeen::Unknown) {
      const WriteOutcome w = CheckTarget(which, force, err, &seen);
      if (w != WriteOutcome::Written) return w;
    }
    if (!out[i].OpenWrite(which, nullptr, 0, err, force, false, seen)) return Failure(which, force, err);
    if (files[i].fill) {
      if (!files[i].fill(out[i], err)) return Failure(which, force, err);
    } else {
      out[i].Write(files[i].bytes);
    }
    if (!out[i].Finish(err)) return Failure(which, force, err);
  }
  // Every file is whole on disk: the moves follow one another with no end of the run between them.
  EndingSignalsHeld held;
  for (size_t i = 0; i < files.size(); ++i)
    if (!out[i].Commit(err)) {
      which = files[i].path;
      return Failure(which, force, err);
    }
  if (landed) landed();
  return WriteOutcome::Written;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsTheInput(const std::string& input, const std::string& output, const TargetSeen& seen) {
  if (seen.kind == TargetSeen::Missing) return false;
  if (seen.kind == TargetSeen::Unknown) return SameFile(input, output);
  struct stat st {};
  return stat(input.c_str(), &st) == 0 && st.st_dev == seen.st.st_dev && st.st_ino == seen.st.st_ino;
}
