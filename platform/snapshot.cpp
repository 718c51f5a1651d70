// Screen snapshots and band-wise palette PNGs: gScreen (or rows given by the caller) written with
// libpng, each pixel its colour number and PLTE the 256 registers, the bytes going out through a
// DosTextFile. libpng is loaded at the first picture, so that a run without one does not pay for
// loading it; a program that links it in uses it as linked. A tall picture's data may be
// compressed in pieces on several threads, zlib's own functions on each, the chunks written by
// libpng; at the fastest level, in one stream or in pieces, the data is compressed by runs alone
// (platform/rundeflate): pictures are lines on a plain ground.
// Owns the libraries' function tables; leans on platform/framebuffer.h and dosfiles.
#include "platform/snapshot.h"

#include <dlfcn.h>
#include <png.h>
#include <pthread.h>
#include <zlib.h>

#include <csetjmp>
#include <csignal>
#include <new>
#include <system_error>
#include <thread>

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

// The zlib functions of the pieces compressed at once, from the library libpng has loaded.
#define ZOX_Z_FUNCTIONS(X) X(deflateInit2_) X(deflate) X(deflateEnd) X(adler32) X(adler32_combine)

struct ZApi {
#define ZOX_Z_MEMBER(name) decltype(&::name) name = nullptr;
  ZOX_Z_FUNCTIONS(ZOX_Z_MEMBER)
#undef ZOX_Z_MEMBER
};
ZApi zlib;

#define ZOX_Z_WEAK(name) ZOX_PRAGMA(weak name)
ZOX_Z_FUNCTIONS(ZOX_Z_WEAK)
#undef ZOX_Z_WEAK

bool LoadZlib() {
  static bool tried = false, loaded = false;
  return LoadOnce(
      tried, loaded, "libz.so.1", zlib,
      [](ZApi& api) {
#define ZOX_Z_LINKED(name) \
  api.name = &::name;      \
  if (!api.name) return false;
        ZOX_Z_FUNCTIONS(ZOX_Z_LINKED)
#undef ZOX_Z_LINKED
        return true;
      },
      [](void* h, ZApi& api) {
#define ZOX_Z_RESOLVE(name)                                          \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(h, #name));  \
  if (!api.name) return false;
        ZOX_Z_FUNCTIONS(ZOX_Z_RESOLVE)
#undef ZOX_Z_RESOLVE
        return true;
      });
}

// Image data gathered into pieces of about this size before one is sent to a thread.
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

// A piece of the image data, compressed on a thread of its own as raw deflate that ends on a
// byte boundary (the last with the final block): the pieces one after the other, after the zlib
// header, are one stream, as no piece refers back into the one before.
struct PngRows::Piece {
  std::vector<uint8_t> in, out;
  size_t length = 0;   // of in, before it is let go
  bool last = false, ok = false, noMemory = false;
  uint32_t adler = 1;
  std::thread thread;

  // Out of memory the piece fails; the writer's thread then throws as its own allocation would.
  void Compress(int level) {
    try {
      Deflate(level);
    } catch (const std::bad_alloc&) {
      ok = false;
      noMemory = true;
    }
  }
  void Deflate(int level) {
    length = in.size();
    if (level == 1) {   // the fastest level: runs
      RunDeflate d(true);
      d.Add(in.data(), in.size());
      d.Finish(last);
      adler = d.Adler();
      out.assign(d.Data(), d.Data() + d.Size());
      ok = true;
      in = std::vector<uint8_t>();
      return;
    }
    adler = uint32_t(zlib.adler32(1, in.data(), uInt(in.size())));
    z_stream z{};
    if (zlib.deflateInit2_(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, int(sizeof z)) != Z_OK)
      return;
    out.resize(in.size() + in.size() / 1000 + 64);
    z.next_in = in.data();
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = zlib.deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    ok = last ? r == Z_STREAM_END : r == Z_OK && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    zlib.deflateEnd(&z);
    in = std::vector<uint8_t>();
  }
};

bool PngChunk(png_structp png, const char* name, const uint8_t* data, size_t n) {
  if (setjmp(ZOX_PNG_JMPBUF(png))) return false;
  lib.write_chunk(png, reinterpret_cast<png_const_bytep>(name), data, n);
  return true;
}

PngRows::PngRows() = default;
PngRows::~PngRows() { Drop(); }

void PngRows::Drop() {
  for (auto& p : flight_)
    if (p->thread.joinable()) p->thread.join();
  flight_.clear();
  runs_.reset();
  gathered_ = std::vector<uint8_t>();
  if (png_) {
    png_structp png = static_cast<png_structp>(png_);
    png_infop info = static_cast<png_infop>(info_);
    lib.destroy_write_struct(&png, info ? &info : nullptr);
    png_ = info_ = nullptr;
  }
  out_ = nullptr;
  ok_ = false;
}

