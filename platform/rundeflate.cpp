// The run deflater: tokens gathered into blocks of up to kTokens, each block written with
// Huffman codes of its own (RFC 1951 3.2.7), the stream closed by an empty fixed-code block.
#include "platform/rundeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr size_t kTokens = size_t(1) << 15;
constexpr unsigned kMaxRun = 258;
constexpr uint32_t kAdlerBase = 65521;
// Bytes before the sums are reduced: in 64 bits they stay far from overflowing that long.
constexpr size_t kAdlerDefer = size_t(1) << 20;
constexpr int kLitLen = 286, kCodeLen = 19;
// Room beyond a block's tokens for the literals' copying steps.
constexpr size_t kTokenSlack = 16;
// A token's value: 0..255 a literal, 256 + n a run of n bytes (3..258).
constexpr int kTokenValues = 256 + kMaxRun + 1;

struct LengthCode {
  uint16_t symbol;
  uint8_t extraBits;
  uint16_t extra;
};

constexpr std::array<LengthCode, kMaxRun + 1> MakeLengthCodes() {
  constexpr uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthCode, kMaxRun + 1> t{};
  for (unsigned len = 3; len <= kMaxRun; ++len) {
    int k = 28;
    while (base[k] > len) --k;
    t[len] = {uint16_t(257 + k), extra[k], uint16_t(len - base[k])};
  }
  return t;
}
constexpr auto kLengthCodes = MakeLengthCodes();

// Code lengths of at most limit bits for n symbols (n <= kLitLen) of the given frequencies
// (0: unused), by Huffman's construction; a tree too deep is made anew from halved frequencies.
// At least two symbols get a code, as decoders want a code of at least one bit.
void CodeLengths(const uint32_t* freq, int n, int limit, uint8_t* len) {
  // Small types: the tables sit on the stack below a picture's deep calls, where each further
  // 4 KB is a page fault. A block's frequencies stay below 2^16 (kTokens and the block's end).
  uint32_t f[kLitLen];
  std::copy(freq, freq + n, f);
  int used = 0;
  for (int i = 0; i < n; ++i) used += f[i] > 0;
  for (int i = 0; used < 2 && i < n; ++i)
    if (f[i] == 0) f[i] = 1, ++used;
  // Leaves are nodes 0..m-1 in weight order (equal weights by symbol), the joined ones follow in
  // the order made.
  uint32_t order[kLitLen];
  uint32_t weight[2 * kLitLen];
  uint16_t parent[2 * kLitLen];
  uint8_t depth[2 * kLitLen];
  for (;;) {
    int m = 0;
    for (int i = 0; i < n; ++i)
      if (f[i] > 0) order[m++] = f[i] << 9 | uint32_t(i);
    std::sort(order, order + m);
    for (int i = 0; i < m; ++i) weight[i] = order[i] >> 9;
    int nodes = m, nextLeaf = 0, nextJoined = m;
    auto smallest = [&]() {
      if (nextLeaf < m && (nextJoined >= nodes || weight[nextLeaf] <= weight[nextJoined])) return nextLeaf++;
      return nextJoined++;
    };
    for (int k = 1; k < m; ++k) {
      const int a = smallest(), b = smallest();
      weight[nodes] = weight[a] + weight[b];
      parent[a] = parent[b] = uint16_t(nodes++);
    }
    int deepest = 0;
    if (nodes > 0) depth[nodes - 1] = 0;
    for (int i = nodes - 2; i >= 0; --i) {
      depth[i] = uint8_t(std::min(depth[parent[i]] + 1, 255));
      deepest = std::max(deepest, int(depth[i]));
    }
    if (deepest <= limit) {
      std::fill(len, len + n, 0);
      for (int i = 0; i < m; ++i) len[order[i] & 0x1FF] = depth[i];
      return;
    }
    for (int i = 0; i < n; ++i)
      if (f[i] > 0) f[i] = (f[i] + 1) / 2;
  }
}

