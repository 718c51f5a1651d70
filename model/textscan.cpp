// The shared scanner of the object readers: numbers, rests of lines and whole lines, read in place
// from the 32000-byte buffer of f; a run is copied only when it straddles a refill. A line ends at
// CR LF, LF or CR. Owns ScanZeile and ScanBreit; leans on DosTextFile (platform/dosfiles.h) for the buffer and Ctrl-Z.
#include "model/textscan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "model/objekt.h"

Longint ScanZeile = 1;
Longint ScanFuellungen = 0;

void ScanStart() {
  ScanZeile = 1;
  ScanFuellungen = 0;
}

// Every refill of the scanner goes through here, so that ScanFuellungen counts them.
static bool Fuellen() {
  ++ScanFuellungen;
  return f.Fill();
}

bool ScanOpen(const std::string& path) {
  std::string why;
  f.Close();
  if (!f.OpenRead(path, ReadBuf, size_t(BufMax), why)) return false;
  ScanStart();
  // A UTF-8 byte-order mark, as Windows editors write it, is no part of the first line.
  if (Fuellen() && f.len >= 3 && f.buf[0] == 0xEF && f.buf[1] == 0xBB && f.buf[2] == 0xBF) f.pos = 3;
  return true;
}

bool ScanSkipBlanks() {
  // An LF right after a CR is the second half of one line end, also across a refill.
  bool nachCR = false;
  for (;;) {
    const uint8_t* b = f.buf;
    size_t i = f.pos, n = f.len;
    while (i < n) {
      uint8_t c = b[i];
      if (c > 32) {
        f.pos = i;
        return true;
      }
      if (c == 13) ++ScanZeile;
      else if (c == 10 && !nachCR) ++ScanZeile;
      nachCR = c == 13;
      ++i;
    }
    f.pos = i;
    if (!Fuellen()) return false;
  }
}

// Takes the run of characters above code 32 at the read position. Returns its bytes, in place or
// copied to tmp (runMax + 1 bytes) when it crosses a refill; n is its length, which may exceed
// runMax (then only the start is kept, and the run is no number anyway).
static const uint8_t* TakeRun(uint8_t* tmp, size_t runMax, size_t& n) {
  const uint8_t* b = f.buf;
  size_t start = f.pos, i = start, len = f.len;
  while (i < len && b[i] > 32) ++i;
  f.pos = i;
  if (i < len) {
    n = i - start;
    return b + start;
  }
  n = 0;
  auto keep = [&](const uint8_t* from, size_t count) {
    for (size_t k = 0; k < count; ++k, ++n)
      if (n <= runMax) tmp[n] = from[k];
  };
  keep(b + start, i - start);
  while (Fuellen()) {
    b = f.buf;
    start = f.pos;
    i = start;
    len = f.len;
    while (i < len && b[i] > 32) ++i;
    keep(b + start, i - start);
    f.pos = i;
    if (i < len) break;
  }
  return tmp;
}

// The parsers read from p up to the first byte of code 32 or below or up to end, and set stop to
// where they stopped; true when the bytes read form a number and stop ends the run.
static inline bool RunGoesOn(const uint8_t* q, const uint8_t* end) { return q < end && *q > 32; }

// A line ends at CR LF, at LF alone or at CR alone.
static inline bool IsZeilenEnde(uint8_t c) { return c <= 13 && (c == 13 || c == 10); }
// The first line end from q, or end. Skipping lines in quiet reading lives on this, so it looks at
// 16 bytes a step where the processor allows, as fast as memchr for the one CR of DOS files.
static inline const uint8_t* FindZeilenEnde(const uint8_t* q, const uint8_t* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10);
  while (end - q >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    if (hit) return q + __builtin_ctz(unsigned(hit));
    q += 16;
  }
#endif
  while (q < end && !IsZeilenEnde(*q)) ++q;
  return q;
}

