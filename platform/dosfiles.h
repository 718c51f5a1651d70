// The DOS file services on Linux: the path split, the directory search with DOS wildcards, packed
// DOS time stamps, DOS text files through a caller-given buffer, and safe rename and erase.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits a path into directory (up to and including the last '/' or '\'), name and extension
// (from the last '.' of the name part, with the dot). Nothing is cut.
void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext);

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

// A DOS text file through a caller-given buffer: reading stops at the end or at Ctrl-Z; writing
// goes to a temporary file beside the target that Close moves onto the target name only when
// everything was written.
struct DosTextFile {
  // Reading side, public so that the readers can scan the buffer without a call per byte:
  // bytes buf[pos..len) are valid; Fill() refills. atEnd is set once the file or a Ctrl-Z is reached.
  uint8_t* buf = nullptr;
  size_t cap = 0, pos = 0, len = 0;
  bool atEnd = false;
  int64_t size = 0;   // the file's size in bytes, set by OpenRead

  // False when the file cannot be opened for reading (missing, a directory, no permission);
  // err then holds the system's reason.
  bool OpenRead(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err);
  // Refills the buffer keeping nothing; returns false at the end of the file or at Ctrl-Z.
  bool Fill();
  // The next character without taking it, -1 at the end. Inline for the readers' loops.
  int Peek() { return (pos < len || Fill()) ? buf[pos] : -1; }
  int Get() { return (pos < len || Fill()) ? buf[pos++] : -1; }
  bool Eof() { return !(pos < len || Fill()); }

  // Writing side. OpenWrite creates the temporary file; Write buffers into buf and flushes when
  // full; a failed write sets failed and keeps it. Commit flushes, and on success moves the
  // temporary file onto the target; on any failure it removes the temporary file and leaves an
  // existing target as it was. Both return false with err set on failure.
  bool OpenWrite(const std::string& path, uint8_t* buffer, size_t bufSize, std::string& err);
  void Write(const char* s, size_t n);
  void Write(const std::string& s) { Write(s.data(), s.size()); }
  bool Commit(std::string& err);
  bool failed = false;

  // Closes whatever is open; an uncommitted written file is discarded. Safe when nothing is open.
  void Close();
  bool IsOpen() const { return fd >= 0; }

  ~DosTextFile() { Close(); }

 private:
  int fd = -1;
  bool writing = false;
  std::string target, temp, error;
  bool FlushOut();
  // Takes over the open handle h with the caller's buffer, everything else reset.
  void Attach(int h, bool forWriting, uint8_t* buffer, size_t bufSize, int64_t fileSize);
};

// Opens the file for reading and writing and closes it again: False for a missing file, a
// read-only file, a directory or an empty name.
bool DosFileExists(const std::string& path);
// Whether a write may replace what stands under path: 0 when nothing does or a file with write
// permission (the DOS read-only attribute is the owner's write bit), EISDIR for a directory,
// EACCES for a read-only file or any other kind of entry.
int DosTargetRefused(const std::string& path);
// Renames without ever replacing an existing entry; 0 on success, else the errno value.
int DosRename(const std::string& from, const std::string& to);
// Erases one file; 0 on success, else the errno value.
int DosErase(const std::string& path);
// The system's text for an errno value, in ASCII.
std::string DosErrorText(int err);
