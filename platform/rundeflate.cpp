// The run deflater: tokens gathered into blocks of up to kTokens, each block written with
// Huffman codes of its own (RFC 1951 3.2.7), the stream closed by an empty fixed-code block.
#include "platform/rundeflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t kTokens = size_t(1) << 15;
constexpr unsigned kMaxRun = 258;
constexpr uint32_t kAdlerBase = 65521;
// Bytes before the sums are reduced: in 64 bits they stay far from overflowing that long.
constexpr size_t kAdlerDefer = size_t(1) << 20;
constexpr int kLitLen = 286, kCodeLen = 19;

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

// Code lengths of at most limit bits for n symbols of the given frequencies (0: unused), by
// Huffman's construction; a tree too deep is made anew from halved frequencies. At least two
// symbols get a code, as decoders want a code of at least one bit.
void CodeLengths(const uint32_t* freq, int n, int limit, uint8_t* len) {
  std::vector<uint32_t> f(freq, freq + n);
  int used = 0;
  for (int i = 0; i < n; ++i) used += f[i] > 0;
  for (int i = 0; used < 2 && i < n; ++i)
    if (f[i] == 0) f[i] = 1, ++used;
  struct Node {
    uint64_t weight;
    int parent;
  };
  std::vector<int> leaves;
  std::vector<Node> nodes;
  for (;;) {
    leaves.clear();
    for (int i = 0; i < n; ++i)
      if (f[i] > 0) leaves.push_back(i);
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return f[a] < f[b]; });
    const int m = int(leaves.size());
    // Leaves are nodes 0..m-1 in weight order, the joined ones follow in the order made.
    nodes.assign(size_t(m), Node{0, -1});
    for (int i = 0; i < m; ++i) nodes[size_t(i)].weight = f[size_t(leaves[size_t(i)])];
    int nextLeaf = 0, nextJoined = m;
    auto smallest = [&]() {
      const int joined = int(nodes.size());
      if (nextLeaf < m && (nextJoined >= joined || nodes[size_t(nextLeaf)].weight <= nodes[size_t(nextJoined)].weight))
        return nextLeaf++;
      return nextJoined++;
    };
    for (int k = 1; k < m; ++k) {
      const int a = smallest(), b = smallest();
      nodes.push_back(Node{nodes[size_t(a)].weight + nodes[size_t(b)].weight, -1});
      nodes[size_t(a)].parent = nodes[size_t(b)].parent = int(nodes.size()) - 1;
    }
    std::vector<int> depth(nodes.size(), 0);
    int deepest = 0;
    for (int i = int(nodes.size()) - 2; i >= 0; --i) {
      depth[size_t(i)] = depth[size_t(nodes[size_t(i)].parent)] + 1;
      deepest = std::max(deepest, depth[size_t(i)]);
    }
    if (deepest <= limit) {
      std::fill(len, len + n, 0);
      for (int i = 0; i < m; ++i) len[leaves[size_t(i)]] = uint8_t(depth[size_t(i)]);
      return;
    }
    for (uint32_t& w : f)
      if (w > 0) w = (w + 1) / 2;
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
// locals, as stores through the byte pointer could alias them.
struct BitWriter {
  uint8_t* at;
  uint64_t acc;
  int n;
  void Put(uint32_t v, int bits) {
    acc |= uint64_t(v) << n;
    n += bits;
    if (n >= 32) {
      const uint32_t low = uint32_t(acc);
      const uint8_t b[4] = {uint8_t(low), uint8_t(low >> 8), uint8_t(low >> 16), uint8_t(low >> 24)};
      std::memcpy(at, b, 4);
      at += 4;
      acc >>= 32;
      n -= 32;
    }
  }
};

}  // namespace

