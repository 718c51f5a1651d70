// The whole-file write (see wholefile.h): an unnamed file linked under its name where the file
// system makes one, a named temporary file beside the target where not. Workers that write into
// one directory meet at its lock only where a name changes: the unnamed file is made without it.
// Leans on POSIX, Linux's links of an unnamed file (through its descriptor, else through
// /proc/self/fd) and the program's list of temporary files (platform/process).
#include "platform/wholefile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"

namespace {

bool InGroup(gid_t g) {
  if (g == getegid()) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  groups.resize(static_cast<size_t>(std::max(getgroups(n, groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), g) != groups.end();
}

// A refusal reason for a target that may not be replaced, 0 when it may (or does not exist).
int ReplaceRefusal(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) || !DosWritableByBits(st)) return EACCES;
  return 0;
}

}  // namespace

int CopyFileBytes(int from, int to) {
  std::vector<char> buf(size_t(1) << 16);
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, buf.data(), buf.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : 0;
    at += n;
    if (const int e = ZoxWriteAll(to, buf.data(), size_t(n))) return e;
  }
}

int MoveNoReplace(const std::string& a, const std::string& b) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace by itself: a hard link can, as it never replaces.
  if (link(a.c_str(), b.c_str()) == 0) {
    if (unlink(a.c_str()) == 0) return 0;
    int e = errno;
    unlink(b.c_str());
    return e;
  }
  if (errno == EEXIST) return EEXIST;
  // No hard links either (or a directory): look first, then rename.
  struct stat st {};
  if (lstat(b.c_str(), &st) == 0) return EEXIST;
  return rename(a.c_str(), b.c_str()) == 0 ? 0 : errno;
}

namespace {

bool gAllowUnnamed = true;
bool gRefuseLinks = false;

// How this process gives an unnamed file its name, found at the first link: through the descriptor
// itself (AT_EMPTY_PATH: kernels of the last years let the file's opener do it, older ones only a
// privileged caller), else through /proc/self/fd; None when neither works.
enum class LinkWay { Unknown, Descriptor, Proc, None };
LinkWay gLinkWay = LinkWay::Unknown;

bool ProcFdUsable() {
  static const bool usable = access("/proc/self/fd", X_OK) == 0;
  return usable;
}

bool UnnamedAllowed() { return gAllowUnnamed && gLinkWay != LinkWay::None; }

// The unnamed file fd under name: 0, the errno value, or -1 when this process has no way to link it.
int LinkUnnamed(int fd, const std::string& name) {
  if (gRefuseLinks) return -1;
  if (gLinkWay != LinkWay::Proc) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) {
      gLinkWay = LinkWay::Descriptor;
      return 0;
    }
    // ENOENT or EPERM is a refusal only as long as no link went this way.
    const int e = errno;
    if (gLinkWay == LinkWay::Descriptor || (e != ENOENT && e != EPERM)) return e;
  }
  if (!ProcFdUsable()) return -1;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  gLinkWay = LinkWay::Proc;
  return 0;
}

// A fresh name ".zox-XXXXXX" in dir given to a file by make (0 or the errno value). The name is on
// the list of files to remove before make runs, and the ending signals wait meanwhile: no end of
// the program, and no parent of a process killed outright, finds the file named and not listed.
template <class Make>
int NameTemp(const std::string& dir, const Make& make, std::string& temp, int& slot) {
  const sigset_t ending = ZoxEndingSignalSet();
  int e = EEXIST;
  for (int tries = 0; tries < 100 && e == EEXIST; ++tries) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t pick[6] = {};
    if (getrandom(pick, sizeof pick, 0) != ssize_t(sizeof pick))
      for (size_t i = 0; i < sizeof pick; ++i) pick[i] = uint8_t(std::rand());
    std::string name = dir + ".zox-";
    for (uint8_t b : pick) name += kLetters[b % 62];
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int s = ZoxTempFileAdd(name.c_str());
    e = make(name);
    if (e == 0) {
      temp = name;
      slot = s;
    } else {
      ZoxTempFileForget(s);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  return e;
}

}  // namespace

