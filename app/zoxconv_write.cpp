// Safe writes for zoxconv over DosTextFile's temporary file beside the target and its rename.
// Kept in this one file so that the writes can move to a shared routine without touching callers.
#include "app/zoxconv_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err) {
  WriteOutcome w = CheckTarget(path, force, err);
  if (w != WriteOutcome::Written) return w;
  DosTextFile out;
  // No buffer: the bytes are complete already and go out in one write.
  if (!out.OpenWrite(path, nullptr, 0, err)) return WriteOutcome::Failed;
  out.Write(bytes.data(), bytes.size());
  return out.Commit(err) ? WriteOutcome::Written : WriteOutcome::Failed;
}

WriteOutcome PlaceOutput(const std::string& from, const std::string& path, bool force, std::string& err) {
  WriteOutcome w = CheckTarget(path, force, err);
  if (w == WriteOutcome::Written && std::rename(from.c_str(), path.c_str()) != 0) {
    err = DosErrorText(errno);
    w = WriteOutcome::Failed;
  }
  if (w != WriteOutcome::Written) unlink(from.c_str());
  return w;
}