// Canonical codes for the lengths (RFC 1951 3.2.2), bit-reversed: deflate sends a code's first
// bit first, the bit writer the lowest first.
void CanonicalCodes(const uint8_t* len, int n, uint16_t* code) {
  uint16_t count[16] = {}, next[16] = {};
  for (int i = 0; i < n; ++i) ++count[len[i]];
  count[0] = 0;
  uint16_t c = 0;
  for (int bits = 1; bits < 16; ++bits) {
    c = uint16_t((c + count[bits - 1]) << 1);
    next[bits] = c;
  }
  for (int i = 0; i < n; ++i) {
    if (len[i] == 0) continue;
    uint16_t v = next[len[i]]++, r = 0;
    for (int k = 0; k < len[i]; ++k, v >>= 1) r = uint16_t(r << 1 | (v & 1));
    code[i] = r;
  }
}

// The bits not yet written, the first lowest, and where they go: a block's writer keeps them in
// locals, as stores through the byte pointer could alias them. Each Put stores 8 bytes and steps
// past the whole ones (fewer than 8 bits stay), so the output needs 8 bytes of room beyond the
// last whole byte; it may start with up to 31 bits held.
struct BitWriter {
  uint8_t* at;
  uint64_t acc;
  int n;
  // v of at most 56 - n bits (n being below 8 after the first Put).
  void Put(uint64_t v, int bits) {
    acc |= v << n;
    n += bits;
    const uint8_t b[8] = {uint8_t(acc),       uint8_t(acc >> 8),  uint8_t(acc >> 16), uint8_t(acc >> 24),
                          uint8_t(acc >> 32), uint8_t(acc >> 40), uint8_t(acc >> 48), uint8_t(acc >> 56)};
    std::memcpy(at, b, 8);
    const int whole = n >> 3;
    at += whole;
    acc >>= 8 * whole;
    n &= 7;
  }
  // The last bits out, their byte filled up with 0 bits.
  void ToByte() {
    if (n > 0) *at++ = uint8_t(acc);
    acc = 0;
    n = 0;
  }
};

}  // namespace

RunDeflate::RunDeflate(bool raw) : tokens_(new uint16_t[kTokens + kTokenSlack]), raw_(raw) {
  if (raw) return;
  Room(2);
  // The zlib header: deflate, a 32 KB window, the fastest level's class.
  out_[size_++] = 0x78;
  out_[size_++] = 0x01;
}

RunDeflate::~RunDeflate() = default;

void RunDeflate::Room(size_t bytes) {
  if (capacity_ - size_ >= bytes) return;
  const size_t want = std::max(size_ + bytes, capacity_ * 2);
  std::unique_ptr<uint8_t[]> more(new uint8_t[want]);
  if (size_) std::memcpy(more.get(), out_.get(), size_);
  out_ = std::move(more);
  capacity_ = want;
}

// The gathering's steps on state_: a block written out when full, the runs of a stretch, a byte
// at a time where a piece may fill the block.
struct RunDeflate::Gather {
  RunDeflate& d;
  State& s;

  explicit Gather(RunDeflate& owner) : d(owner), s(owner.state_) {}

  // One token, a full block written out first.
  void Token(uint16_t t) {
    if (s.count == kTokens) {
      d.Block(s.count);
      s.count = 0;
    }
    d.tokens_[s.count++] = t;
  }
  // The bytes of prev not yet in a token: runs of the longest length, then (unless more of them
  // may follow) a shorter run or one or two literals.
  void EndRun(bool more) {
    for (; s.run >= kMaxRun; s.run -= kMaxRun) Token(uint16_t(256 + kMaxRun));
    if (more) return;
    if (s.run >= 3) Token(uint16_t(256 + s.run));
    else
      for (; s.run > 0; --s.run) Token(uint16_t(s.prev));
    s.run = 0;
  }
  // Byte by byte: each byte that differs from the one before it closes prev's stretch and starts
  // its own with a literal; a byte like it adds to the run.
  void Bytes(const uint8_t* q, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      if (q[i] == s.prev) {
        if (++s.run >= kMaxRun) EndRun(true);
        continue;
      }
      EndRun(false);
      s.prev = q[i];
      Token(q[i]);
    }
  }
};

