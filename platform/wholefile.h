// The one whole-file write of both programs: a file is written completely or not at all. The bytes
// go to a file without a name in the target's directory (O_TMPFILE) where the file system allows,
// else to a temporary file ".zox-XXXXXX" beside the target; synced (where it is on a disk, not in
// memory only), then given the target's name:
// a new file straight (which fails rather than replace what took the name meanwhile), a
// replacement through a temporary name and a rename. A replacement keeps the replaced file's
// permission bits, and its owner and group where the system allows. Every temporary name is on the
// program's list of files every end removes (platform/process), one by a signal included.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

// True when the permission bits let this user write the file st describes: the owner's bit for
// its owner, the group's for a member of its group, else the others' bit; root included.
bool DosWritableByBits(const struct stat& st);

// Moves path a to b in one step unless an entry b exists; 0, or the errno value (EEXIST).
int MoveNoReplace(const std::string& a, const std::string& b);

// All of the open file from, from its start, written into the open file to where it stands; 0, or
// the errno value. Neither is synced or closed.
int CopyFileBytes(int from, int to);

// For tests: with false every write takes the named temporary file, as on a file system that
// makes no unnamed files.
void WholeFileAllowUnnamed(bool allow);
// For tests: with true no unnamed file can be linked, as on a system that allows neither way; the
// process then learns it anew at the next file.
void WholeFileRefuseLinks(bool refuse);

// What a look at the target just before found, so that the write does not look again.
struct TargetSeen {
  enum Kind { Unknown, Missing, Present } kind = Unknown;
  struct stat st {};   // the entry, for Present
};

class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile() { Discard(); }

  // Refuses (the errno value, nothing touched) an existing target that is not a regular file
  // (EISDIR for a directory, EACCES for a link, device or FIFO) or that the user may not write by
  // its permission bits, and with mayReplace false any existing entry (EEXIST). The file itself is
  // made here, or with late at the first Write or at Finish: work done before then (a picture
  // drawn) leaves nothing behind, even when the program is killed outright. 0 when open.
  int Open(const std::string& path, bool mayReplace, bool late, const TargetSeen& seen = {});
  // All of n bytes; 0 or the errno value (the first failure stays).
  int Write(const char* p, size_t n);
  // All of n bytes in place of those at offset at (written before), for a count known only at
  // the end; the position for Write stays. 0 or the errno value, as for Write.
  int WriteAt(uint64_t at, const char* p, size_t n);
  // Starts the bytes written on their way to the disk without waiting for them, so that files
  // finished one after another then find theirs written together; 0 or the errno value, as for
  // Write. Finish does it all where the system cannot start it.
  int StartSync();
  // Syncs a file made already, for Finish to find synced; safe on a thread of its own while nothing
  // else touches this file. 0 or the errno value, which Finish then tells.
  int Sync();
  // Syncs the file, which does not have its name yet; 0 or the errno value (the file is then gone).
  int Finish();
  // Finish when not done, then the file under its name; 0 or the errno value: on any failure an
  // existing target is as it was and no temporary file is left. With mayReplace false an entry
  // that took the name meanwhile stays (EEXIST).
  int Commit();
  // Drops whatever is open; an uncommitted file is gone.
  void Discard();
  bool IsOpen() const { return open_; }
  // How many bytes the file holds so far.
  uint64_t Size() const { return size_; }
  // False when the file is made where nothing is synced (a file system in memory only).
  bool Synced() const { return stable_; }
  const std::string& Target() const { return target_; }

 private:
  int MakeFile();
  int MakeLate();
  int PlaceUnnamed();
  int PlaceNamed();
  int PlaceCopy();
  int MakeNamed(const std::string& dir);
  bool open_ = false, late_ = false, finished_ = false, unnamed_ = false, mayReplace_ = true;
  bool replaces_ = false;
  bool stable_ = true;   // on a file system that keeps it (not only in memory): synced
  bool synced_ = false;
  struct stat replaced_ {};
  int fd_ = -1;
  int error_ = 0;
  int tempSlot_ = -1;
  uint64_t size_ = 0;
  std::string target_, temp_;
};
