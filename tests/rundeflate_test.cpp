// The run deflater's streams inflated by zlib, which also checks their Adler-32: every byte back
// as given, for runs at and around the lengths deflate codes, runs across the pieces the data
// comes in, every byte value, data without runs, and more tokens than one block holds.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/dosfiles.h"
#include "platform/rundeflate.h"
#include "platform/snapshot.h"

namespace {

std::vector<uint8_t> Inflated(const uint8_t* z, size_t n, size_t expected, int& rc) {
  std::vector<uint8_t> out(expected + 64);
  uLongf got = uLongf(out.size());
  rc = uncompress(out.data(), &got, z, uLong(n));
  out.resize(got);
  return out;
}

// The data fed in pieces of at most piece bytes, then inflated.
void RoundTrip(const std::vector<uint8_t>& data, size_t piece, const std::string& what) {
  RunDeflate d;
  for (size_t at = 0; at < data.size(); at += piece) d.Add(data.data() + at, std::min(piece, data.size() - at));
  d.Finish();
  int rc = 0;
  const std::vector<uint8_t> back = Inflated(d.Data(), d.Size(), data.size(), rc);
  ASSERT_EQ(rc, Z_OK) << what << ", pieces of " << piece;
  ASSERT_EQ(back, data) << what << ", pieces of " << piece;
}

std::vector<uint8_t> Runs(const std::vector<std::pair<uint8_t, size_t>>& runs) {
  std::vector<uint8_t> v;
  for (const auto& [value, n] : runs) v.insert(v.end(), n, value);
  return v;
}

TEST(RunDeflate, EveryByteComesBack) {
  std::mt19937 rnd(7);
  std::vector<uint8_t> noise(70000);
  for (uint8_t& b : noise) b = uint8_t(rnd());
  std::vector<uint8_t> all;
  for (int v = 0; v < 256; ++v) all.insert(all.end(), size_t(v % 5 + 1), uint8_t(v));
  // Stretches of every length up to past two of the deflater's 64-byte steps, each starting
  // where the one before left the step.
  std::vector<uint8_t> stretches;
  for (size_t len = 1; len <= 140; ++len) stretches.insert(stretches.end(), len, uint8_t(len % 3 == 0 ? 0 : len % 7));
  // A picture's rows: a filter byte, then a plain ground with a few lines across it.
  std::vector<uint8_t> rows;
  for (int y = 0; y < 300; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 300; ++x) rows.push_back((x * 7 + y * 3) % 41 == 0 ? 15 : y % 50 == 0 ? 9 : 0);
  }
  const struct {
    const char* what;
    std::vector<uint8_t> data;
  } cases[] = {
      {"nothing", {}},
      {"one byte", {42}},
      {"two alike", {5, 5}},
      {"runs of 3 and 4 after a literal", Runs({{1, 4}, {2, 5}})},
      {"runs of 257, 258, 259 and 260", Runs({{0, 258}, {1, 259}, {0, 260}, {3, 261}})},
      {"a run of 258 and two", Runs({{9, 261}})},
      {"one long run of zeros", Runs({{0, 100000}})},
      {"a long run of 255", Runs({{255, 70001}})},
      {"every byte value", all},
      {"stretches of 1 to 140 bytes", stretches},
      {"noise: no runs, many blocks", noise},
      {"rows of lines", rows},
  };
  for (const auto& c : cases)
    for (size_t piece : {size_t(1), size_t(7), size_t(301), size_t(1) << 20}) RoundTrip(c.data, piece, c.what);
}

// Each literal and run a token: alternating short runs fill several blocks.
TEST(RunDeflate, MoreTokensThanABlock) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 60000; ++i) v.insert(v.end(), size_t(i % 4 + 1), uint8_t(i % 3));
  RoundTrip(v, 4096, "alternating short runs");
}

// Taken on the way (a tall picture's chunks), the pieces one after the other are the stream.
TEST(RunDeflate, ClearedOnTheWay) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 200000; ++i) v.push_back(uint8_t(i % 3 == 0 ? i % 7 : 0));
  RunDeflate d;
  std::vector<uint8_t> stream;
  for (size_t at = 0; at < v.size(); at += 1000) {
    d.Add(v.data() + at, 1000);
    stream.insert(stream.end(), d.Data(), d.Data() + d.Size());
    d.Clear();
  }
  d.Finish();
  stream.insert(stream.end(), d.Data(), d.Data() + d.Size());
  int rc = 0;
  EXPECT_EQ(Inflated(stream.data(), stream.size(), v.size(), rc), v);
  EXPECT_EQ(rc, Z_OK);
}

