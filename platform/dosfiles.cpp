// The DOS file services on Linux: path split, DOS wildcard search in byte order, packed time
// stamps, DOS text files through the caller's buffer (Ctrl-Z ends a read of a regular file; the
// one safe write lands through a temporary file), names without regard to case, and rename and
// erase that never replace or remove more than asked. Owns the one directory listing a batch may
// have (DosDirListing); leans on POSIX and on the process's end (signals, removal of temporary files).
#include "platform/dosfiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

// A DOS path may use '\' as its separator; the system under us knows only '/'.
std::string HostPath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

char Fold(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// One part (name or extension) against its pattern part, position by position as DOS pads both
// with blanks: '?' takes a character or, past the end, nothing; '*' takes the rest.
bool MatchPart(const std::string& pat, const std::string& s) {
  size_t k = 0;
  for (char p : pat) {
    if (p == '*') return true;
    if (p == '?') {
      if (k < s.size()) ++k;
      continue;
    }
    if (k >= s.size() || Fold(p) != Fold(s[k])) return false;
    ++k;
  }
  return k == s.size();
}

void SplitAtLastDot(const std::string& s, std::string& stem, std::string& ext) {
  size_t dot = s.rfind('.');
  if (dot == std::string::npos) {
    stem = s;
    ext.clear();
  } else {
    stem = s.substr(0, dot);
    ext = s.substr(dot + 1);
  }
}

int32_t Saturate(long long v) { return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : int32_t(v); }

bool FoldEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool InGroup(gid_t g) {
  if (g == getegid()) return true;
  const int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  groups.resize(static_cast<size_t>(std::max(getgroups(n, groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), g) != groups.end();
}

bool WritableByBits(const struct stat& st) { return DosWritableByBits(st); }

// A refusal reason for a target that may not be replaced, 0 when it may (or does not exist);
// st then holds the existing file.
int ReplaceRefusal(const std::string& host, struct stat& st, bool& exists) {
  exists = false;
  if (lstat(host.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  exists = true;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode) || !WritableByBits(st)) return EACCES;
  return 0;
}

// Moves host path a to b in one step unless an entry b exists; 0, or the errno value (EEXIST).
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

}  // namespace

// No exception for root: DOS knew a read-only file, not a user who may ignore it.
bool DosWritableByBits(const struct stat& st) {
  if (st.st_uid == geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
  size_t sep = path.find_last_of("/\\");
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  std::string rest = path.substr(start);
  dir = path.substr(0, start);
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos) {
    name = rest;
    ext.clear();
  } else {
    name = rest.substr(0, dot);
    ext = rest.substr(dot);
  }
}

bool DosMatch(const std::string& pattern, const std::string& name) {
  std::string pStem, pExt, nStem, nExt;
  SplitAtLastDot(pattern, pStem, pExt);
  SplitAtLastDot(name, nStem, nExt);
  return MatchPart(pStem, nStem) && MatchPart(pExt, nExt);
}

int32_t PackDosTime(long long unixTime) {
  time_t t = time_t(unixTime);
  struct tm tm {};
  if (!localtime_r(&t, &tm)) tm.tm_year = 80, tm.tm_mon = 0, tm.tm_mday = 1;
  int year = tm.tm_year + 1900;
  // The DOS stamp holds 1980..2107; times outside clamp to its first or last moment.
  if (year < 1980) {
    year = 1980;
    tm.tm_mon = 0, tm.tm_mday = 1, tm.tm_hour = 0, tm.tm_min = 0, tm.tm_sec = 0;
  } else if (year > 2107) {
    year = 2107;
    tm.tm_mon = 11, tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 59;
  }
  int sec = std::min(tm.tm_sec, 59);   // a leap second still fits the 2-second field
  uint32_t date = uint32_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  uint32_t clock = uint32_t(tm.tm_hour << 11 | tm.tm_min << 5 | sec / 2);
  return int32_t(date << 16 | clock);
}

std::vector<DosSearchRec> DosFindAll(const std::string& pattern) {
  std::string dir, name, ext;
  FSplit(pattern, dir, name, ext);
  const std::string want = name + ext;
  std::vector<DosSearchRec> found;
  std::string host = dir.empty() ? std::string(".") : HostPath(dir);
  DIR* d = opendir(host.c_str());
  if (!d) return found;
  const int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // A name with a backslash could never be opened again through a DOS path.
    if (n.find('\\') != std::string::npos) continue;
    if (!DosMatch(want, n)) continue;
    struct stat st {};
    if (fstatat(dfd, n.c_str(), &st, 0) != 0 && fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    DosSearchRec r;
    r.Name = n;
    r.Time = PackDosTime(st.st_mtime);
    // A directory entry has no size of its own in a DOS search.
    r.Size = S_ISDIR(st.st_mode) ? 0 : Saturate(st.st_size);
    found.push_back(std::move(r));
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const DosSearchRec& a, const DosSearchRec& b) { return a.Name < b.Name; });
  return found;
}

std::string DosCutName(const std::string& name, size_t n) {
  if (name.size() <= n) return name;
  // Look back for the lead byte of a sequence the cut would run through.
  for (size_t k = n, back = 0; k > 0 && back < 3; ++back) {
    --k;
    auto b = static_cast<unsigned char>(name[k]);
    if ((b & 0xC0) == 0x80) continue;   // a continuation byte: keep looking
    size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (b >= 0xF8) len = 1;
    if (k + len <= n || k + len > name.size()) break;
    for (size_t j = k + 1; j < k + len; ++j)
      if ((static_cast<unsigned char>(name[j]) & 0xC0) != 0x80) return name.substr(0, n);
    return name.substr(0, k);
  }
  return name.substr(0, n);
}

// ---- the listing of a batch's directory ----

// The listing's names: every entry as the directory holds it, and by its name folded to upper
// case the entries that fold alike, in byte order.
struct DosDirListing::Names {
  std::string dir;   // host path, "" or ending in '/'
  std::set<std::string> exact;
  std::map<std::string, std::set<std::string>> folded;

  void Add(const std::string& n) {
    exact.insert(n);
    folded[DosUpCase(n)].insert(n);
  }
  void Remove(const std::string& n) {
    exact.erase(n);
    auto it = folded.find(DosUpCase(n));
    if (it == folded.end()) return;
    it->second.erase(n);
    if (it->second.empty()) folded.erase(it);
  }
};

namespace {

DosDirListing::Names* gListing = nullptr;

// The directory part of a path, up to and including its last separator, and the name after it.
void SplitDir(const std::string& path, std::string& dir, std::string& base) {
  std::string name, ext;
  FSplit(path, dir, name, ext);
  base = name + ext;
}

// The listing that answers for path, with base the name in it; nullptr when none does.
DosDirListing::Names* ListingFor(const std::string& path, std::string& base) {
  if (!gListing) return nullptr;
  std::string dir;
  SplitDir(path, dir, base);
  return HostPath(dir) == gListing->dir ? gListing : nullptr;
}

// The program itself made or removed an entry: a listing of its directory follows.
void Listed(const std::string& hostPath, bool added) {
  std::string base;
  if (DosDirListing::Names* l = ListingFor(hostPath, base)) {
    if (added) l->Add(base);
    else l->Remove(base);
  }
}

}  // namespace

// ---- text files ----

bool DosTextFile::OpenRead(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err) {
  Close();
  const std::string host = HostPath(path);
  // A device or FIFO would be read for ever (or wait for a writer): only regular files are
  // opened, and the open itself does not wait, in case the entry changed in between.
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) {
    err = DosErrorText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = DosErrorText(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    return false;
  }
  int h = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (h < 0) {
    err = DosErrorText(errno);
    return false;
  }
  if (fstat(h, &st) != 0 || !S_ISREG(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    ::close(h);
    err = DosErrorText(e);
    return false;
  }
  fcntl(h, F_SETFL, fcntl(h, F_GETFL) & ~O_NONBLOCK);
  Attach(h, false, buffer, bufSize, st.st_size);
  return true;
}

void DosTextFile::Attach(int h, bool forWriting, uint8_t* buffer, size_t bufSize, int64_t fileSize) {
  fd = h;
  writing = forWriting;
  buf = buffer;
  cap = buffer ? bufSize : 0;
  pos = len = 0;
  atEnd = false;
  failed = false;
  size = fileSize;
}

bool DosTextFile::Fill() {
  ++fills;
  pos = len = 0;
  if (atEnd || fd < 0 || writing || cap == 0) {
    atEnd = true;
    return false;
  }
  ZoxCheckSignal();   // a long read is a place where a terminating signal can end the run
  ssize_t n;
  do n = read(fd, buf, cap);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) failed = true;
    atEnd = true;
    return false;
  }
  // Ctrl-Z ends a DOS text file: nothing after it is ever delivered.
  if (const void* z = memchr(buf, 0x1A, size_t(n))) {
    len = size_t(static_cast<const uint8_t*>(z) - buf);
    atEnd = true;
    return len > 0;
  }
  len = size_t(n);
  return true;
}