namespace {

// The Adler-32 sums over n bytes, eight at a time: b gains 8a and the bytes weighted 8 down to 1,
// a their sum. The weighted sums are made in 16-bit lanes, the even and the odd bytes apart.
void AdlerSums(const uint8_t* q, size_t n, uint64_t& a, uint64_t& b) {
  constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull, kAll = 0x0001000100010001ull;
  constexpr uint64_t kEven = 6 | 4ull << 16 | 2ull << 32, kOdd = 7 | 5ull << 16 | 3ull << 32 | 1ull << 48;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, q + i, 8);
    const uint64_t even = w & kLanes, odd = (w >> 8) & kLanes;
    const uint64_t sum = ((even + odd) * kAll) >> 48;
    // The bytes weighted by their place 0..7, subtracted from 8 times their sum.
    const uint64_t placed = ((even * kEven) >> 48) + ((odd * kOdd) >> 48);
    b += 8 * a + 8 * sum - placed;
    a += sum;
  }
  for (; i < n; ++i) {
    a += q[i];
    b += a;
  }
}

// Bit i set where byte i of the eight little-endian bytes of x is not 0: each such byte's top
// bit, then the eight gathered into one byte.
inline unsigned NonZeroByteBits(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kTop = 0x8080808080808080ull;
  const uint64_t tops = (((x & kLow7) + kLow7) | x) & kTop;
  return unsigned((tops >> 7) * 0x0102040810204080ull >> 56);
}

}  // namespace

void RunDeflate::Add(const uint8_t* p, size_t n) {
  // Pieces of 64 bytes, each with one word of bits: bit i set where byte i repeats the one before.
  constexpr size_t kPiece = 64;
  for (size_t from = 0; from < n; from += kPiece) {
    const uint8_t* const q = p + from;
    const size_t len = std::min(kPiece, n - from);
    State& s = state_;
    AdlerSums(q, len, s.a, s.b);
    s.sinceReduce += len;
    if (s.sinceReduce >= kAdlerDefer) {
      s.a %= kAdlerBase;
      s.b %= kAdlerBase;
      s.sinceReduce = 0;
    }
    // At the stream's start and where the block may fill, byte by byte (the blocks then end
    // where they always did).
    if (s.prev < 0 || s.count + len + 4 > kTokens) {
      Gather(*this).Bytes(q, len);
      continue;
    }
    uint64_t same = 0;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
      uint64_t w;
      std::memcpy(&w, q + i, 8);
      const uint64_t before = i ? uint64_t(q[i - 1]) : uint64_t(s.prev);
      same |= uint64_t(~NonZeroByteBits(w ^ (w << 8 | before)) & 0xFF) << i;
    }
    for (; i < len; ++i) same |= uint64_t(q[i] == (i ? q[i - 1] : s.prev)) << i;
    const uint64_t inside = len == 64 ? ~uint64_t(0) : (uint64_t(1) << len) - 1;
    const uint64_t changes = ~same & inside;
    uint16_t* const tokens = tokens_.get();
    size_t count = s.count;
    // A stretch of prev closes after its literal: r more bytes.
    auto close = [&](unsigned r) {
      for (; r >= kMaxRun; r -= kMaxRun) tokens[count++] = uint16_t(256 + kMaxRun);
      if (r >= 3) tokens[count++] = uint16_t(256 + r);
      else
        for (; r > 0; --r) tokens[count++] = uint16_t(s.prev);
    };
    if (!changes) {
      // prev's stretch goes on through the piece.
      s.run += unsigned(len);
      Gather(*this).EndRun(true);
      continue;
    }
    // The first change closes prev's stretch; the last starts the stretch that stays open.
    const unsigned first = unsigned(std::countr_zero(changes));
    const unsigned last = unsigned(63 - std::countl_zero(changes));
    close(s.run + first);
    // Between them every byte is a literal but those after the first of a stretch of four or
    // more: bit i of starts set where bytes i - 1 .. i + 2 are alike and byte i - 1 is a change.
    uint64_t starts = same & same >> 1 & same >> 2 & ~(same << 1);
    starts &= ~((uint64_t(2) << first) - 1) & ((uint64_t(1) << last) - 1);
    // The literals from..to, eight a step from a copy of the piece (the block has room for the
    // steps' overshoot).
    uint8_t copy[kPiece + 8];
    std::memcpy(copy, q, len);
    std::memset(copy + len, 0, 8);
    auto literals = [&](unsigned from, unsigned to) {
      uint16_t* const out = tokens + count - from;
      for (unsigned k = from; k < to; k += 8)
        for (unsigned j = 0; j < 8; ++j) out[k + j] = copy[k + j];
      count += to - from;
    };
    unsigned at = first;
    while (starts) {
      const unsigned t = unsigned(std::countr_zero(starts));
      literals(at, t);
      const unsigned end = t + unsigned(std::countr_zero(~same >> t));
      tokens[count++] = uint16_t(256 + end - t);
      at = end;
      starts &= starts - 1;
    }
    literals(at, last + 1);
    s.count = count;
    s.prev = q[last];
    s.run = unsigned(len) - last - 1;
  }
}

