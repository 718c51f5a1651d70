// Screen snapshots: gScreen written as an 8-bit palette PNG with libpng, each pixel its colour
// number and PLTE the 256 registers in force. libpng is loaded at the first snapshot, so that a
// run without one does not pay for loading it. Owns the library handle; leans on the framebuffer.
#include "platform/snapshot.h"

#include <dlfcn.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/framebuffer.h"

namespace {

// The libpng functions a snapshot uses, resolved from the library at the first snapshot.
#define ZOX_PNG_FUNCTIONS(X)                                                                   \
  X(create_write_struct) X(create_info_struct) X(destroy_write_struct) X(set_longjmp_fn)     \
  X(init_io) X(set_IHDR) X(set_PLTE) X(write_info) X(write_image) X(write_end)

struct PngApi {
#define ZOX_PNG_MEMBER(name) decltype(&png_##name) name = nullptr;
  ZOX_PNG_FUNCTIONS(ZOX_PNG_MEMBER)
#undef ZOX_PNG_MEMBER
};
PngApi lib;

bool LoadPng() {
  static bool tried = false, loaded = false;
  if (tried) return loaded;
  tried = true;
  void* h = dlopen("libpng16.so.16", RTLD_NOW | RTLD_LOCAL);
  if (!h) return false;
  PngApi api;
#define ZOX_PNG_RESOLVE(name)                                                   \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(h, "png_" #name));    \
  if (!api.name) return false;
  ZOX_PNG_FUNCTIONS(ZOX_PNG_RESOLVE)
#undef ZOX_PNG_RESOLVE
  lib = api;
  loaded = true;
  return true;
}

// Kept apart from WriteSnapshot so that no object with a destructor lives across setjmp.
bool WritePng(FILE* fp, const std::vector<png_bytep>& rows, const png_color* plte) {
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = lib.create_info_struct(png);
  if (!info) {
    lib.destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(*lib.set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {   // png_jmpbuf
    lib.destroy_write_struct(&png, &info);
    return false;
  }
  lib.init_io(png, fp);
  lib.set_IHDR(png, info, png_uint_32(gScreen.w), png_uint_32(gScreen.h), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib.set_PLTE(png, info, plte, 256);
  lib.write_info(png, info);
  lib.write_image(png, const_cast<png_bytepp>(rows.data()));
  lib.write_end(png, nullptr);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteSnapshot(const std::string& path) {
  if (gScreen.w <= 0 || gScreen.h <= 0 || gScreen.pix.size() < size_t(gScreen.w) * gScreen.h)
    return false;
  if (!LoadPng()) return false;
  png_color plte[256];
  for (int i = 0; i < 256; ++i) plte[i] = {gScreen.pal[i][0], gScreen.pal[i][1], gScreen.pal[i][2]};
  std::vector<png_bytep> rows(gScreen.h);
  for (int y = 0; y < gScreen.h; ++y) rows[y] = gScreen.pix.data() + size_t(y) * gScreen.w;
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return false;
  bool ok = WritePng(fp, rows, plte);
  ok = (std::fclose(fp) == 0) && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}