bool DosTextFile::OpenWrite(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err,
                            bool mayReplace, bool late) {
  Close();
  const std::string host = HostPath(path);
  struct stat old {};
  bool replaces = false;
  int why = ReplaceRefusal(host, old, replaces);
  if (why == 0 && replaces && !mayReplace) why = EEXIST;
  if (why != 0) {
    err = DosErrorText(why);
    return false;
  }
  replace = mayReplace;
  target = host;
  replaced = replaces ? std::optional<struct stat>(old) : std::nullopt;
  if (late) {
    Attach(-1, true, buffer, bufSize, 0);
    this->late = true;
    error.clear();
    return true;
  }
  return MakeTemp(buffer, bufSize, err);
}

bool DosTextFile::MakeTemp(uint8_t* buffer, size_t bufSize, std::string& err) {
  size_t sep = target.rfind('/');
  const std::string dir = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
  // The name is on the list of files to remove before the file is made, and signals wait
  // meanwhile: no end of the program, and no parent of a process killed outright, finds the file
  // made and not listed.
  const sigset_t ending = ZoxEndingSignalSet();
  int h = -1, made = 0;
  for (int tries = 0; tries < 100; ++tries) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    uint8_t pick[6] = {};
    if (getrandom(pick, sizeof pick, 0) != ssize_t(sizeof pick))
      for (size_t i = 0; i < sizeof pick; ++i) pick[i] = uint8_t(std::rand());
    std::string name = dir + ".zox-";
    for (uint8_t b : pick) name += kLetters[b % 62];
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    const int slot = ZoxTempFileAdd(name.c_str());
    h = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    made = errno;
    if (h >= 0) {
      temp = name;
      tempSlot = slot;
    } else {
      ZoxTempFileForget(slot);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (h >= 0 || made != EEXIST) break;
  }
  if (h < 0) {
    err = DosErrorText(made);
    target.clear();
    return false;
  }
  if (replaced) {
    // Owner and group first (changing them may clear bits), then the old file's rights.
    if (fchown(h, replaced->st_uid, replaced->st_gid) != 0 && fchown(h, uid_t(-1), replaced->st_gid) != 0) {
      // not allowed: the new file stays the user's, in the user's group
    }
    fchmod(h, replaced->st_mode & 0777);
  } else {
    // The file is made private; a new object gets the rights of any new file.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(h, 0666 & ~mask);
  }
  if (late) {   // made at the first write: the bytes gathered so far stay in the buffer
    fd = h;
    late = false;
  } else {
    Attach(h, true, buffer, bufSize, 0);
  }
  error.clear();
  return true;
}

