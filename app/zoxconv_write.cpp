// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then DosTextFile's temporary file beside the target and its rename.
#include "app/zoxconv_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include "app/zoxconv_plan.h"
#include "platform/dosfiles.h"
#include "platform/process.h"

WriteOutcome CheckTarget(const std::string& path, bool force, std::string& err) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return WriteOutcome::Written;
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
  if (!force) {
    err = "exists; not replaced (use --force)";
    return WriteOutcome::Exists;
  }
  return WriteOutcome::Written;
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

// Copies the whole file from into the open file to, from its start, and syncs it.
bool CopyInto(const std::string& from, int to, std::string& err) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    err = DosErrorText(errno);
    return false;
  }
  std::vector<char> buf(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t m = write(to, buf.data() + done, size_t(n - done));
      if (m < 0 && errno == EINTR) continue;
      if (m < 0) ok = false;
      else done += m;
    }
    if (!ok) break;
  }
  if (ok && fsync(to) != 0) ok = false;
  if (!ok) err = DosErrorText(errno);
  close(in);
  return ok;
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
  const std::string whole = DirOf(path) + ".zox-whole-" + std::to_string(getpid());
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
                   std::string& err) {
  const WriteOutcome w = CheckTarget(path, force, err);
  if (w != WriteOutcome::Written) return w;
  struct stat st {};
  if (force && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    return WriteInPlace(path, buffer, size, fill, err);
  // The temporary file is made only when the first bytes are ready: a picture being drawn or an
  // object being read leaves no empty file behind if the run is killed outright.
  DosTextFile out;
  if (out.OpenWrite(path, buffer, size, err, force, true) && fill(out, err) && out.Commit(err))
    return WriteOutcome::Written;
  out.Close();
  return Failure(path, force, err);
}

}  // namespace

WriteOutcome WriteOutput(const std::string& path, bool force, const OutputFiller& fill, std::string& err) {
  std::vector<uint8_t> buffer(1 << 16);
  return Write(path, force, buffer.data(), buffer.size(), fill, err);
}

WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err) {
  // No buffer: the bytes are complete already and go out in one write.
  return Write(path, force, nullptr, 0,
               [&](DosTextFile& out, std::string&) {
                 out.Write(bytes);
                 return true;
               },
               err);
}

WriteOutcome WriteOutputs(const std::vector<OutputBytes>& files, bool force, std::string& err, std::string& which,
                          const std::function<void()>& landed) {
  std::unique_ptr<DosTextFile[]> out(new DosTextFile[files.size()]);
  for (size_t i = 0; i < files.size(); ++i) {
    which = files[i].path;
    const WriteOutcome w = CheckTarget(which, force, err);
    if (w != WriteOutcome::Written) return w;
    if (!out[i].OpenWrite(which, nullptr, 0, err, force)) return Failure(which, force, err);
    out[i].Write(files[i].bytes);
    if (!out[i].Finish(err)) return Failure(which, force, err);
  }
  // Every file is whole on disk: the moves follow one another with no end of the run between them.
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  WriteOutcome w = WriteOutcome::Written;
  for (size_t i = 0; i < files.size() && w == WriteOutcome::Written; ++i)
    if (!out[i].Commit(err)) {
      which = files[i].path;
      w = Failure(which, force, err);
    }
  if (w == WriteOutcome::Written && landed) landed();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return w;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
