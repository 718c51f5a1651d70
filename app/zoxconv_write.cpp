// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then DosTextFile's temporary file beside the target and its rename.
#include "app/zoxconv_write.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/dosfiles.h"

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
  DosTextFile out;
  if (out.OpenWrite(path, buffer, size, err, force) && fill(out, err) && out.Commit(err)) return WriteOutcome::Written;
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