static bool ParseLong(const uint8_t* p, const uint8_t* end, Longint& v, const uint8_t*& stop) {
  const uint8_t* q = p;
  bool neg = false;
  if (*q == '+' || *q == '-') neg = *q++ == '-';
  stop = q;
  if (!RunGoesOn(q, end)) return false;
  uint64_t acc = 0;
  if (*q == '$') {
    stop = ++q;
    if (!RunGoesOn(q, end)) return false;
    for (; RunGoesOn(q, end); ++q) {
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
    if (RunGoesOn(q, end) || acc > 0xFFFFFFFFu) return false;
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
  if (q == from || RunGoesOn(q, end)) return false;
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

// Exact powers of ten: every one up to 1e22 is a double without rounding.
static constexpr double Zehner[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

namespace {

// A power of five as the conversion needs it: 5^q lies in ((T - 1) 2^e, T 2^e] with T = hi:lo of
// 128 bits, its top bit set; T is rounded up, so it is exact where 5^q has at most 128 bits.
struct FuenferTafel {
  uint64_t hi[ScanFuenfMax - ScanFuenfMin + 1];
  uint64_t lo[ScanFuenfMax - ScanFuenfMin + 1];
  int16_t e[ScanFuenfMax - ScanFuenfMin + 1];
};

// Built at compile time from exact big integers of 32-bit limbs: 5^q by repeated multiplication,
// and for q < 0 floor(2^1023 / 5^-q) by repeated exact division (the floor of a floor divided by 5
// is the floor of the quotient).
constexpr int GrossLimbs = 33;
struct Gross {
  uint32_t w[GrossLimbs]{};
};

constexpr int Bits(const Gross& g) {
  for (int i = GrossLimbs - 1; i >= 0; --i)
    if (g.w[i]) return i * 32 + 32 - __builtin_clz(g.w[i]);
  return 0;
}

constexpr bool Bit(const Gross& g, int i) { return i >= 0 && (g.w[i / 32] >> (i % 32)) & 1u; }

// The 128 bits of g from its top bit down, rounded up when bits below are lost or rest is set
// (rest: the true value lies above g). Returns the shift s: the value is about T 2^s.
constexpr int Oben128(const Gross& g, bool rest, uint64_t& hi, uint64_t& lo) {
  const int n = Bits(g), s = n - 128;
  hi = lo = 0;
  for (int i = 0; i < 128; ++i) {
    const bool b = Bit(g, s + i);
    if (i < 64) lo |= uint64_t(b) << i;
    else hi |= uint64_t(b) << (i - 64);
  }
  bool unten = rest;
  for (int i = 0; i < s && !unten; ++i) unten = Bit(g, i);
  if (unten) {
    if (++lo == 0 && ++hi == 0) {   // all ones rounded up: 2^128 is 2^127 one place higher
      hi = uint64_t(1) << 63;
      return s + 1;
    }
  }
  return s;
}

constexpr FuenferTafel MachFuenfer() {
  FuenferTafel t{};
  Gross g;
  g.w[0] = 1;
  for (int q = 0; q <= ScanFuenfMax; ++q) {
    uint64_t hi = 0, lo = 0;
    const int s = Oben128(g, false, hi, lo);
    t.hi[q - ScanFuenfMin] = hi;
    t.lo[q - ScanFuenfMin] = lo;
    t.e[q - ScanFuenfMin] = int16_t(s);
    uint64_t carry = 0;
    for (int i = 0; i < GrossLimbs; ++i) {
      const uint64_t x = uint64_t(g.w[i]) * 5 + carry;
      g.w[i] = uint32_t(x);
      carry = x >> 32;
    }
  }
  g = Gross{};
  g.w[1023 / 32] = 1u << (1023 % 32);
  for (int k = 1; k <= -ScanFuenfMin; ++k) {
    uint64_t r = 0;
    for (int i = GrossLimbs - 1; i >= 0; --i) {
      const uint64_t x = (r << 32) | g.w[i];
      g.w[i] = uint32_t(x / 5);
      r = x % 5;
    }
    // 2^1023 / 5^k is no whole number, so the value lies above the floor.
    uint64_t hi = 0, lo = 0;
    const int s = Oben128(g, true, hi, lo);
    t.hi[-k - ScanFuenfMin] = hi;
    t.lo[-k - ScanFuenfMin] = lo;
    t.e[-k - ScanFuenfMin] = int16_t(s - 1023);
  }
  return t;
}

constexpr FuenferTafel Fuenfer = MachFuenfer();

}  // namespace

void ScanFuenfer(int q, uint64_t& hi, uint64_t& lo, int& e) {
  hi = Fuenfer.hi[q - ScanFuenfMin];
  lo = Fuenfer.lo[q - ScanFuenfMin];
  e = Fuenfer.e[q - ScanFuenfMin];
}

// w 10^q as the nearest double, for w > 0 and q within the table. w 10^q = w 5^q 2^q: the product
// P of w (shifted to its top bit) with T is at most w below the true product, less than one unit of
// its low word. So the top 54 bits and whether anything below them is set are known, except when
// the round bit is set and nothing below it reaches the middle word: there the true product may
// lie just below, or (with an exact T) on the midpoint. Only that case, and results that are no
// normal doubles, are refused; the caller then asks from_chars.
static inline bool Binaer(uint64_t w, int q, double& v) {
  const int lz = __builtin_clzll(w);
  const uint64_t wn = w << lz;
  const unsigned i = unsigned(q - ScanFuenfMin);
  const unsigned __int128 a = (unsigned __int128)wn * Fuenfer.hi[i];
  const unsigned __int128 b = (unsigned __int128)wn * Fuenfer.lo[i];
  const unsigned __int128 mitte = (unsigned __int128)uint64_t(a) + (b >> 64);
  const uint64_t p0 = uint64_t(b), p1 = uint64_t(mitte);
  const uint64_t p2 = uint64_t(a >> 64) + uint64_t(mitte >> 64);
  const int oben = int(p2 >> 63);
  const int shift = 9 + oben;
  const uint64_t h = p2 >> shift;
  const uint64_t unter = p2 & ((uint64_t(1) << shift) - 1);
  uint64_t m = h >> 1;
  uint64_t auf = h & 1;
  if (auf && unter == 0 && p1 == 0) {
    if (q < 0 || q > 55) return false;   // T rounded up: the midpoint is not told from just below it
    if (p0 == 0) auf = m & 1;             // exactly halfway: to even
  }
  m += auf;
  int64_t expo = 1213 + oben + Fuenfer.e[i] + q - lz;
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
static int64_t Lead(const uint8_t* q, const uint8_t* end) {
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

// Checks the real syntax by hand (from_chars would also take "inf", "nan" and lacks "+"). Short
// numbers take the exact path: at most 15 digits and a power of ten up to 1e22 are both exact
// doubles, so one multiplication or division rounds correctly. Up to 19 digits the digits are one
// whole number w, and w 10^q is rounded from the table of powers of five. What neither settles
// goes to from_chars, which rounds correctly too.
static bool ParseReal(const uint8_t* p, const uint8_t* end, double& v, const uint8_t*& stop) {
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
  if (RunGoesOn(q, end)) {
    if (*q != 'e' && *q != 'E') return false;
    ++q;
    bool negExp = false;
    if (RunGoesOn(q, end) && (*q == '+' || *q == '-')) negExp = *q++ == '-';
    const uint8_t* expStart = q;
    while (q < end && (d = unsigned(*q) - '0') <= 9) {
      if (expo < 100000) expo = expo * 10 + d;
      ++q;
    }
    stop = q;
    if (q == expStart || RunGoesOn(q, end)) return false;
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
      v = e < 0 ? m / Zehner[-e] : m * Zehner[e];
      if (neg) v = -v;
      return true;
    }
    if (e >= ScanFuenfMin && e <= ScanFuenfMax && Binaer(mant, int(e), v)) {
      if (neg) v = -v;
      return true;
    }
  }
  const char* s = reinterpret_cast<const char*>(p);
  const char* to = reinterpret_cast<const char*>(q);
  if (*s == '+') ++s;
  double r = 0;
  auto res = std::from_chars(s, to, r, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    r = Lead(digitsFrom, digitsTo) + expo > 0 ? HUGE_VAL : 0.0;
    if (neg) r = -r;
  } else if (res.ec != std::errc() || res.ptr != to) {
    return false;
  }
  v = r;
  return true;
}

// The longest run an integer may be, and a real: a real may have any number of digits that a line
// of the buffer holds.
template <typename T>
static constexpr size_t RunMaxOf() {
  return std::is_floating_point_v<T> ? size_t(BufMax) : ScanRunMax;
}

// One number at the read position: parsed in place, or from a copy when its run reaches the end
// of the buffer and may go on after the refill. The whole run is taken either way.
template <typename T, bool (*parse)(const uint8_t*, const uint8_t*, T&, const uint8_t*&)>
static bool ScanNumber(T& v) {
  constexpr size_t runMax = RunMaxOf<T>();
  v = 0;
  if (!ScanSkipBlanks()) return true;
  const uint8_t* b = f.buf;
  const uint8_t* end = b + f.len;
  const uint8_t* p = b + f.pos;
  const uint8_t* stop;
  T r{};
  bool ok = parse(p, end, r, stop);
  while (RunGoesOn(stop, end)) ++stop;
  if (stop < end) {
    f.pos = size_t(stop - b);
    if (size_t(stop - p) > runMax || !ok) return false;
    v = r;
    return true;
  }
  static uint8_t tmp[runMax + 1];
  size_t n;
  p = TakeRun(tmp, runMax, n);
  if (n > runMax || !parse(p, p + n, r, stop)) return false;
  v = r;
  return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The line path for processors with AVX2 and BMI2 (every x86 of the last ten years): numbers are
// found from bit masks of 64 bytes at a time, so that finding the next number waits on no branch and
// on no byte of the one before, and short numbers are converted sixteen digits at once. Chosen once
// at run time; other processors read byte by byte, to the same values.
#define ZOX_BREIT 1
#ifdef __clang__
// The C library's header is written for C; clang's C++ knows no _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define BREIT __attribute__((target("avx2,bmi,bmi2")))

// What the line path needs to know of 64 bytes of a line, a bit per byte: blanks and control
// characters (code 32 or below), line ends, digits and points.
struct Fenster {
  uint64_t sep = 0, ende = 0, ziffer = 0, punkt = 0;
};

// Needs 64 readable bytes at w.
BREIT static inline Fenster Lade(const uint8_t* w) {
  Fenster m;
  for (int k = 0; k < 2; ++k) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32 * k));
    const __m256i z = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
    const auto bits = [k](__m256i x) BREIT { return uint64_t(unsigned(_mm256_movemask_epi8(x))) << (32 * k); };
    m.sep |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(c, _mm256_set1_epi8(32)), c));
    const __m256i cr = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(13)), lf = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(10));
    m.ende |= bits(_mm256_or_si256(cr, lf));
    m.ziffer |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(z, _mm256_set1_epi8(9)), z));
    m.punkt |= bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('.')));
  }
  return m;
}