void DosTextFile::DropTemp() {
  if (!temp.empty()) unlink(temp.c_str());
  ZoxTempFileForget(tempSlot);
  tempSlot = -1;
  temp.clear();
}

bool DosTextFile::FlushOut() {
  ZoxCheckSignal();   // between two blocks is where an interrupted write can end in order
  if (late && !failed) {
    std::string why;
    if (!MakeTemp(buf, cap, why)) {
      failed = true;
      error = why;
    }
  }
  size_t off = 0;
  while (off < len && !failed) {
    ssize_t n = ::write(fd, buf + off, len - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = true;
      error = DosErrorText(n < 0 ? errno : EIO);
      break;
    }
    off += size_t(n);
  }
  len = 0;
  return !failed;
}

void DosTextFile::Write(const char* s, size_t n) {
  if ((fd < 0 && !late) || !writing || failed) return;
  if (cap == 0) {   // no buffer given: straight through
    uint8_t* keep = buf;
    buf = reinterpret_cast<uint8_t*>(const_cast<char*>(s));
    len = n;
    FlushOut();
    buf = keep;
    return;
  }
  while (n > 0) {
    if (len == cap && !FlushOut()) return;
    size_t part = std::min(n, cap - len);
    memcpy(buf + len, s, part);
    len += part;
    s += part;
    n -= part;
  }
}

bool DosTextFile::Finish(std::string& err) {
  if (finished) return true;
  if ((fd < 0 && !late) || !writing) {
    err = DosErrorText(EBADF);
    return false;
  }
  FlushOut();
  if (fd < 0) {   // a late file that could not be made
    writing = false;
    late = false;
    target.clear();
    err = error;
    return false;
  }
  if (!failed && fsync(fd) != 0) {
    failed = true;
    error = DosErrorText(errno);
  }
  int h = fd;
  fd = -1;
  if (::close(h) != 0 && !failed) {
    failed = true;
    error = DosErrorText(errno);
  }
  if (failed) {
    DropTemp();
    writing = false;
    target.clear();
    err = error;
    return false;
  }
  finished = true;
  return true;
}

