// Screen snapshots: gScreen written as an 8-bit palette PNG with libpng, each pixel its colour
// number and PLTE the 256 registers in force. Owns nothing; leans on platform/framebuffer.h.
#include "platform/snapshot.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "platform/framebuffer.h"

namespace {

// Kept apart from WriteSnapshot so that no object with a destructor lives across setjmp.
bool WritePng(FILE* fp, const std::vector<png_bytep>& rows, const png_color* plte) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, fp);
  png_set_IHDR(png, info, png_uint_32(gScreen.w), png_uint_32(gScreen.h), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, plte, 256);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteSnapshot(const std::string& path) {
  if (gScreen.w <= 0 || gScreen.h <= 0 || gScreen.pix.size() < size_t(gScreen.w) * gScreen.h)
    return false;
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