// The byte orders that gather up to fifteen digits of a run, right-aligned in sixteen bytes with
// zeros in front, leaving out the point: [offset of the point, 16 for none][number of digits].
struct Mischungen {
  uint8_t b[17][16][16];
};
constexpr Mischungen MachMischungen() {
  Mischungen t{};
  for (int k = 0; k <= 16; ++k)
    for (int n = 0; n < 16; ++n)
      for (int j = 0; j < 16; ++j) {
        const int d = j - (16 - n);
        t.b[k][n][j] = d < 0 ? 0x80 : uint8_t(d < k ? d : d + 1);
      }
  return t;
}
alignas(16) constexpr Mischungen Mischung = MachMischungen();

BREIT static inline uint64_t Unter(unsigned n) { return _bzhi_u64(~uint64_t(0), n); }

// The run [s, e) of window m at w as a short number: an optional sign, then 1 to maxZiffern digits
// with at most one point (when punkt). False for anything else, which the byte-by-byte parsers
// settle. 16 bytes from w + s must be readable.
[[gnu::always_inline]] BREIT static inline bool KurzeZahl(const uint8_t* w, const Fenster& m, unsigned s, unsigned e,
                                                           bool punkt, unsigned maxZiffern, uint64_t& v,
                                                           unsigned& frac, bool& neg) {
  const uint8_t c0 = w[s];
  neg = c0 == '-';
  const unsigned ds = s + (unsigned(c0 == '-') | unsigned(c0 == '+'));
  const uint64_t lauf = Unter(e) & ~Unter(ds);
  const uint64_t dot = punkt ? m.punkt & lauf : 0;
  if ((lauf & ~m.ziffer) != dot || (dot & (dot - 1))) return false;
  const unsigned len = e - ds, hat = dot != 0, n = len - hat;
  if (n - 1 >= maxZiffern) return false;
  const unsigned k = hat ? unsigned(__builtin_ctzll(dot)) - ds : 16;
  frac = hat ? len - k - 1 : 0;
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + ds));
  __m128i x = _mm_shuffle_epi8(t, _mm_load_si128(reinterpret_cast<const __m128i*>(Mischung.b[k][n])));
  // Pairs, fours, then two eights of digits.
  x = _mm_subs_epu8(x, _mm_set1_epi8('0'));
  x = _mm_maddubs_epi16(x, _mm_setr_epi8(10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1, 10, 1));
  x = _mm_madd_epi16(x, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
  x = _mm_packs_epi32(x, x);
  x = _mm_madd_epi16(x, _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
  const uint64_t p = uint64_t(_mm_cvtsi128_si64(x));
  v = uint64_t(uint32_t(p)) * 100000000u + (p >> 32);
  return true;
}

// The short forms the line path converts itself: integers of up to nine digits, and reals of up to
// fifteen digits without an exponent, which one exact division rounds as ParseReal does.
template <typename T>
[[gnu::always_inline]] BREIT static inline bool KurzerWert(const uint8_t* w, const Fenster& m, unsigned s, unsigned e,
                                                            T& v) {
  constexpr bool real = std::is_same_v<T, double>;
  uint64_t z;
  unsigned frac;
  bool neg;
  if (!KurzeZahl(w, m, s, e, real, real ? 15 : 9, z, frac, neg)) return false;
  if constexpr (real) {
    // The sign as a bit, since it follows no pattern a branch could learn, and set before the
    // division (which rounds both signs alike), so that nothing waits on the quotient.
    const __m128d d = _mm_xor_pd(_mm_cvtsi64_sd(_mm_setzero_pd(), int64_t(z)),
                                 _mm_castsi128_pd(_mm_cvtsi64_si128(int64_t(uint64_t(neg) << 63))));
    _mm_store_sd(&v, _mm_div_sd(d, _mm_load_sd(&Zehner[frac])));
  } else {
    v = neg ? Longint(-int64_t(z)) : Longint(z);
  }
  return true;
}

// The window of the line before, which short lines share: valid while f holds the same bytes.
static struct {
  const uint8_t* w = nullptr;
  const uint8_t* buf = nullptr;
  uint64_t fills = 0;
  Fenster m;
} Letztes;

// The window of the line before when it holds q: then w, m and pos are set from it.
BREIT static inline bool AusLetztem(const uint8_t* q, const uint8_t*& w, Fenster& m, unsigned& pos) {
  if (!Letztes.w || f.buf != Letztes.buf || f.fills != Letztes.fills || q < Letztes.w || q >= Letztes.w + 64)
    return false;
  w = Letztes.w;
  m = Letztes.m;
  pos = unsigned(q - w);
  return true;
}

BREIT static inline void Merke(const uint8_t* w, const Fenster& m) {
  Letztes.w = w;
  Letztes.buf = f.buf;
  Letztes.fills = f.fills;
  Letztes.m = m;
}

// Numbers i.. of a line from the window (w, m, pos), which it moves on and loads as needed
// (geladen then set): 1 when count are read (pos after the last), 0 when the line ends before,
// -1 where the rest is left to the byte-by-byte loop from halt (near the end of the buffer, or at
// a number of another form or, unless lo is null, outside [lo[i], hi[i]]).
template <typename T>
[[gnu::always_inline]] BREIT static inline int Zahlen(const uint8_t*& w, Fenster& m, unsigned& pos,
                                                       const uint8_t* end, T* v, int count, const T* lo,
                                                       const T* hi, int& i, bool& geladen, const uint8_t*& halt) {
  while (i < count) {
    if (pos >= 64) {
      if (end - w < 80) {
        halt = w;
        return -1;
      }
      m = Lade(w);
      geladen = true;
      pos = 0;
    }
    const uint64_t frei = ~m.sep & ~Unter(pos);
    if (!frei) {
      if (m.ende & ~Unter(pos)) return 0;
      w += 64;
      pos = 64;
      continue;
    }
    const unsigned s = unsigned(__builtin_ctzll(frei));
    if (m.ende & Unter(s) & ~Unter(pos)) return 0;
    const uint64_t nach = m.sep & ~Unter(s);
    if (!nach && s > 0) {   // the run goes on past the window: a window from its start
      w += s;
      pos = 64;
      continue;
    }
    const unsigned e = nach ? unsigned(__builtin_ctzll(nach)) : 64;
    if (!nach || !KurzerWert(w, m, s, e, v[i]) || (lo && (v[i] < lo[i] || v[i] > hi[i]))) {
      // Any other form is read byte by byte, and so is the rest of its line: lines of one file
      // are mostly alike.
      halt = w + s;
      return -1;
    }
    pos = e;
    ++i;
  }
  return 1;
}

// The masked part of the line path for the line at q: returns 1 with the line taken as ScanLine
// takes it, 0 when the line ends before count numbers, and -1 with q and gelesen (the numbers
// read) set where the rest of the line is left to the byte-by-byte loop.
template <typename T>
BREIT static int BreiteZeile(const uint8_t*& q, const uint8_t* end, int& gelesen, T* v, int count,
                             const char*& rest, size_t& restLen) {
  const uint8_t* w = q;
  int i = 0;
  Fenster m;
  unsigned pos = 64;   // taken bytes of the window; 64: none loaded
  AusLetztem(q, w, m, pos);
  bool geladen = false;
  const int r = Zahlen<T>(w, m, pos, end, v, count, nullptr, nullptr, i, geladen, q);
  if (r == 0) return 0;
  if (r < 0) {
    gelesen = i;
    return -1;
  }
  if (pos >= 64) {
    q = w;
    gelesen = i;
    return -1;
  }
  const uint64_t le = m.ende & ~Unter(pos);
  const uint8_t* z = le ? w + __builtin_ctzll(le) : FindZeilenEnde(w + 64, end);
  if (z == end) return 0;
  rest = reinterpret_cast<const char*>(w + pos);
  restLen = size_t(z - (w + pos));
  f.pos = size_t(z - f.buf);
  Merke(w, m);
  return 1;
}

// Whole plain lines one after the other, as long as they come: each holds count short numbers and
// its line end in the window. With rest null (integers), number k lies within [lo[k], hi[k]] and
// only spaces follow the last one; otherwise (reals, lo null) the rest of the line must be empty
// or not go on with a digit after its first character, and is handed out. Takes the lines with
// their line ends and returns how many; the first other line is left.
// The bytes are b[0..len), read from at, which it moves on; with f's buffer the window is shared
// with the line path (merken), which threads reading a whole file image apart from f do not.
template <typename T>
BREIT static int BreiteZeilen(const uint8_t* b, size_t len, size_t& at, bool merken, T* v, int count, const T* lo,
                              const T* hi, int maxZeilen, const char** rest, size_t* restLen) {
  const uint8_t* end = b + len;
  const uint8_t* w = b + at;
  Fenster m;
  unsigned pos = 64;
  if (merken) AusLetztem(w, w, m, pos);
  int zeilen = 0;
  while (zeilen < maxZeilen) {
    T* out = v + zeilen * count;
    // Where the line began: its window stays good for the next call unless another was loaded.
    const uint8_t* zw = w;
    const unsigned zpos = pos;
    bool geladen = false;
    int i = 0;
    const uint8_t* halt;
    bool gut = Zahlen(w, m, pos, end, out, count, lo, hi, i, geladen, halt) > 0;
    const uint64_t le = gut && pos < 64 ? m.ende & ~Unter(pos) : 0;
    const unsigned z = le ? unsigned(__builtin_ctzll(le)) : 0;
    if (rest)
      gut = gut && (z == pos || (z > pos + 1 && w[pos + 1] > '9'));
    else
      for (unsigned k = pos; le && k < z; ++k) gut &= w[k] == ' ';
    if (!le || !gut) {
      pos = geladen || w != zw ? 64 : zpos;
      w = zw;
      break;
    }
    if (rest) {
      rest[zeilen] = reinterpret_cast<const char*>(w + pos);
      restLen[zeilen] = z - pos;
    }
    // The line end: CR LF, LF or CR; the window holds the byte after it.
    const unsigned weiter = z + 1 + unsigned(w[z] == 13 && w[z + 1] == 10);
    ++zeilen;
    at = size_t(w + weiter - b);
    if (weiter < 64) {
      pos = weiter;
    } else {
      w += weiter;
      pos = 64;
    }
  }
  if (merken && pos < 64) Merke(w, m);
  return zeilen;
}
#endif

// Taken from the C library, which asked the processor (and the system, for the vector registers)
// when it started: asking again, or through the compiler's feature table, whose set-up runs at
// every start, costs a trip to the hypervisor per question on a virtual machine.
bool ScanBreit = [] {
#ifdef ZOX_BREIT
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
#else
  return false;
#endif
}();

// The whole-line fast path: only a line that lies in the buffer and holds count good numbers
// before its line end; anything else is left to the number-by-number path, which then reads the same.
template <typename T, bool (*parse)(const uint8_t*, const uint8_t*, T&, const uint8_t*&)>
static bool ScanLine(T* v, int count, const char*& rest, size_t& restLen) {
  const uint8_t* b = f.buf;
  const uint8_t* q = b + f.pos;
  const uint8_t* end = b + f.len;
  int i = 0;
#ifdef ZOX_BREIT
  if (ScanBreit) {
    const int r = BreiteZeile<T>(q, end, i, v, count, rest, restLen);
    if (r >= 0) return r > 0;
  }
#endif
  for (; i < count; ++i) {
    while (q < end && *q <= 32) {
      if (IsZeilenEnde(*q)) return false;
      ++q;
    }
    const uint8_t* stop;
    // A number that touches the end of the buffer may go on after the refill.
    if (q == end || !parse(q, end, v[i], stop) || stop == end || size_t(stop - q) > RunMaxOf<T>()) return false;
    q = stop;
  }
  const uint8_t* le = FindZeilenEnde(q, end);
  if (le == end) return false;
  rest = reinterpret_cast<const char*>(q);
  restLen = size_t(le - q);
  f.pos = size_t(le - b);
  return true;
}

bool ScanLineLongs(Longint* v, int count, const char*& rest, size_t& restLen) {
  return ScanLine<Longint, ParseLong>(v, count, rest, restLen);
}

bool ScanLineReals(double* v, int count, const char*& rest, size_t& restLen) {
  return ScanLine<double, ParseReal>(v, count, rest, restLen);
}

int ScanPlainLongs(Longint* v, int count, const Longint* lo, const Longint* hi, int maxZeilen) {
#ifdef ZOX_BREIT
  if (ScanBreit) {
    const int n = BreiteZeilen<Longint>(f.buf, f.len, f.pos, true, v, count, lo, hi, maxZeilen, nullptr, nullptr);
    ScanZeile += n;
    return n;
  }
#endif
  (void)v, (void)count, (void)lo, (void)hi, (void)maxZeilen;
  return 0;
}

int ScanPlainReals(double* v, int count, int maxZeilen, const char** rest, size_t* restLen) {
#ifdef ZOX_BREIT
  if (ScanBreit) {
    const int n = BreiteZeilen<double>(f.buf, f.len, f.pos, true, v, count, nullptr, nullptr, maxZeilen, rest, restLen);
    ScanZeile += n;
    return n;
  }
#endif
  (void)v, (void)count, (void)maxZeilen, (void)rest, (void)restLen;
  return 0;
}

int ScanPlainRealsAt(const uint8_t* b, size_t len, size_t& at, double* v, int count, int maxZeilen, const char** rest,
                     size_t* restLen) {
#ifdef ZOX_BREIT
  if (ScanBreit) return BreiteZeilen<double>(b, len, at, false, v, count, nullptr, nullptr, maxZeilen, rest, restLen);
#endif
  (void)b, (void)len, (void)at, (void)v, (void)count, (void)maxZeilen, (void)rest, (void)restLen;
  return 0;
}

const uint8_t* ScanZeilenEnde(const uint8_t* q, const uint8_t* end) { return FindZeilenEnde(q, end); }

bool ScanRealsIn(const char* s, size_t n, double* v, int count) {
  const uint8_t* q = reinterpret_cast<const uint8_t*>(s);
  const uint8_t* end = q + n;
  for (int i = 0; i < count; ++i) {
    while (q < end && *q <= 32) ++q;
    const uint8_t* stop;
    if (q == end || !ParseReal(q, end, v[i], stop) || RunGoesOn(stop, end)) return false;
    q = stop;
  }
  while (q < end && *q <= 32) ++q;
  return q == end;
}

bool ScanLong(Longint& v) { return ScanNumber<Longint, ParseLong>(v); }

bool ScanReal(double& v) { return ScanNumber<double, ParseReal>(v); }

size_t ScanRest(char* out, size_t cap) {
  size_t got = 0;
  while (got < cap) {
    if (f.pos >= f.len && !Fuellen()) break;
    uint8_t c = f.buf[f.pos];
    if (IsZeilenEnde(c)) break;
    out[got++] = char(c);
    ++f.pos;
  }
  return got;
}

// Takes bytes up to the line end (handing them to keep), then the line end: CR LF, LF or CR.
template <typename Keep>
static size_t TakeLine(Keep keep) {
  size_t total = 0;
  uint8_t c;
  for (;;) {
    if (f.pos >= f.len && !Fuellen()) return total;
    const uint8_t* b = f.buf;
    const uint8_t* le = FindZeilenEnde(b + f.pos, b + f.len);
    size_t end = size_t(le - b);
    keep(b + f.pos, end - f.pos);
    total += end - f.pos;
    f.pos = end;
    if (end < f.len) {
      c = b[end];
      break;
    }
  }
  ++f.pos;
  ++ScanZeile;
  if (c == 13 && (f.pos < f.len || Fuellen()) && f.buf[f.pos] == 10) ++f.pos;
  return total;
}

bool ScanPeekLine(std::string& s, size_t cap) {
  const uint8_t* b = f.buf;
  const uint8_t* le = FindZeilenEnde(b + f.pos, b + f.len);
  s.assign(reinterpret_cast<const char*>(b + f.pos), std::min(size_t(le - b) - f.pos, cap));
  return le < b + f.len;
}

void ScanSkipLine() {
  // Mostly the line path has left the read position at the line end: then just that is taken.
  if (f.pos + 1 < f.len) {
    const uint8_t c = f.buf[f.pos];
    if (c == 10 || c == 13) {
      f.pos += 1 + (c == 13 && f.buf[f.pos + 1] == 10);
      ++ScanZeile;
      return;
    }
  }
  TakeLine([](const uint8_t*, size_t) {});
}

size_t ScanReadLine(std::string& s, size_t cap) {
  s.clear();
  return TakeLine([&](const uint8_t* p, size_t n) {
    if (s.size() < cap) s.append(reinterpret_cast<const char*>(p), std::min(n, cap - s.size()));
  });
}