RunDeflate::RunDeflate(bool raw) : tokens_(new uint16_t[kTokens]), freq_(new uint32_t[kLitLen]), raw_(raw) {
  std::fill(freq_.get(), freq_.get() + kLitLen, 0);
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

// The gathering in locals, kept from one piece of data to the next in state_: stores through the
// token and count arrays could otherwise stand for any member and have them read again at every
// byte.
struct RunDeflate::Gather {
  RunDeflate& d;
  uint16_t* const tokens;
  uint32_t* const freq;
  State s;

  explicit Gather(RunDeflate& owner) : d(owner), tokens(owner.tokens_.get()), freq(owner.freq_.get()), s(owner.state_) {}
  ~Gather() { d.state_ = s; }

  // Room for the next token: a full block is written out first.
  void Room() {
    if (s.count == kTokens) {
      d.Block(s.count);
      s.count = 0;
    }
  }
  void Literal(uint8_t v) {
    Room();
    tokens[s.count++] = v;
    ++freq[v];
    s.a += v;
    s.b += s.a;
    ++s.sinceReduce;
  }
  // A run of len copies of the byte before: its sums at once, as len literals of it would make them.
  void Run(unsigned len) {
    Room();
    tokens[s.count++] = uint16_t(256 + len);
    ++freq[kLengthCodes[len].symbol];
    const uint64_t v = uint64_t(s.prev);
    s.b += len * s.a + v * len * (len + 1) / 2;
    s.a += v * len;
    s.sinceReduce += len;
  }
  void EndRun() {
    if (s.run >= 3) Run(s.run);
    else if (s.run > 0) {
      Literal(uint8_t(s.prev));
      if (s.run == 2) Literal(uint8_t(s.prev));
    }
    s.run = 0;
  }
  void Reduce() {
    if (s.sinceReduce < kAdlerDefer) return;
    s.a %= kAdlerBase;
    s.b %= kAdlerBase;
    s.sinceReduce = 0;
  }
};

void RunDeflate::Add(const uint8_t* p, size_t n) {
  Gather g(*this);
  const uint8_t* const end = p + n;
  while (p < end) {
    g.Reduce();
    if (*p != g.s.prev) {
      g.EndRun();
      g.s.prev = *p;
      g.Literal(*p++);
      continue;
    }
    // The run's end, eight bytes at a time.
    const uint8_t* q = p + 1;
    const uint64_t same = 0x0101010101010101ull * uint64_t(g.s.prev);
    for (; end - q >= 8; q += 8) {
      uint64_t w;
      std::memcpy(&w, q, 8);
      if (const uint64_t x = w ^ same) {
        q += __builtin_ctzll(x) / 8;   // the first byte that differs (little-endian)
        goto found;
      }
    }
    while (q < end && *q == g.s.prev) ++q;
  found:
    g.s.run += unsigned(q - p);
    p = q;
    for (; g.s.run >= kMaxRun; g.s.run -= kMaxRun) g.Run(kMaxRun);
  }
}

void RunDeflate::Block(size_t count) {
  uint32_t* freq = freq_.get();
  freq[256] = 1;   // the block's end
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
  std::vector<Cl> cls;
  for (int i = 0; i < total;) {
    const uint8_t v = len[i];
    int r = 1;
    while (i + r < total && len[i + r] == v) ++r;
    i += r;
    if (v == 0) {
      for (; r >= 11; r -= std::min(r, 138)) cls.push_back({18, uint8_t(std::min(r, 138) - 11)});
      if (r >= 3) cls.push_back({17, uint8_t(r - 3)}), r = 0;
      for (; r > 0; --r) cls.push_back({0, 0});
      continue;
    }
    cls.push_back({v, 0});
    for (--r; r >= 3; r -= std::min(r, 6)) cls.push_back({16, uint8_t(std::min(r, 6) - 3)});
    for (; r > 0; --r) cls.push_back({v, 0});
  }
  uint32_t clFreq[kCodeLen] = {};
  for (const Cl& c : cls) ++clFreq[c.symbol];
  uint8_t clLen[kCodeLen];
  uint16_t clCode[kCodeLen] = {};
  CodeLengths(clFreq, kCodeLen, 7, clLen);
  CanonicalCodes(clLen, kCodeLen, clCode);
  static constexpr uint8_t kOrder[kCodeLen] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int hclen = kCodeLen;
  while (hclen > 4 && clLen[kOrder[hclen - 1]] == 0) --hclen;

  // At most 21 bits a token, and the codes' description.
  Room(count * 3 + 512);
  BitWriter w{out_.get() + size_, bits_, nbits_};
  w.Put(0, 1);   // not the last block
  w.Put(2, 2);   // dynamic codes
  w.Put(uint32_t(hlit - 257), 5);
  w.Put(2 - 1, 5);
  w.Put(uint32_t(hclen - 4), 4);
  for (int i = 0; i < hclen; ++i) w.Put(clLen[kOrder[i]], 3);
  static constexpr uint8_t kClExtra[3] = {2, 3, 7};
  for (const Cl& c : cls) {
    w.Put(clCode[c.symbol], clLen[c.symbol]);
    if (c.symbol >= 16) w.Put(c.extra, kClExtra[c.symbol - 16]);
  }

  // Each token's bits: a literal's code; a run's length code and extra bits, then distance
  // code 0 (one 0 bit).
  uint32_t tokenBits[256 + kMaxRun + 1] = {};
  uint8_t tokenCount[256 + kMaxRun + 1] = {};
  for (int v = 0; v < 256; ++v) {
    tokenBits[v] = code[v];
    tokenCount[v] = len[v];
  }
  for (unsigned r = 3; r <= kMaxRun; ++r) {
    const LengthCode& lc = kLengthCodes[r];
    if (len[lc.symbol] == 0) continue;
    tokenBits[256 + r] = code[lc.symbol] | uint32_t(lc.extra) << len[lc.symbol];
    tokenCount[256 + r] = uint8_t(len[lc.symbol] + lc.extraBits + 1);
  }
  const uint16_t* tokens = tokens_.get();
  for (size_t t = 0; t < count; ++t) w.Put(tokenBits[tokens[t]], tokenCount[tokens[t]]);
  w.Put(code[256], len[256]);
  size_ = size_t(w.at - out_.get());
  bits_ = w.acc;
  nbits_ = w.n;
  std::fill(freq, freq + kLitLen, 0);
}

uint32_t RunDeflate::Adler() const {
  return uint32_t(state_.b % kAdlerBase) << 16 | uint32_t(state_.a % kAdlerBase);
}

void RunDeflate::Finish(bool last) {
  if (finished_) return;
  finished_ = true;
  {
    Gather g(*this);
    g.EndRun();
  }
  State& s = state_;
  if (s.count > 0) Block(s.count);
  s.count = 0;
  // The last block: empty, with the fixed codes (end of block: seven 0 bits); then the bits to
  // whole bytes and the check value, its highest byte first. A piece to be followed: an empty
  // stored block, whose length fields start on a byte.
  Room(16);
  BitWriter w{out_.get() + size_, bits_, nbits_};
  if (raw_ && !last) {
    w.Put(0, 3);
    for (; w.n > 0; w.n -= 8, w.acc >>= 8) *w.at++ = uint8_t(w.acc);
    static constexpr uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};   // length 0, and its complement
    for (const uint8_t b : kEmptyStored) *w.at++ = b;
  } else {
    w.Put(1, 1);
    w.Put(1, 2);
    w.Put(0, 7);
    for (; w.n > 0; w.n -= 8, w.acc >>= 8) *w.at++ = uint8_t(w.acc);
    const uint32_t adler = Adler();
    if (!raw_)
      for (int k = 24; k >= 0; k -= 8) *w.at++ = uint8_t(adler >> k);
  }
  size_ = size_t(w.at - out_.get());
  bits_ = 0;
  nbits_ = 0;
}
