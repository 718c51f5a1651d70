// Screen snapshots and band-wise palette PNGs: gScreen (or rows given by the caller), each pixel
// its colour number and PLTE the 256 registers, the bytes going out through a DosTextFile. A
// picture's data is compressed by libpng in one stream; at the fastest level the data is
// compressed by runs alone (platform/rundeflate), pictures being lines on a plain ground, and the
// file's four chunks are written here, with zlib's CRC-32. The libraries are loaded at the first
// picture, so that a run without one does not pay for loading them; a program that links them in
// uses them as linked.
// Owns the libraries' function tables; leans on platform/framebuffer.h and dosfiles.
#include "platform/snapshot.h"

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "platform/framebuffer.h"
#include "platform/rundeflate.h"

namespace {

// The libpng functions the pictures use, resolved from the library at the first picture.
#define ZOX_PNG_FUNCTIONS(X)                                                                   \
  X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(set_longjmp_fn)     \
  X(set_write_fn) X(get_io_ptr) X(set_compression_level) X(set_IHDR) X(set_PLTE)             \
  X(write_info) X(write_row) X(write_end) X(write_chunk)

struct PngApi {
#define ZOX_PNG_MEMBER(name) decltype(&png_##name) name = nullptr;
  ZOX_PNG_FUNCTIONS(ZOX_PNG_MEMBER)
#undef ZOX_PNG_MEMBER
};
PngApi lib;

// A program whose main output is pictures (zoxconv) links the libraries in, as loading them costs
// more than a small picture: their functions are then found here, weak references that are null
// in a program without them.
#define ZOX_PRAGMA(x) _Pragma(#x)
#define ZOX_PNG_WEAK(name) ZOX_PRAGMA(weak png_##name)
ZOX_PNG_FUNCTIONS(ZOX_PNG_WEAK)
#undef ZOX_PNG_WEAK

// A library's functions resolved at the first call, all of them or none, the linked ones first:
// false when the library or one of them is missing.
template <class Api, class Linked, class Resolve>
bool LoadOnce(bool& tried, bool& loaded, const char* soname, Api& table, Linked linked, Resolve resolve) {
  if (tried) return loaded;
  tried = true;
  Api api;
  if (!linked(api)) {
    void* h = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!h || !resolve(h, api)) return false;
  }
  table = api;
  loaded = true;
  return true;
}

bool LoadPng() {
  static bool tried = false, loaded = false;
  return LoadOnce(
      tried, loaded, "libpng16.so.16", lib,
      [](PngApi& api) {
#define ZOX_PNG_LINKED(name) \
  api.name = &png_##name;    \
  if (!api.name) return false;
        ZOX_PNG_FUNCTIONS(ZOX_PNG_LINKED)
#undef ZOX_PNG_LINKED
        return true;
      },
      [](void* h, PngApi& api) {
#define ZOX_PNG_RESOLVE(name)                                                   \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(h, "png_" #name));    \
  if (!api.name) return false;
        ZOX_PNG_FUNCTIONS(ZOX_PNG_RESOLVE)
#undef ZOX_PNG_RESOLVE
        return true;
      });
}

// zlib's CRC-32 for the chunks of a run-compressed picture, found as libpng's functions are.
#pragma weak crc32
struct ZApi {
  decltype(&::crc32) crc32 = nullptr;
};
ZApi zlib;

bool LoadZ() {
  static bool tried = false, loaded = false;
  return LoadOnce(
      tried, loaded, "libz.so.1", zlib,
      [](ZApi& api) {
        api.crc32 = &::crc32;
        return api.crc32 != nullptr;
      },
      [](void* h, ZApi& api) {
        api.crc32 = reinterpret_cast<decltype(api.crc32)>(dlsym(h, "crc32"));
        return api.crc32 != nullptr;
      });
}

void PutBigEndian(uint8_t* at, uint32_t v) {
  for (int k = 0; k < 4; ++k) at[k] = uint8_t(v >> (24 - 8 * k));
}

// One chunk: its length, type, data and the CRC of type and data.
void PutChunk(DosTextFile& out, const char* type, const uint8_t* data, size_t n) {
  uint8_t head[8];
  PutBigEndian(head, uint32_t(n));
  std::memcpy(head + 4, type, 4);
  out.Write(reinterpret_cast<const char*>(head), 8);
  if (n) out.Write(reinterpret_cast<const char*>(data), n);
  uLong crc = zlib.crc32(0, head + 4, 4);
  if (n) crc = zlib.crc32(crc, data, uInt(n));
  uint8_t tail[4];
  PutBigEndian(tail, uint32_t(crc));
  out.Write(reinterpret_cast<const char*>(tail), 4);
}

// A tall picture's run-compressed data goes out on the way, in chunks of about this size.
constexpr size_t kPieceBytes = 256 << 10;

// png_jmpbuf over the loaded library.
#define ZOX_PNG_JMPBUF(png) (*lib.set_longjmp_fn((png), longjmp, sizeof(jmp_buf)))

