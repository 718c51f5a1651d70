// The DOS file services on Linux: the directory search with DOS wildcards, packed DOS time
// stamps, DOS text files through a caller-given buffer (written through the whole-file write),
// names without regard to case (with a batch's listing of one directory), and safe rename and
// erase. Paths are split by platform/paths.
#pragma once
#include <sys/stat.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/wholefile.h"

// True when name matches the DOS pattern, case-insensitively: '*' matches the rest of the name
// part or of the extension, '?' one character or none at the end of its part.
bool DosMatch(const std::string& pattern, const std::string& name);

struct DosSearchRec {
  std::string Name;   // exactly as the directory holds it
  int32_t Time = 0;   // packed DOS date (high 16 bits) and time (low 16 bits), local time
  int32_t Size = 0;   // bytes (saturated at the 32-bit maximum)
};
// Every entry of the pattern's directory (files and directories alike, "." and ".." excepted) whose
// name matches the pattern's last part, in ascending byte order of the names. An unreadable or
// missing directory gives no entries.
std::vector<DosSearchRec> DosFindAll(const std::string& pattern);

// Packs a time_t as DOS does (years since 1980, month, day | hours, minutes, seconds / 2).
int32_t PackDosTime(long long unixTime);

// At most n bytes of a name, never half a UTF-8 character: a cut that would split a well-formed
// sequence goes back to its first byte. Bytes that are no UTF-8 are cut where n says.
std::string DosCutName(const std::string& name, size_t n);

// A DOS text file through a caller-given buffer: reading stops at the end or at Ctrl-Z; writing
// goes through the whole-file write (platform/wholefile), which gives the file its name only when
// everything was written.

struct DosTextFile {
  // Reading side, public so that the readers can scan the buffer without a call per byte:
  // bytes buf[pos..len) are valid; Fill() refills. atEnd is set once the file or a Ctrl-Z is reached.
  uint8_t* buf = nullptr;
  size_t cap = 0, pos = 0, len = 0;
  bool atEnd = false;
  int64_t size = 0;   // the file's size in bytes, set by OpenRead
  // Counts every fill and open: while it stands still, buf[0..len) holds the same bytes.
  uint64_t fills = 0;

  // Only a regular file is read: a missing one, a directory, a device, a FIFO or a socket under
  // the name (also through a symbolic link) gives false without waiting, and err says why.
  bool OpenRead(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err);
  // Refills the buffer keeping nothing; returns false at the end of the file or at Ctrl-Z.
  bool Fill();
  // The next character without taking it, -1 at the end. Inline for the readers' loops.
  int Peek() { return (pos < len || Fill()) ? buf[pos] : -1; }
  int Get() { return (pos < len || Fill()) ? buf[pos++] : -1; }
  bool Eof() { return !(pos < len || Fill()); }

