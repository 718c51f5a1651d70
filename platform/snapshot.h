// Screen snapshots: gScreen as an 8-bit palette PNG (pixel value = colour number, PLTE = the
// 256 registers in force), written with libpng. PngRows writes such a picture band by band, for
// pictures taller than the screen held at once (contact sheets).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// False when the file cannot be written. level: zlib level 0..9 (-1 libpng's default).
bool WriteSnapshot(const std::string& path, int level = -1);

// An 8-bit palette PNG written row by row: Open, then Rows until h rows are written, then Close.
// Any failure makes Close false and removes the file; a writer dropped unclosed removes it too.
class PngRows {
 public:
  PngRows() = default;
  PngRows(const PngRows&) = delete;
  PngRows& operator=(const PngRows&) = delete;
  ~PngRows();
  // pal: 256 entries of 8-bit red, green, blue. level: zlib level 0..9 (-1 libpng's default).
  bool Open(const std::string& path, int w, int h, const uint8_t (*pal)[3], int level = -1);
  // n rows of w colour numbers each, one after the other.
  bool Rows(const uint8_t* pix, int n);
  bool Close();

 private:
  void Drop();
  std::string path_;
  FILE* fp_ = nullptr;
  void* png_ = nullptr;
  void* info_ = nullptr;
  int w_ = 0, h_ = 0, done_ = 0;
  bool ok_ = false;
};