// libpng's output: the file's buffer. After a failed write the rest goes nowhere (the file keeps
// its failed mark for Close), so libpng never says anything on standard error.
void PngWrite(png_structp png, png_bytep data, size_t n) {
  static_cast<DosTextFile*>(lib.get_io_ptr(png))->Write(reinterpret_cast<const char*>(data), n);
}
void PngFlush(png_structp) {}   // the file flushes when its buffer is full, and Commit syncs

// The libpng calls that can longjmp live in these small functions, so that no object with a
// destructor lives across setjmp.
bool PngStart(png_structp png, png_infop info, DosTextFile* out, int w, int h, const png_color* plte, int level) {
  if (setjmp(ZOX_PNG_JMPBUF(png))) return false;
  lib.set_write_fn(png, out, PngWrite, PngFlush);
  if (level >= 0) lib.set_compression_level(png, level);
  lib.set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.set_PLTE(png, info, plte, 256);
  lib.write_info(png, info);
  return true;
}

bool PngRow(png_structp png, const uint8_t* row) {
  if (setjmp(ZOX_PNG_JMPBUF(png))) return false;
  lib.write_row(png, row);
  return true;
}

bool PngEnd(png_structp png) {
  if (setjmp(ZOX_PNG_JMPBUF(png))) return false;
  lib.write_end(png, nullptr);
  return true;
}

}  // namespace

PngRows::PngRows() = default;
PngRows::~PngRows() { Drop(); }

void PngRows::Drop() {
  runs_.reset();
  if (png_) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    lib.destroy_write_struct(&png, info ? &info : nullptr);
    png_ = info_ = nullptr;
  }
  out_ = nullptr;
  ok_ = false;
}

bool PngRows::Open(DosTextFile& out, int w, int h, const uint8_t (*pal)[3], int level) {
  Drop();
  if (w <= 0 || h <= 0 || !out.IsOpen()) return false;
  level_ = level;
  out_ = &out;
  w_ = w;
  h_ = h;
  done_ = 0;
  // The fastest level: runs, in this program's own compression, and no libpng at all.
  if (level_ == 1) {
    if (!LoadZ()) return false;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Write(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    // Width, height, 8 bits a pixel, palette colour; deflate, adaptive filters, not interlaced.
    uint8_t ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, PNG_COLOR_TYPE_PALETTE, 0, 0, 0};
    PutBigEndian(ihdr, uint32_t(w));
    PutBigEndian(ihdr + 4, uint32_t(h));
    PutChunk(out, "IHDR", ihdr, sizeof ihdr);
    PutChunk(out, "PLTE", &pal[0][0], 256 * 3);
    runs_ = std::make_unique<RunDeflate>();
    return ok_ = !out.failed;
  }
  if (!LoadPng()) return false;
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? lib.create_info_struct(png) : nullptr;
  png_ = png;
  info_ = info;
  if (!info) {
    Drop();
    return false;
  }
  png_color plte[256];
  for (int i = 0; i < 256; ++i) plte[i] = {pal[i][0], pal[i][1], pal[i][2]};
  ok_ = PngStart(png, info, out_, w, h, plte, level);
  if (!ok_) Drop();
  return ok_;
}

bool PngRows::Rows(const uint8_t* pix, int n) {
  if (!ok_ || n < 0 || done_ + n > h_) return ok_ = false;
  if (runs_) {
    static const uint8_t kNoFilter = 0;
    for (int i = 0; i < n; ++i) {
      runs_->Add(&kNoFilter, 1);
      runs_->Add(pix + size_t(i) * w_, size_t(w_));
    }
    done_ += n;
    // A tall picture's data goes out on the way, in chunks of about a piece.
    if (runs_->Size() >= kPieceBytes) {
      PutChunk(*out_, "IDAT", runs_->Data(), runs_->Size());
      runs_->Clear();
    }
    return ok_ = !out_->failed;
  }
  png_structp png = static_cast<png_structp>(png_);
  for (int i = 0; i < n && ok_; ++i) ok_ = PngRow(png, pix + size_t(i) * w_);
  done_ += n;
  return ok_;
}

bool PngRows::Close() {
  if (!out_) return false;
  bool ok = ok_ && done_ == h_;
  if (runs_) {
    if (ok) {
      runs_->Finish();
      PutChunk(*out_, "IDAT", runs_->Data(), runs_->Size());
      PutChunk(*out_, "IEND", nullptr, 0);
    }
  } else {
    ok = ok && PngEnd(static_cast<png_structp>(png_));
  }
  ok = ok && !out_->failed;
  Drop();
  return ok;
}

bool WriteSnapshot(DosTextFile& out, int level) {
  if (gScreen.w <= 0 || gScreen.h <= 0 || gScreen.pix.size() < size_t(gScreen.w) * gScreen.h)
    return false;
  PngRows png;
  return png.Open(out, gScreen.w, gScreen.h, gScreen.pal, level) && png.Rows(gScreen.pix.data(), gScreen.h) &&
         png.Close();
}

bool WriteSnapshot(const std::string& path, int level) {
  uint8_t buffer[1 << 16];
  DosTextFile out;
  std::string err;
  return out.OpenWrite(path, buffer, sizeof buffer, err) && WriteSnapshot(out, level) && out.Commit(err);
}