bool DosTextFile::Commit(std::string& err) {
  if (!Finish(err)) return false;
  finished = false;
  const int e = replace ? (rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno) : MoveNoReplace(temp, target);
  if (e != 0) {
    failed = true;
    error = DosErrorText(e);
  }
  if (failed) DropTemp();
  else Listed(target, true);
  ZoxTempFileForget(tempSlot);
  tempSlot = -1;
  writing = false;
  temp.clear();
  target.clear();
  if (failed) {
    err = error;
    return false;
  }
  return true;
}

void DosTextFile::Close() {
  ++fills;
  if (fd >= 0) ::close(fd);
  fd = -1;
  if (writing) DropTemp();
  writing = false;
  finished = false;
  late = false;
  temp.clear();
  target.clear();
  pos = len = 0;
  atEnd = true;
}

// ---- existence, rename, erase ----

std::string DosUpCase(std::string s) {
  for (char& c : s) c = Fold(c);
  return s;
}


DosDirListing::DosDirListing(const std::string& dir) : names_(nullptr), before_(nullptr) {
  std::string host = HostPath(dir);
  if (!host.empty() && host.back() != '/') host += '/';
  DIR* d = opendir(host.empty() ? "." : host.c_str());
  if (d) {
    names_ = new Names;
    names_->dir = host;
    while (dirent* e = readdir(d)) names_->Add(e->d_name);
    closedir(d);
  }
  // The one before goes quiet while this one lives, also when this one could not read its directory.
  before_ = gListing;
  gListing = names_;
}

DosDirListing::~DosDirListing() {
  gListing = before_;
  delete names_;
}

std::string DosExistingName(const std::string& path) {
  if (path.empty()) return path;
  std::string dir, base;
  if (const DosDirListing::Names* l = ListingFor(path, base)) {
    if (l->exact.count(base)) return path;
    auto it = l->folded.find(DosUpCase(base));
    return it == l->folded.end() ? path : path.substr(0, path.size() - base.size()) + *it->second.begin();
  }
  struct stat st {};
  if (lstat(HostPath(path).c_str(), &st) == 0) return path;
  SplitDir(path, dir, base);
  DIR* d = opendir(dir.empty() ? "." : HostPath(dir).c_str());
  if (!d) return path;
  std::string best;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (FoldEqual(n, base) && (best.empty() || n < best)) best = n;
  }
  closedir(d);
  return best.empty() ? path : dir + best;
}

bool DosFileExists(const std::string& path) {
  if (path.empty()) return false;
  std::string base;
  if (const DosDirListing::Names* l = ListingFor(path, base))
    return l->folded.count(DosUpCase(base)) > 0;
  struct stat st {};
  return lstat(HostPath(DosExistingName(path)).c_str(), &st) == 0;
}

int DosRename(const std::string& from, const std::string& to) {
  const std::string a = HostPath(from), b = HostPath(to);
  // An entry whose name differs only in case is the same name to DOS: taken, unless it is the
  // file being renamed.
  const std::string other = HostPath(DosExistingName(to));
  if (other != b && other != a) return EEXIST;
  const int e = MoveNoReplace(a, b);
  if (e == 0) {
    Listed(a, false);
    Listed(b, true);
  }
  return e;
}

int DosErase(const std::string& path) {
  // unlink never removes a directory, as DOS Erase would not.
  if (unlink(HostPath(path).c_str()) != 0) return errno;
  Listed(HostPath(path), false);
  return 0;
}

bool DosReasonsGerman = true;

std::string DosErrorText(int err) {
  switch (DosReasonsGerman ? err : 0) {
    case EACCES: case EPERM: return "Zugriff verweigert";
    case ENOSPC: case EDQUOT: return "Datentr\x84ger voll";
    case EROFS: return "Dateisystem schreibgesch\x81tzt";
    case EEXIST: case ENOTEMPTY: return "Datei existiert schon";
    case ENOENT: return "nicht gefunden";
    case ENAMETOOLONG: return "Name zu lang";
    case EISDIR: return "ist ein Verzeichnis";
    case EFBIG: return "Datei zu gro\xE1";
    default: break;
  }
  const char* d = strerrordesc_np(err);   // untranslated, whatever the locale
  std::string s = d ? d : "Unknown error " + std::to_string(err);
  for (char& c : s)
    if (static_cast<unsigned char>(c) > 126) c = '?';
  return s;
}
