// Screen snapshots: gScreen as an 8-bit palette PNG (pixel value = colour number, PLTE = the
// 256 registers in force), written through the file services' safe write, with libpng or (at
// level 1) by runs in this program's own compression. PngRows
// writes such a picture band by band, for pictures taller than the screen held at once (sheets).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dosfiles.h"

class RunDeflate;

// False when the file cannot be written (an existing one then stays as it was). level: zlib
// level 0..9 (-1 libpng's default).
bool WriteSnapshot(const std::string& path, int level = -1);
// The same into out, opened for writing by the caller, who commits it when this returns true.
bool WriteSnapshot(DosTextFile& out, int level = -1);

// An 8-bit palette PNG written row by row into a file opened for writing by the caller: Open,
// then Rows until h rows are written, then Close; the caller commits the file after a true Close
// and closes it (discarding what was written) after a false one.
class PngRows {
 public:
  PngRows();
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;
  ~PngRows();
  // pal: 256 entries of 8-bit red, green, blue. level: zlib level 0..9 (-1 libpng's default);
  // level 1 compresses by runs alone (platform/rundeflate).
  bool Open(DosTextFile& out, int w, int h, const uint8_t (*pal)[3], int level = -1);
  // n rows of w colour numbers each, one after the other.
  bool Rows(const uint8_t* pix, int n);
  bool Close();

 private:
  void Drop();
  DosTextFile* out_ = nullptr;
  int level_ = -1;
  std::unique_ptr<RunDeflate> runs_;   // the stream, compressed by runs
  void* png_ = nullptr;
  void* info_ = nullptr;
  int w_ = 0, h_ = 0, done_ = 0;
  bool ok_ = false;
};
