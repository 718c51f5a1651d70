// The run deflater's streams inflated by zlib, which also checks their Adler-32: every byte back
// as given, for runs at and around the lengths deflate codes, runs across the pieces the data
// comes in, every byte value, data without runs, and more tokens than one block holds.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/rundeflate.h"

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

}  // namespace