bool PngRows::Open(DosTextFile& out, int w, int h, const uint8_t (*pal)[3], int level, int threads) {
  Drop();
  if (w <= 0 || h <= 0 || !out.IsOpen() || !LoadPng()) return false;
  // Without zlib's functions the one stream of libpng does.
  threads_ = threads > 1 && LoadZlib() ? threads : 1;
  level_ = level < 0 ? Z_DEFAULT_COMPRESSION : level;
  adler_ = 1;
  out_ = &out;
  w_ = w;
  h_ = h;
  done_ = 0;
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
  if (ok_ && threads_ > 1) {
    // The zlib header: deflate with a 32 KB window, no dictionary, the level's class in FLEVEL.
    const uint8_t flevel = level_ == 0 || level_ == 1 ? 0 : level_ < 6 ? 1 : level_ == 6 || level_ == Z_DEFAULT_COMPRESSION ? 2 : 3;
    const unsigned head = 0x7800u | unsigned(flevel) << 6;
    const uint8_t zhead[2] = {uint8_t(head >> 8), uint8_t((head & 0xFF) + (31 - head % 31) % 31)};
    ok_ = PngChunk(png, "IDAT", zhead, 2);
  }
  // The fastest level on one stream: runs, in this program's own compression.
  if (ok_ && threads_ <= 1 && level_ == 1) runs_ = std::make_unique<RunDeflate>();
  if (!ok_) Drop();
  return ok_;
}

// The oldest piece, when compressed, as an IDAT chunk; its check value joined to the others.
bool PngRows::WriteOldest() {
  std::unique_ptr<Piece> p = std::move(flight_.front());
  flight_.pop_front();
  if (p->thread.joinable()) p->thread.join();
  if (p->noMemory) throw std::bad_alloc();
  adler_ = uint32_t(zlib.adler32_combine(adler_, p->adler, z_off_t(p->length)));
  ok_ = ok_ && p->ok && PngChunk(static_cast<png_structp>(png_), "IDAT", p->out.data(), p->out.size());
  return ok_;
}

bool PngRows::Send(bool last) {
  auto p = std::make_unique<Piece>();
  p->in = std::move(gathered_);
  gathered_ = std::vector<uint8_t>();
  p->last = last;
  // The ending signals are the main thread's to take: the program stops there, between two rows.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  Piece* raw = p.get();
  const int level = level_;
  try {
    p->thread = std::thread([raw, level] { raw->Compress(level); });
  } catch (const std::system_error&) {
    raw->Compress(level);   // no thread to be had: this one does it
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  flight_.push_back(std::move(p));
  // At most threads pieces at once; the last waits for all.
  while (ok_ && !flight_.empty() && (last || int(flight_.size()) >= threads_))
    if (!WriteOldest()) return false;
  return ok_;
}

bool PngRows::Rows(const uint8_t* pix, int n) {
  if (!ok_ || n < 0 || done_ + n > h_) return ok_ = false;
  png_structp png = static_cast<png_structp>(png_);
  if (runs_) {
    static const uint8_t kNoFilter = 0;
    for (int i = 0; i < n; ++i) {
      runs_->Add(&kNoFilter, 1);
      runs_->Add(pix + size_t(i) * w_, size_t(w_));
    }
    done_ += n;
    // A tall picture's data goes out on the way, in chunks of about a piece.
    if (runs_->Size() >= kPieceBytes) {
      ok_ = PngChunk(png, "IDAT", runs_->Data(), runs_->Size());
      runs_->Clear();
    }
    return ok_;
  }
  if (threads_ <= 1) {
    for (int i = 0; i < n && ok_; ++i) ok_ = PngRow(png, pix + size_t(i) * w_);
    done_ += n;
    return ok_;
  }
  // Each row behind its filter byte, none (libpng's choice for palette pictures).
  for (int i = 0; i < n && ok_; ++i) {
    if (gathered_.empty()) gathered_.reserve(kPieceBytes + size_t(w_) + 1);
    gathered_.push_back(0);
    gathered_.insert(gathered_.end(), pix + size_t(i) * w_, pix + size_t(i + 1) * w_);
    ++done_;
    if (done_ == h_ || gathered_.size() >= kPieceBytes) Send(done_ == h_);
  }
  return ok_;
}

bool PngRows::Close() {
  if (!out_) return false;
  bool ok = ok_ && done_ == h_;
  if (runs_ && ok) {
    runs_->Finish();
    png_structp png = static_cast<png_structp>(png_);
    ok = PngChunk(png, "IDAT", runs_->Data(), runs_->Size()) && PngChunk(png, "IEND", nullptr, 0);
  } else if (threads_ > 1) {
    const uint8_t tail[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8), uint8_t(adler_)};
    png_structp png = static_cast<png_structp>(png_);
    ok = ok && PngChunk(png, "IDAT", tail, 4) && PngChunk(png, "IEND", nullptr, 0);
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
