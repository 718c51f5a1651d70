// Safe writes for zoxconv: the target checked as the command line promises (--force, nothing but
// a regular file replaced), then DosTextFile's temporary file beside the target and its rename.
#include "app/zoxconv_write.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dosfiles.h"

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

WriteOutcome CheckTarget(const std::string& path, bool force, std::string& err) {
  if (IsStandardOutput(path)) return WriteOutcome::Written;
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

// All of bytes to the standard output; a closed pipe (EPIPE, its SIGPIPE left pending for the
// orderly end) is told as such.
WriteOutcome ToStandardOutput(const std::string& bytes, std::string& err) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(gStdout, bytes.data() + off, bytes.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 && errno == EPIPE ? std::string("standard output closed") : DosErrorText(n < 0 ? errno : EIO);
      return WriteOutcome::Failed;
    }
    off += size_t(n);
  }
  return WriteOutcome::Written;
}

// A filler writes into a DosTextFile, which only writes files: it fills a file of the temporary
// directory whose bytes then go to the standard output.
WriteOutcome FilledToStandardOutput(uint8_t* buffer, size_t size, const OutputFiller& fill, std::string& err) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/.zoxconv-" + std::to_string(getpid());
  DosTextFile out;
  if (!(out.OpenWrite(path, buffer, size, err, false) && fill(out, err) && out.Commit(err))) return WriteOutcome::Failed;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path.c_str());
  return ToStandardOutput(bytes, err);
}

WriteOutcome Write(const std::string& path, bool force, uint8_t* buffer, size_t size, const OutputFiller& fill,
                   std::string& err) {
  if (IsStandardOutput(path)) return FilledToStandardOutput(buffer, size, fill, err);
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
  if (IsStandardOutput(path)) return ToStandardOutput(bytes, err);
  // No buffer: the bytes are complete already and go out in one write.
  return Write(path, force, nullptr, 0,
               [&](DosTextFile& out, std::string&) {
                 out.Write(bytes);
                 return true;
               },
               err);
}