// No exception for root: DOS knew a read-only file, not a user who may ignore it.
bool DosWritableByBits(const struct stat& st) {
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void WholeFileAllowUnnamed(bool allow) { gAllowUnnamed = allow; }

void WholeFileRefuseLinks(bool refuse) {
  gRefuseLinks = refuse;
  gLinkWay = LinkWay::Unknown;
}

int WholeFile::Open(const std::string& path, bool mayReplace, bool late, const TargetSeen& seen) {
  Discard();
  struct stat st = seen.st;
  bool exists = seen.kind == TargetSeen::Present;
  if (seen.kind == TargetSeen::Unknown) {
    exists = lstat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return errno;
  }
  if (exists) {
    if (const int why = ReplaceRefusal(st)) return why;
    if (!mayReplace) return EEXIST;
  }
  target_ = path;
  mayReplace_ = mayReplace;
  replaces_ = exists;
  replaced_ = st;
  open_ = true;
  late_ = late;
  if (late) return 0;
  const int e = MakeFile();
  if (e != 0) Discard();
  return e;
}

namespace {

// False for a directory in memory only (tmpfs, ramfs), where no sync has anything to do: its files
// are whole once written. Learnt from the file just made there, once per directory in a row.
bool OnStableStorage(const std::string& dir, int fd) {
  static std::string last;
  static bool stable = true;
  const std::string key = dir.empty() ? "." : dir;
  if (key != last) {
    struct statfs fs {};
    stable = fstatfs(fd, &fs) != 0 || (fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC);
    last = key;
  }
  return stable;
}

}  // namespace

int WholeFile::MakeFile() {
  const std::string dir = PathDir(target_);
  // Unnamed while it is written, also a replacement, which is linked to a temporary name only
  // when whole: on ext4 without a journal a named file's sync writes its directory too, which all
  // workers writing there wait for in turn (tmpfs takes both ways alike).
  if (UnnamedAllowed()) {
    // A new file gets the rights of any new file (0666 less the umask, or the directory's default
    // rights); a replacement is private until it has the old one's.
    fd_ = open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, replaces_ ? 0600 : 0666);
    unnamed_ = fd_ >= 0;
  }
  if (fd_ < 0) {
    // Where the file system makes no unnamed file (or refuses for another reason, which the named
    // file then tells), the usual way.
    const int e = MakeNamed(dir);
    if (e != 0) return e;
    if (!replaces_) {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(fd_, 0666 & ~mask);
    }
  }
  stable_ = OnStableStorage(dir, fd_);
  if (replaces_) {
    // Owner and group first (changing them may clear bits), then the old file's rights.
    if (fchown(fd_, replaced_.st_uid, replaced_.st_gid) != 0 && fchown(fd_, uid_t(-1), replaced_.st_gid) != 0) {
      // not allowed: the new file stays the user's, in the user's group
    }
    fchmod(fd_, replaced_.st_mode & 0777);
  }
  return 0;
}

int WholeFile::MakeNamed(const std::string& dir) {
  return NameTemp(
      dir,
      [&](const std::string& name) {
        fd_ = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd_ >= 0 ? 0 : errno;
      },
      temp_, tempSlot_);
}

// The file of a late Open, made at its first use; the first failure stays.
int WholeFile::MakeLate() {
  if (late_ && error_ == 0) {
    late_ = false;
    error_ = MakeFile();
  }
  return error_;
}

int WholeFile::Write(const char* p, size_t n) {
  if (!open_ || finished_) return EBADF;
  if (MakeLate() == 0) error_ = ZoxWriteAll(fd_, p, n);
  size_ += n;
  return error_;
}