void RunDeflate::Block(size_t count) {
  // The tokens counted in four tables in turn, so that a value that comes again does not wait for
  // its count before; then the literal/length symbols' frequencies.
  const uint16_t* tokens = tokens_.get();
  uint16_t counted[4][kTokenValues] = {};
  size_t t = 0;
  for (; t + 4 <= count; t += 4) {
    ++counted[0][tokens[t]];
    ++counted[1][tokens[t + 1]];
    ++counted[2][tokens[t + 2]];
    ++counted[3][tokens[t + 3]];
  }
  for (; t < count; ++t) ++counted[0][tokens[t]];
  auto tally = [&](int v) { return uint32_t(counted[0][v]) + counted[1][v] + counted[2][v] + counted[3][v]; };
  uint32_t freq[kLitLen] = {};
  for (int v = 0; v < 256; ++v) freq[v] = tally(v);
  freq[256] = 1;   // the block's end
  for (unsigned r = 3; r <= kMaxRun; ++r) freq[kLengthCodes[r].symbol] += tally(int(256 + r));
  uint8_t len[kLitLen + 2];
  uint16_t code[kLitLen] = {};
  CodeLengths(freq, kLitLen, 15, len);
  CanonicalCodes(len, kLitLen, code);
  int hlit = kLitLen;
  while (hlit > 257 && len[hlit - 1] == 0) --hlit;
  // Two distance codes of one bit, distance 1 the first: a run copies the byte before.
  len[hlit] = len[hlit + 1] = 1;
  const int total = hlit + 2;

  // The code lengths by runs (symbols 16, 17 and 18), then their own code.
  struct Cl {
    uint8_t symbol, extra;
  };
  Cl cls[kLitLen + 2];
  int ncl = 0;
  for (int i = 0; i < total;) {
    const uint8_t v = len[i];
    int r = 1;
    while (i + r < total && len[i + r] == v) ++r;
    i += r;
    if (v == 0) {
      for (; r >= 11; r -= std::min(r, 138)) cls[ncl++] = {18, uint8_t(std::min(r, 138) - 11)};
      if (r >= 3) cls[ncl++] = {17, uint8_t(r - 3)}, r = 0;
      for (; r > 0; --r) cls[ncl++] = {0, 0};
      continue;
    }
    cls[ncl++] = {v, 0};
    for (--r; r >= 3; r -= std::min(r, 6)) cls[ncl++] = {16, uint8_t(std::min(r, 6) - 3)};
    for (; r > 0; --r) cls[ncl++] = {v, 0};
  }
  uint32_t clFreq[kCodeLen] = {};
  for (int i = 0; i < ncl; ++i) ++clFreq[cls[i].symbol];
  uint8_t clLen[kCodeLen];
  uint16_t clCode[kCodeLen] = {};
  CodeLengths(clFreq, kCodeLen, 7, clLen);
  CanonicalCodes(clLen, kCodeLen, clCode);
  static constexpr uint8_t kOrder[kCodeLen] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int hclen = kCodeLen;
  while (hclen > 4 && clLen[kOrder[hclen - 1]] == 0) --hclen;

  // At most 21 bits a token, the codes' description, and the writer's 8 bytes beyond.
  Room(count * 3 + 600);
  BitWriter w{out_.get() + size_, bits_, nbits_};
  w.Put(0, 1);   // not the last block
  w.Put(2, 2);   // dynamic codes
  w.Put(uint32_t(hlit - 257), 5);
  w.Put(2 - 1, 5);
  w.Put(uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) w.Put(clLen[kOrder[i]], 3);
  static constexpr uint8_t kClExtra[3] = {2, 3, 7};
  for (int i = 0; i < ncl; ++i) {
    const Cl& c = cls[i];
    w.Put(clCode[c.symbol], clLen[c.symbol]);
    if (c.symbol >= 16) w.Put(c.extra, kClExtra[c.symbol - 16]);
  }

  // Each token's bits (a literal's code; a run's length code and extra bits, then distance
  // code 0: one 0 bit), with their count in the top byte.
  uint32_t tokenCode[kTokenValues] = {};
  for (int v = 0; v < 256; ++v) tokenCode[v] = code[v] | uint32_t(len[v]) << 24;
  for (unsigned r = 3; r <= kMaxRun; ++r) {
    const LengthCode& lc = kLengthCodes[r];
    if (len[lc.symbol] == 0) continue;
    tokenCode[256 + r] = (code[lc.symbol] | uint32_t(lc.extra) << len[lc.symbol]) |
                         uint32_t(len[lc.symbol] + lc.extraBits + 1) << 24;
  }
  // Two tokens a step: at most 42 bits.
  constexpr uint32_t kBits = (uint32_t(1) << 24) - 1;
  for (t = 0; t + 2 <= count; t += 2) {
    const uint32_t c0 = tokenCode[tokens[t]], c1 = tokenCode[tokens[t + 1]];
    const int n0 = int(c0 >> 24);
    w.Put((c0 & kBits) | uint64_t(c1 & kBits) << n0, n0 + int(c1 >> 24));
  }
  if (t < count) w.Put(tokenCode[tokens[t]] & kBits, int(tokenCode[tokens[t]] >> 24));
  w.Put(code[256], len[256]);
  // The last whole bytes but those of a four-byte step go back into the bits held: the data
  // comes out in the same steps as when the bits went out four bytes at a time, and a tall
  // picture's chunks are cut where they were.
  written_ += size_t(w.at - (out_.get() + size_));
  const int back = int(written_ % 4);
  for (int k = 0; k < back; ++k) w.acc = w.acc << 8 | *--w.at;
  w.n += 8 * back;
  written_ -= size_t(back);
  size_ = size_t(w.at - out_.get());
  bits_ = w.acc;
  nbits_ = w.n;
}