// Raw pieces compressed apart, one after the other behind a zlib header and with their check
// values joined, are one stream, so that a stream may be made in pieces on several threads.
TEST(RunDeflate, RawPiecesMakeOneStream) {
  std::vector<uint8_t> v;
  for (int i = 0; i < 300000; ++i) v.push_back(uint8_t(i % 5 == 0 ? i % 11 : 0));
  const size_t cut[] = {0, 1, 70000, 70003, 250000, v.size()};
  std::vector<uint8_t> stream = {0x78, 0x01};
  uLong adler = adler32(0, nullptr, 0);
  for (size_t k = 0; k + 1 < std::size(cut); ++k) {
    RunDeflate d(true);
    d.Add(v.data() + cut[k], cut[k + 1] - cut[k]);
    d.Finish(k + 2 == std::size(cut));
    stream.insert(stream.end(), d.Data(), d.Data() + d.Size());
    EXPECT_EQ(d.Adler(), adler32(1, v.data() + cut[k], uInt(cut[k + 1] - cut[k])));
    adler = adler32_combine(adler, d.Adler(), z_off_t(cut[k + 1] - cut[k]));
  }
  for (int k = 24; k >= 0; k -= 8) stream.push_back(uint8_t(adler >> k));
  int rc = 0;
  EXPECT_EQ(Inflated(stream.data(), stream.size(), v.size(), rc), v);
  EXPECT_EQ(rc, Z_OK);
}

// A run-compressed picture is a whole PNG file of its own making: written band by band, long
// enough for its data to go out in several chunks, libpng reads it back (checking every chunk's
// CRC) without a warning, with its palette and every pixel, its chunks in the order PNG asks.
TEST(RunDeflate, ItsPictureIsAPngThatLibpngReadsWithoutAWord) {
  const int w = 700, h = 1200;
  std::mt19937 rnd(3);
  std::vector<uint8_t> pix(size_t(w) * h);
  for (size_t i = 0; i < pix.size(); ++i) pix[i] = rnd() % 4 == 0 ? uint8_t(rnd()) : i % 97 < 40 ? 0 : 15;
  uint8_t pal[256][3];
  for (int i = 0; i < 256; ++i) pal[i][0] = uint8_t(i), pal[i][1] = uint8_t(255 - i), pal[i][2] = uint8_t(i * 7);
  const std::string path = ::testing::TempDir() + "zox-runs-" + std::to_string(getpid()) + ".png";
  std::vector<uint8_t> buffer(1 << 16);
  DosTextFile out;
  std::string err;
  ASSERT_TRUE(out.OpenWrite(path, buffer.data(), buffer.size(), err)) << err;
  PngRows png;
  ASSERT_TRUE(png.Open(out, w, h, pal, 1));
  for (int y = 0; y < h; y += 100) ASSERT_TRUE(png.Rows(pix.data() + size_t(y) * w, 100));
  ASSERT_TRUE(png.Close());
  ASSERT_TRUE(out.Commit(err)) << err;

  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_GT(file.size(), 8u);
  std::vector<std::string> chunks;
  for (size_t at = 8; at + 12 <= file.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(file.data() + at);
    const size_t n = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
    chunks.push_back(file.substr(at + 4, 4));
    at += 12 + n;
  }
  ASSERT_GE(chunks.size(), 5u);
  EXPECT_EQ(chunks.front(), "IHDR");
  EXPECT_EQ(chunks[1], "PLTE");
  EXPECT_EQ(chunks.back(), "IEND");
  for (size_t k = 2; k + 1 < chunks.size(); ++k) EXPECT_EQ(chunks[k], "IDAT") << k;

  struct Source {
    const std::string* bytes;
    size_t pos;
    std::vector<std::string> words;
  } src{&file, 0, {}};
  png_structp rd = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &src,
      [](png_structp p, png_const_charp m) {
        static_cast<Source*>(png_get_error_ptr(p))->words.push_back(std::string("error: ") + m);
        png_longjmp(p, 1);
      },
      [](png_structp p, png_const_charp m) { static_cast<Source*>(png_get_error_ptr(p))->words.push_back(m); });
  png_infop info = png_create_info_struct(rd);
  std::vector<uint8_t> back(pix.size());
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) rows[size_t(y)] = back.data() + size_t(y) * w;
  png_colorp plte = nullptr;
  int entries = 0;
  if (!setjmp(png_jmpbuf(rd))) {
    png_set_read_fn(rd, &src, [](png_structp p, png_bytep to, size_t n) {
      auto* from = static_cast<Source*>(png_get_io_ptr(p));
      if (from->pos + n > from->bytes->size()) png_error(p, "cut short");
      std::memcpy(to, from->bytes->data() + from->pos, n);
      from->pos += n;
    });
    png_read_info(rd, info);
    EXPECT_EQ(png_get_image_width(rd, info), png_uint_32(w));
    EXPECT_EQ(png_get_image_height(rd, info), png_uint_32(h));
    EXPECT_EQ(png_get_color_type(rd, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(rd, info), 8);
    png_get_PLTE(rd, info, &plte, &entries);
    ASSERT_EQ(entries, 256);
    for (int i = 0; i < 256; ++i)
      EXPECT_TRUE(plte[i].red == pal[i][0] && plte[i].green == pal[i][1] && plte[i].blue == pal[i][2]) << i;
    png_read_image(rd, rows.data());
    png_read_end(rd, nullptr);
  }
  png_destroy_read_struct(&rd, &info, nullptr);
  EXPECT_TRUE(src.words.empty()) << src.words.front();
  EXPECT_EQ(back, pix);
}

}  // namespace
