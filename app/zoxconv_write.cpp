// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then DosTextFile's temporary file beside the target and its rename.
#include "app/zoxconv_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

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

WriteOutcome Write(const std::string& path, bool force, uint8_t* buffer, size_t size, const OutputFiller& fill,
                   std::string& err) {
  const WriteOutcome w = CheckTarget(path, force, err);
  if (w != WriteOutcome::Written) return w;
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
