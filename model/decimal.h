// The correctly rounded decimal conversion of the object readers: a run of characters as a signed
// 32-bit integer (decimal, or $ and hexadecimal digits) or as the nearest double however many
// digits it has. Owns the table of powers of five that long reals are rounded by; leans on the
// C++ library's from_chars for what the table cannot settle. The parsers are inline, as they are
// the readers' inner loop; only the rounding of long reals is called.
#pragma once
#include <cstddef>
#include <cstdint>
#include "state/types.h"

// Every power of ten up to 1e22 is a double without rounding.
inline constexpr double ExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A run of a number ends at the first byte of code 32 or below, or at end.
inline bool InRun(const uint8_t* q, const uint8_t* end) { return q < end && *q > 32; }

// The parsers read from p (before end) up to the end of its run and set stop to where they
// stopped; true when the bytes read form a number and stop ends the run.

// An optional + or -, then decimal digits or $ and hexadecimal digits; false (v untouched) when
// the value has no 32 bits.
inline bool ParseLong(const uint8_t* p, const uint8_t* end, Longint& v, const uint8_t*& stop) {
  const uint8_t* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  stop = q;
  if (!InRun(q, end)) return false;
  uint64_t acc = 0;
  if (*q == '$') {
    stop = ++q;
    if (!InRun(q, end)) return false;
    for (; InRun(q, end); ++q) {
      uint8_t c = *q;
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else break;
      acc = acc * 16 + d;
      if (acc > 0xFFFFFFFFu) acc = 0x100000000u;   // too large; keep reading the run
    }
    stop = q;
    if (InRun(q, end) || acc > 0xFFFFFFFFu) return false;
    // A hexadecimal number is the 32-bit pattern as written, so $FFFFFFFF reads as -1.
    uint32_t u = uint32_t(acc);
    if (neg) u = 0u - u;
    v = Longint(u);
    return true;
  }
  const uint8_t* from = q;
  unsigned d;
  while (q < end && (d = unsigned(*q) - '0') <= 9) {
    acc = acc * 10 + d;
    ++q;
  }
  stop = q;
  if (q == from || InRun(q, end)) return false;
  if (q - from > 18) {   // acc may have wrapped: count again without leading zeros
    while (from < q && *from == '0') ++from;
    if (q - from > 10) return false;
    acc = 0;
    for (; from < q; ++from) acc = acc * 10 + unsigned(*from - '0');
  }
  if (acc > (neg ? 2147483648u : 2147483647u)) return false;
  v = neg ? Longint(-int64_t(acc)) : Longint(acc);
  return true;
}

// What ParseReal leaves to the table and to from_chars: the run [p, to), whose digits lie in
// [digitsFrom, digitsTo) (digits of them, the first 19 at most as mant), written exponent expo and
// sign neg. Sets v to the nearest double (an overflow gives an infinity, an underflow 0).
bool RoundDecimal(const uint8_t* p, const uint8_t* to, const uint8_t* digitsFrom, const uint8_t* digitsTo,
                  uint64_t mant, size_t digits, size_t nFrac, int64_t expo, bool neg, double& v);

// An optional sign, digits with an optional point (one side may lack digits), an optional E or e
// with a signed integer exponent; v is the nearest double. The syntax is checked by hand, as
// from_chars would also take "inf" and "nan" and lacks "+". Short numbers take the exact path: at
// most 15 digits and a power of ten up to 1e22 are both exact doubles, so one multiplication or
// division rounds correctly.
inline bool ParseReal(const uint8_t* p, const uint8_t* end, double& v, const uint8_t*& stop) {
  const uint8_t* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  const uint8_t* digitsFrom = q;
  uint64_t mant = 0;
  unsigned d;
  const uint8_t* intStart = q;
  while (q < end && (d = unsigned(*q) - '0') <= 9) {
    mant = mant * 10 + d;
    ++q;
  }
  size_t nInt = size_t(q - intStart), nFrac = 0;
  if (q < end && *q == '.') {
    const uint8_t* fracStart = ++q;
    while (q < end && (d = unsigned(*q) - '0') <= 9) {
      mant = mant * 10 + d;
      ++q;
    }
    nFrac = size_t(q - fracStart);
  }
  stop = q;
  if (nInt + nFrac == 0) return false;
  const uint8_t* digitsTo = q;
  int64_t expo = 0;
  if (InRun(q, end)) {
    if (*q != 'e' && *q != 'E') return false;
    ++q;
    bool negExp = false;
    if (InRun(q, end) && (*q == '+' || *q == '-')) negExp = *q++ == '-';
    const uint8_t* expStart = q;
    while (q < end && (d = unsigned(*q) - '0') <= 9) {
      if (expo < 100000) expo = expo * 10 + d;
      ++q;
    }
    stop = q;
    if (q == expStart || InRun(q, end)) return false;
    if (negExp) expo = -expo;
  }
  if (nInt + nFrac <= 19) {
    const int64_t e = expo - int64_t(nFrac);
    if (mant == 0) {
      v = neg ? -0.0 : 0.0;
      return true;
    }
    if (nInt + nFrac <= 15 && e >= -22 && e <= 22) {
      double m = double(mant);
      v = e < 0 ? m / ExactPowersOfTen[-e] : m * ExactPowersOfTen[e];
      if (neg) v = -v;
      return true;
    }
  }
  return RoundDecimal(p, q, digitsFrom, digitsTo, mant, nInt + nFrac, nFrac, expo, neg, v);
}

// True when the n characters at s hold exactly count reals (as ParseReal reads them) separated by
// characters of code 32 or below, with nothing else around them; stores them in v.
bool ParseReals(const char* s, size_t n, double* v, int count);

// The decimal exponents the table of powers of five covers (reals beyond it are rounded by
// from_chars), and one entry of it: 5^q lies in ((hi:lo - 1) 2^e, hi:lo 2^e], hi's top bit set.
constexpr int FivePowerMin = -330, FivePowerMax = 310;
void FivePower(int q, uint64_t& hi, uint64_t& lo, int& e);
