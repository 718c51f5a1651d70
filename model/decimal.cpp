// The rounding of long reals (16 to 19 digits from the table of powers of five, the rest by
// from_chars) and the table itself, built at compile time. Owns the table.
#include "model/decimal.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// A power of five as the conversion needs it: 5^q lies in ((T - 1) 2^e, T 2^e] with T = hi:lo of
// 128 bits, its top bit set; T is rounded up, so it is exact where 5^q has at most 128 bits.
struct FivePowerTable {
  uint64_t hi[FivePowerMax - FivePowerMin + 1];
  uint64_t lo[FivePowerMax - FivePowerMin + 1];
  int16_t e[FivePowerMax - FivePowerMin + 1];
};

// Built from exact big integers of 32-bit limbs: 5^q by repeated multiplication, and for q < 0
// floor(2^1023 / 5^-q) by repeated exact division (the floor of a floor divided by 5 is the floor
// of the quotient).
constexpr int BigLimbs = 33;
struct BigInt {
  uint32_t w[BigLimbs]{};
};

constexpr int Bits(const BigInt& g) {
  for (int i = BigLimbs - 1; i >= 0; --i)
    if (g.w[i]) return i * 32 + 32 - __builtin_clz(g.w[i]);
  return 0;
}

constexpr bool Bit(const BigInt& g, int i) { return i >= 0 && (g.w[i / 32] >> (i % 32)) & 1u; }

// The 128 bits of g from its top bit down, rounded up when bits below are lost or rest is set
// (rest: the true value lies above g). Returns the shift s: the value is about T 2^s.
constexpr int Top128(const BigInt& g, bool rest, uint64_t& hi, uint64_t& lo) {
  const int n = Bits(g), s = n - 128;
  hi = lo = 0;
  for (int i = 0; i < 128; ++i) {
    const bool b = Bit(g, s + i);
    if (i < 64) lo |= uint64_t(b) << i;
    else hi |= uint64_t(b) << (i - 64);
  }
  bool below = rest;
  for (int i = 0; i < s && !below; ++i) below = Bit(g, i);
  if (below) {
    if (++lo == 0 && ++hi == 0) {   // all ones rounded up: 2^128 is 2^127 one place higher
      hi = uint64_t(1) << 63;
      return s + 1;
    }
  }
  return s;
}

constexpr FivePowerTable MakeFivePowers() {
  FivePowerTable t{};
  BigInt g;
  g.w[0] = 1;
  for (int q = 0; q <= FivePowerMax; ++q) {
    uint64_t hi = 0, lo = 0;
    const int s = Top128(g, false, hi, lo);
    t.hi[q - FivePowerMin] = hi;
    t.lo[q - FivePowerMin] = lo;
    t.e[q - FivePowerMin] = int16_t(s);
    uint64_t carry = 0;
    for (int i = 0; i < BigLimbs; ++i) {
      const uint64_t x = uint64_t(g.w[i]) * 5 + carry;
      g.w[i] = uint32_t(x);
      carry = x >> 32;
    }
  }
  g = BigInt{};
  g.w[1023 / 32] = 1u << (1023 % 32);
  for (int k = 1; k <= -FivePowerMin; ++k) {
    uint64_t r = 0;
    for (int i = BigLimbs - 1; i >= 0; --i) {
      const uint64_t x = (r << 32) | g.w[i];
      g.w[i] = uint32_t(x / 5);
      r = x % 5;
    }
    // 2^1023 / 5^k is no whole number, so the value lies above the floor.
    uint64_t hi = 0, lo = 0;
    const int s = Top128(g, true, hi, lo);
    t.hi[-k - FivePowerMin] = hi;
    t.lo[-k - FivePowerMin] = lo;
    t.e[-k - FivePowerMin] = int16_t(s - 1023);
  }
  return t;
}

constexpr FivePowerTable FivePowers = MakeFivePowers();