int WholeFile::WriteAt(uint64_t at, const char* p, size_t n) {
  if (!open_ || finished_) return EBADF;
  MakeLate();
  size_ = std::max(size_, at + n);
  while (n > 0 && error_ == 0) {
    const ssize_t w = ::pwrite(fd_, p, n, off_t(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) error_ = w < 0 ? errno : EIO;
    else p += w, n -= size_t(w), at += uint64_t(w);
  }
  return error_;
}

int WholeFile::StartSync() {
  if (!open_ || finished_) return EBADF;
  // Only a start: a failure of the writes themselves shows at the sync.
  if (MakeLate() == 0 && stable_) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  return error_;
}

int WholeFile::Sync() {
  if (open_ && !finished_ && !late_ && !synced_ && error_ == 0) {
    if (stable_ && fsync(fd_) != 0) error_ = errno;
    synced_ = true;
  }
  return error_;
}

int WholeFile::Finish() {
  if (finished_) return 0;
  if (!open_) return EBADF;
  if (MakeLate() == 0 && stable_ && !synced_ && fsync(fd_) != 0) error_ = errno;
  // A named temporary file is closed now (a late write error shows here); an unnamed one lives
  // only while it is open.
  if (!unnamed_ && fd_ >= 0) {
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  if (error_ != 0) {
    const int e = error_;
    Discard();
    return e;
  }
  finished_ = true;
  ZoxCheckSignal();   // an end asked for now finds the file whole, and without its name
  return 0;
}

int WholeFile::PlaceUnnamed() {
  if (!replaces_) {
    // One change of the directory: the name, which fails when anything holds it by now.
    const int e = LinkUnnamed(fd_, target_);
    if (e == 0) {
      const int h = std::exchange(fd_, -1);
      if (::close(h) == 0) return 0;
      const int c = errno;
      unlink(target_.c_str());
      return c;
    }
    if (e < 0) return PlaceCopy();
    if (e != EEXIST || !mayReplace_) return e;
    // Something took the name meanwhile, and may be replaced: as a replacement, if it may be.
    struct stat st {};
    if (lstat(target_.c_str(), &st) == 0)
      if (const int why = ReplaceRefusal(st)) return why;
  }
  bool noWay = false;
  auto link = [&](const std::string& name) {
    const int l = LinkUnnamed(fd_, name);
    noWay = l < 0;
    return noWay ? EPERM : l;
  };
  if (const int n = NameTemp(PathDir(target_), link, temp_, tempSlot_)) return noWay ? PlaceCopy() : n;
  const int h = std::exchange(fd_, -1);
  if (::close(h) != 0) return errno;
  return PlaceNamed();
}

// An unnamed file this process cannot link (no link through the descriptor, no /proc): its bytes
// go to a named temporary file, and every later file is named from the start.
int WholeFile::PlaceCopy() {
  gLinkWay = LinkWay::None;
  const int from = std::exchange(fd_, -1);
  struct stat st {};
  int e = fstat(from, &st) == 0 ? MakeNamed(PathDir(target_)) : errno;
  if (e == 0) e = CopyFileBytes(from, fd_);
  ::close(from);
  if (e == 0) {
    // The unnamed file's owner, group and rights, as far as this user may give them.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0 && fchown(fd_, uid_t(-1), st.st_gid) != 0) {
    }
    fchmod(fd_, st.st_mode & 07777);
  }
  if (e == 0 && fsync(fd_) != 0) e = errno;
  if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0 && e == 0) e = errno;
  unnamed_ = false;
  return e != 0 ? e : PlaceNamed();
}

int WholeFile::PlaceNamed() {
  const int e = mayReplace_ ? (rename(temp_.c_str(), target_.c_str()) == 0 ? 0 : errno) : MoveNoReplace(temp_, target_);
  if (e == 0) {
    ZoxTempFileForget(tempSlot_);
    tempSlot_ = -1;
    temp_.clear();
  }
  return e;
}

int WholeFile::Commit() {
  int e = Finish();
  if (e != 0) return e;
  e = unnamed_ ? PlaceUnnamed() : PlaceNamed();
  Discard();
  return e;
}

void WholeFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  ZoxTempFileForget(tempSlot_);
  tempSlot_ = -1;
  temp_.clear();
  target_.clear();
  open_ = late_ = finished_ = unnamed_ = replaces_ = synced_ = false;
  size_ = 0;
  mayReplace_ = true;
  error_ = 0;
}