uint32_t RunDeflate::Adler() const {
  return uint32_t(state_.b % kAdlerBase) << 16 | uint32_t(state_.a % kAdlerBase);
}

void RunDeflate::Finish(bool last) {
  if (finished_) return;
  finished_ = true;
  Gather(*this).EndRun(false);
  State& s = state_;
  if (s.count > 0) Block(s.count);
  s.count = 0;
  // The last block: empty, with the fixed codes (end of block: seven 0 bits); then the bits to
  // whole bytes and the check value, its highest byte first. A piece to be followed: an empty
  // stored block, whose length fields start on a byte.
  Room(24);
  BitWriter w{out_.get() + size_, bits_, nbits_};
  if (raw_ && !last) {
    w.Put(0, 3);
    w.ToByte();
    static constexpr uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};   // length 0, and its complement
    for (const uint8_t b : kEmptyStored) *w.at++ = b;
  } else {
    w.Put(1, 1);
    w.Put(1, 2);
    w.Put(0, 7);
    w.ToByte();
    const uint32_t adler = Adler();
    if (!raw_)
      for (int k = 24; k >= 0; k -= 8) *w.at++ = uint8_t(adler >> k);
  }
  size_ = size_t(w.at - out_.get());
  bits_ = 0;
  nbits_ = 0;
}