// w 10^q as the nearest double, for w > 0 and q within the table. w 10^q = w 5^q 2^q: the product
// P of w (shifted to its top bit) with T is at most w below the true product, less than one unit of
// its low word. So the top 54 bits and whether anything below them is set are known, except when
// the round bit is set and nothing below it reaches the middle word: there the true product may
// lie just below, or (with an exact T) on the midpoint. Only that case, and results that are no
// normal doubles, are refused; the caller then asks from_chars.
inline bool RoundBinary(uint64_t w, int q, double& v) {
  const int lz = __builtin_clzll(w);
  const uint64_t wn = w << lz;
  const unsigned i = unsigned(q - FivePowerMin);
  const unsigned __int128 a = (unsigned __int128)wn * FivePowers.hi[i];
  const unsigned __int128 b = (unsigned __int128)wn * FivePowers.lo[i];
  const unsigned __int128 mid = (unsigned __int128)uint64_t(a) + (b >> 64);
  const uint64_t p0 = uint64_t(b), p1 = uint64_t(mid);
  const uint64_t p2 = uint64_t(a >> 64) + uint64_t(mid >> 64);
  const int top = int(p2 >> 63);
  const int shift = 9 + top;
  const uint64_t h = p2 >> shift;
  const uint64_t below = p2 & ((uint64_t(1) << shift) - 1);
  uint64_t m = h >> 1;
  uint64_t up = h & 1;
  if (up && below == 0 && p1 == 0) {
    if (q < 0 || q > 55) return false;   // T rounded up: the midpoint is not told from just below it
    if (p0 == 0) up = m & 1;              // exactly halfway: to even
  }
  m += up;
  int64_t expo = 1213 + top + FivePowers.e[i] + q - lz;
  if (m >> 53) {
    m >>= 1;
    ++expo;
  }
  if (expo <= 0 || expo >= 2047) return false;
  const uint64_t bits = (uint64_t(expo) << 52) | (m & ((uint64_t(1) << 52) - 1));
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

// Decimal exponent of the first significant digit of a real's digits (plus 1), for telling an
// overflow from an underflow.
int64_t Lead(const uint8_t* q, const uint8_t* end) {
  int64_t lead = 0;
  bool point = false, sig = false;
  for (; q < end; ++q) {
    if (*q == '.') {
      point = true;
      continue;
    }
    if (*q < '0' || *q > '9') break;
    if (*q != '0') sig = true;
    if (!point && sig) ++lead;
    if (point && !sig) --lead;
  }
  return lead;
}

}  // namespace

void FivePower(int q, uint64_t& hi, uint64_t& lo, int& e) {
  hi = FivePowers.hi[q - FivePowerMin];
  lo = FivePowers.lo[q - FivePowerMin];
  e = FivePowers.e[q - FivePowerMin];
}

// Up to 19 digits the digits are one whole number w, and w 10^q is rounded from the table. What
// that does not settle goes to from_chars, which rounds correctly too.
bool RoundDecimal(const uint8_t* p, const uint8_t* to, const uint8_t* digitsFrom, const uint8_t* digitsTo,
                  uint64_t mant, size_t digits, size_t nFrac, int64_t expo, bool neg, double& v) {
  if (digits <= 19) {
    const int64_t e = expo - int64_t(nFrac);
    if (e >= FivePowerMin && e <= FivePowerMax && RoundBinary(mant, int(e), v)) {
      if (neg) v = -v;
      return true;
    }
  }
  const char* s = reinterpret_cast<const char*>(p);
  const char* end = reinterpret_cast<const char*>(to);
  if (*s == '+') ++s;
  double r = 0;
  auto res = std::from_chars(s, end, r, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    r = Lead(digitsFrom, digitsTo) + expo > 0 ? HUGE_VAL : 0.0;
    if (neg) r = -r;
  } else if (res.ec != std::errc() || res.ptr != end) {
    return false;
  }
  v = r;
  return true;
}

bool ParseReals(const char* s, size_t n, double* v, int count) {
  const uint8_t* q = reinterpret_cast<const uint8_t*>(s);
  const uint8_t* end = q + n;
  for (int i = 0; i < count; ++i) {
    while (q < end && *q <= 32) ++q;
    const uint8_t* stop;
    if (q == end || !ParseReal(q, end, v[i], stop) || InRun(stop, end)) return false;
    q = stop;
  }
  while (q < end && *q <= 32) ++q;
  return q == end;
}