  // Writing side: the program's one safe write, for every file it writes.
  // - OpenWrite refuses (false, err set, nothing touched) an existing target that is not a
  //   regular file (a directory, a symbolic link, a device, a FIFO) or that the user may not
  //   write by its permission bits: the owner's bit for its owner, the group's for a member of
  //   its group, else the others' bit. The same rule holds for every user, root included, as the
  //   DOS read-only attribute did. The path is used as given (DosExistingName finds the entry a
  //   DOS name means).
  // - Otherwise it makes the file without its name (or a temporary file beside the target). The
  //   replacement keeps the replaced file's permission bits, and its owner and group where the
  //   system allows; a new file gets 0666 less the umask. No end of the program, one by a signal
  //   included, leaves a temporary file.
  // - Write buffers into buf and flushes when full; a failed write sets failed and keeps it.
  // - Commit flushes and syncs, and on success gives the file the target's name in one step; on
  //   any failure nothing is left of it and an existing target stays as it was.
  // - With mayReplace false an existing entry is refused (EEXIST) by OpenWrite, and by Commit an
  //   entry that appeared under the name since: nothing is replaced, the temporary file goes.
  // - With late, the file is made only when the first full buffer (or Commit) writes it: work
  //   done before that (a picture drawn) leaves no empty file behind, even when the program is
  //   killed outright. A failure to make it is then a failure of the write.
  // - seen: what the caller's look at path just now found, so that it is not looked at again.
  // OpenWrite and Commit return false with err set (DosErrorText) on failure.
  bool OpenWrite(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err,
                 bool mayReplace = true, bool late = false, const TargetSeen& seen = {});
  void Write(const char* s, size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  // Puts n bytes in place of the written ones at offset at (a count in a header, known only at
  // the end); what Write buffered goes first. A failure sets failed, as for Write.
  void WriteAt(uint64_t at, const char* s, size_t n);
  bool Commit(std::string& err);
  // Commit's first half, for outputs of several files that land together: flushes and syncs the
  // file, which has no name yet (false with err: it is gone). Commit then only names it.
  bool Finish(std::string& err);
  // Finish's start, for files that land together: their bytes go on their way to the disk at
  // once, and each sync after finds them written. A failure shows at Finish.
  void StartSync();
  // The sync itself, after StartSync: safe on a thread of its own while nothing else touches this
  // file. A failure shows at Finish.
  void Sync() { out.Sync(); }
  // The bytes written so far, buffered ones included.
  uint64_t Size() const { return out.Size() + (writing ? len : 0); }
  // False when the file written is not synced (made in memory only, as on tmpfs).
  bool Synced() const { return out.Synced(); }
  bool failed = false;

  // Closes whatever is open; an uncommitted written file is discarded. Safe when nothing is open.
  void Close();
  bool IsOpen() const { return fd >= 0 || out.IsOpen(); }   // a late file counts as open
  // The open file's descriptor (-1 when none), for mapping a file to be read whole.
  int Handle() const { return fd; }

  ~DosTextFile() { Close(); }

 private:
  int fd = -1;   // reading
  bool writing = false;
  WholeFile out;
  std::string error;
  bool FlushOut();
  // Takes over the open handle h with the caller's buffer, everything else reset.
  void Attach(int h, bool forWriting, uint8_t* buffer, size_t bufSize, int64_t fileSize);
};

// s with a..z made A..Z, as DOS compared names; every other byte as it is.
std::string DosUpCase(std::string s);

// The entry a DOS name means, as DOS saw no case in names: path itself when an entry of exactly
// that name exists, else the entry of its directory whose name equals it without regard to the
// case of A..Z (the first in byte order), else path unchanged.
std::string DosExistingName(const std::string& path);
// True when an entry of that name exists, case ignored as above, whatever its kind and rights
// (a read-only file, a directory, a dangling link all exist); false for an empty name.
bool DosFileExists(const std::string& path);

// One listing of a directory for a batch that asks about many names in it and writes into it (the
// conversion of a thousand marked objects): while it lives, DosExistingName and DosFileExists
// answer for names in that directory from the names read once, and the program's own writes,
// renames and erases there (DosTextFile, DosRename, DosErase) keep it up to date; the answers are
// those of a fresh reading as long as nothing else changes the directory meanwhile. dir as a DOS
// path ("" for the current one, a separator at its end or not). A directory that cannot be read
// is read afresh for each question, as without a listing. One at a time: a new one stands in for
// the one before until it goes.
class DosDirListing {
 public:
  explicit DosDirListing(const std::string& dir);
  ~DosDirListing();
  DosDirListing(const DosDirListing&) = delete;
  DosDirListing& operator=(const DosDirListing&) = delete;

  struct Names;

 private:
  Names* names_;    // nullptr when the directory could not be read
  Names* before_;   // the listing this one stands in for
};
// Renames without ever replacing an existing entry, nor one whose name differs only in case
// (unless it is the file itself); 0 on success, else the errno value.
int DosRename(const std::string& from, const std::string& to);
// Erases one file; 0 on success, else the errno value.
int DosErase(const std::string& path);
// The reason for an errno value, in code page 437: German words for the common ones (access
// denied, disk full, read-only file system, file exists, not found, name too long, a directory,
// file too large), the system's own text in ASCII for the rest. With DosReasonsGerman false (the
// English tools) always the system's own text.
std::string DosErrorText(int err);
extern bool DosReasonsGerman;
