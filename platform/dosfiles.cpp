// The DOS file services on Linux: DOS wildcard search in byte order, packed time stamps, DOS text
// files through the caller's buffer (Ctrl-Z ends a read of a regular file; writing goes through
// the whole-file write), names without regard to case, and rename and erase that never replace or
// remove more than asked. Owns the one directory listing a batch may have (DosDirListing); leans
// on POSIX, platform/paths, platform/wholefile and the process's end (signals).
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
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/process.h"

namespace {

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

int32_t Saturate(long long v) { return v > INT32_MAX ? INT32_MAX : v < 0 ? 0 : int32_t(v); }

bool FoldEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

}  // namespace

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
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return found;
  const int dfd = dirfd(d);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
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
  std::string dir;   // "" or ending in '/'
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

// The listing that answers for path, with base the name in it; nullptr when none does.
DosDirListing::Names* ListingFor(const std::string& path, std::string& base) {
  if (!gListing) return nullptr;
  base = PathBase(path);
  return PathDir(path) == gListing->dir ? gListing : nullptr;
}

// The program itself made or removed an entry: a listing of its directory follows.
void Listed(const std::string& path, bool added) {
  std::string base;
  if (DosDirListing::Names* l = ListingFor(path, base)) {
    if (added) l->Add(base);
    else l->Remove(base);
  }
}

}  // namespace

// ---- text files ----

bool DosTextFile::OpenRead(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err) {
  Close();
  const char* name = path.c_str();
  // A device or FIFO would be read for ever (or wait for a writer): only regular files are
  // opened, and the open itself does not wait, in case the entry changed in between.
  struct stat st {};
  if (stat(name, &st) != 0) {
    err = DosErrorText(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = DosErrorText(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    return false;
  }
  int h = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
  fcntl(h, F_SETFL, 0);   // of the flags it sets only O_NONBLOCK was on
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
                            bool mayReplace, bool late, const TargetSeen& seen) {
  Close();
  if (const int why = out.Open(path, mayReplace, late, seen)) {
    err = DosErrorText(why);
    return false;
  }
  Attach(-1, true, buffer, bufSize, 0);
  error.clear();
  return true;
}

bool DosTextFile::FlushOut() {
  ZoxCheckSignal();   // between two blocks is where an interrupted write can end in order
  if (!failed && len > 0)
    if (const int e = out.Write(reinterpret_cast<const char*>(buf), len)) {
      failed = true;
      error = DosErrorText(e);
    }
  len = 0;
  return !failed;
}

void DosTextFile::Write(const char* s, size_t n) {
  if (!writing || failed) return;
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

void DosTextFile::WriteAt(uint64_t at, const char* s, size_t n) {
  if (!writing || !FlushOut()) return;
  if (const int e = out.WriteAt(at, s, n)) {
    failed = true;
    error = DosErrorText(e);
  }
}

bool DosTextFile::Finish(std::string& err) {
  if (!writing) {
    err = DosErrorText(EBADF);
    return false;
  }
  FlushOut();
  const int e = failed ? 0 : out.Finish();
  if (failed || e != 0) {
    if (e != 0) error = DosErrorText(e);
    failed = true;
    out.Discard();
    writing = false;
    err = error;
    return false;
  }
  return true;
}

void DosTextFile::StartSync() {
  if (!writing || !FlushOut()) return;
  if (const int e = out.StartSync()) {
    failed = true;
    error = DosErrorText(e);
  }
}

bool DosTextFile::Commit(std::string& err) {
  if (!Finish(err)) return false;
  const std::string target = out.Target();
  const int e = out.Commit();
  writing = false;
  if (e != 0) {
    failed = true;
    err = error = DosErrorText(e);
    return false;
  }
  Listed(target, true);
  return true;
}

void DosTextFile::Close() {
  ++fills;
  if (fd >= 0) ::close(fd);
  fd = -1;
  out.Discard();
  writing = false;
  pos = len = 0;
  atEnd = true;
}

// ---- existence, rename, erase ----

std::string DosUpCase(std::string s) {
  for (char& c : s) c = Fold(c);
  return s;
}


DosDirListing::DosDirListing(const std::string& dir) : names_(nullptr), before_(nullptr) {
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  DIR* d = opendir(path.empty() ? "." : path.c_str());
  if (d) {
    names_ = new Names;
    names_->dir = path;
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
  if (lstat(path.c_str(), &st) == 0) return path;
  dir = PathDir(path);
  base = PathBase(path);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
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
  return lstat(DosExistingName(path).c_str(), &st) == 0;
}

int DosRename(const std::string& from, const std::string& to) {
  const std::string& a = from;
  const std::string& b = to;
  // An entry whose name differs only in case is the same name to DOS: taken, unless it is the
  // file being renamed.
  const std::string other = DosExistingName(to);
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
  if (unlink(path.c_str()) != 0) return errno;
  Listed(path, false);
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
