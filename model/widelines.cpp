// The line path for processors with AVX2 and BMI2 (every x86 of the last ten years): numbers are
// found from bit masks of 64 bytes at a time, so that finding the next number waits on no branch
// and on no byte of the one before, and short numbers are converted sixteen digits at once. Chosen
// once at run time; other processors read byte by byte, to the same values. Owns WideLinesOn and
// the window of the line before.
#include "model/widelines.h"

#include <type_traits>

#include "model/decimal.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define ZOX_WIDE 1
#include <immintrin.h>
#ifdef __clang__
// The C library's header is written for C; clang's C++ knows no _Bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define WIDE __attribute__((target("avx2,bmi,bmi2")))
#endif

// Taken from the C library, which asked the processor (and the system, for the vector registers)
// when it started: asking again, or through the compiler's feature table, whose set-up runs at
// every start, costs a trip to the hypervisor per question on a virtual machine.
bool WideLinesOn = [] {
#ifdef ZOX_WIDE
  return CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(BMI1) && CPU_FEATURE_ACTIVE(BMI2);
#else
  return false;
#endif
}();

#ifdef ZOX_WIDE
namespace {

// What the line path needs to know of 64 bytes of a line, a bit per byte: blanks and control
// characters (code 32 or below), line ends, digits and points.
struct Window {
  uint64_t sep = 0, ends = 0, digits = 0, points = 0;
};

// Needs 64 readable bytes at w.
WIDE inline Window LoadWindow(const uint8_t* w) {
  Window m;
  for (int k = 0; k < 2; ++k) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + 32 * k));
    const __m256i z = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
    const auto bits = [k](__m256i x) WIDE { return uint64_t(unsigned(_mm256_movemask_epi8(x))) << (32 * k); };
    m.sep |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(c, _mm256_set1_epi8(32)), c));
    const __m256i cr = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(13)), lf = _mm256_cmpeq_epi8(c, _mm256_set1_epi8(10));
    m.ends |= bits(_mm256_or_si256(cr, lf));
    m.digits |= bits(_mm256_cmpeq_epi8(_mm256_min_epu8(z, _mm256_set1_epi8(9)), z));
    m.points |= bits(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('.')));
  }
  return m;
}

// The byte orders that gather up to fifteen digits of a run, right-aligned in sixteen bytes with
// zeros in front, leaving out the point: [offset of the point, 16 for none][number of digits].
struct DigitShuffles {
  uint8_t b[17][16][16];
};
constexpr DigitShuffles MakeDigitShuffles() {
  DigitShuffles t{};
  for (int k = 0; k <= 16; ++k)
    for (int n = 0; n < 16; ++n)
      for (int j = 0; j < 16; ++j) {
        const int d = j - (16 - n);
        t.b[k][n][j] = d < 0 ? 0x80 : uint8_t(d < k ? d : d + 1);
      }
  return t;
}
alignas(16) constexpr DigitShuffles Shuffle = MakeDigitShuffles();

// The bits below bit n.
WIDE inline uint64_t Below(unsigned n) { return _bzhi_u64(~uint64_t(0), n); }

// The run [s, e) of window m at w as a short number: an optional sign, then 1 to maxDigits digits
// with at most one point (when point). False for anything else, which the byte-by-byte parsers
// settle. 16 bytes from w + s must be readable.
[[gnu::always_inline]] WIDE inline bool ShortDigits(const uint8_t* w, const Window& m, unsigned s, unsigned e,
                                                     bool point, unsigned maxDigits, uint64_t& v, unsigned& frac,
                                                     bool& neg) {
  const uint8_t c0 = w[s];
  neg = c0 == '-';
  const unsigned ds = s + (unsigned(c0 == '-') | unsigned(c0 == '+'));
  const uint64_t run = Below(e) & ~Below(ds);
  const uint64_t dot = point ? m.points & run : 0;
  if ((run & ~m.digits) != dot || (dot & (dot - 1))) return false;
  const unsigned len = e - ds, hasPoint = dot != 0, n = len - hasPoint;
  if (n - 1 >= maxDigits) return false;
  const unsigned k = hasPoint ? unsigned(__builtin_ctzll(dot)) - ds : 16;
  frac = hasPoint ? len - k - 1 : 0;
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + ds));
  __m128i x = _mm_shuffle_epi8(t, _mm_load_si128(reinterpret_cast<const __m128i*>(Shuffle.b[k][n])));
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
[[gnu::always_inline]] WIDE inline bool ShortValue(const uint8_t* w, const Window& m, unsigned s, unsigned e, T& v) {
  constexpr bool real = std::is_same_v<T, double>;
  uint64_t z;
  unsigned frac;
  bool neg;
  if (!ShortDigits(w, m, s, e, real, real ? 15 : 9, z, frac, neg)) return false;
  if constexpr (real) {
    // The sign as a bit, since it follows no pattern a branch could learn, and set before the
    // division (which rounds both signs alike), so that nothing waits on the quotient.
    const __m128d d = _mm_xor_pd(_mm_cvtsi64_sd(_mm_setzero_pd(), int64_t(z)),
                                 _mm_castsi128_pd(_mm_cvtsi64_si128(int64_t(uint64_t(neg) << 63))));
    _mm_store_sd(&v, _mm_div_sd(d, _mm_load_sd(&ExactPowersOfTen[frac])));
  } else {
    v = neg ? Longint(-int64_t(z)) : Longint(z);
  }
  return true;
}

// The window of the line before, which short lines share: valid while its buffer holds the same
// bytes.
struct {
  const uint8_t* w = nullptr;
  WideBuffer from{nullptr, 0};
  Window m;
} Last;

// The window of the line before when it holds q of the same bytes: then w, m and pos are set from it.
WIDE inline bool FromLast(const WideBuffer& from, const uint8_t* q, const uint8_t*& w, Window& m, unsigned& pos) {
  if (!Last.w || from.buf != Last.from.buf || from.fills != Last.from.fills || q < Last.w || q >= Last.w + 64)
    return false;
  w = Last.w;
  m = Last.m;
  pos = unsigned(q - w);
  return true;
}

WIDE inline void Remember(const WideBuffer& from, const uint8_t* w, const Window& m) {
  Last.w = w;
  Last.from = from;
  Last.m = m;
}

// Numbers i.. of a line from the window (w, m, pos), which it moves on and loads as needed
// (loaded then set): 1 when count are read (pos after the last), 0 when the line ends before,
// -1 where the rest is left to the byte-by-byte loop from stop (near the end of the buffer, or at
// a number of another form or, unless lo is null, outside [lo[i], hi[i]]).
template <typename T>
[[gnu::always_inline]] WIDE inline int Numbers(const uint8_t*& w, Window& m, unsigned& pos, const uint8_t* end, T* v,
                                                int count, const T* lo, const T* hi, int& i, bool& loaded,
                                                const uint8_t*& stop) {
  while (i < count) {
    if (pos >= 64) {
      if (end - w < 80) {
        stop = w;
        return -1;
      }
      m = LoadWindow(w);
      loaded = true;
      pos = 0;
    }
    const uint64_t open = ~m.sep & ~Below(pos);
    if (!open) {
      if (m.ends & ~Below(pos)) return 0;
      w += 64;
      pos = 64;
      continue;
    }
    const unsigned s = unsigned(__builtin_ctzll(open));
    if (m.ends & Below(s) & ~Below(pos)) return 0;
    const uint64_t after = m.sep & ~Below(s);
    if (!after && s > 0) {   // the run goes on past the window: a window from its start
      w += s;
      pos = 64;
      continue;
    }
    const unsigned e = after ? unsigned(__builtin_ctzll(after)) : 64;
    if (!after || !ShortValue(w, m, s, e, v[i]) || (lo && (v[i] < lo[i] || v[i] > hi[i]))) {
      // Any other form is read byte by byte, and so is the rest of its line: lines of one file
      // are mostly alike.
      stop = w + s;
      return -1;
    }
    pos = e;
    ++i;
  }
  return 1;
}

template <typename T>
WIDE int LineOf(const WideBuffer& from, const uint8_t*& q, const uint8_t* end, int& read, T* v, int count,
                const char*& rest, size_t& restLen) {
  const uint8_t* w = q;
  int i = 0;
  Window m;
  unsigned pos = 64;   // taken bytes of the window; 64: none loaded
  FromLast(from, q, w, m, pos);
  bool loaded = false;
  const int r = Numbers<T>(w, m, pos, end, v, count, nullptr, nullptr, i, loaded, q);
  if (r == 0) return 0;
  if (r < 0) {
    read = i;
    return -1;
  }
  if (pos >= 64) {
    q = w;
    read = i;
    return -1;
  }
  const uint64_t le = m.ends & ~Below(pos);
  const uint8_t* z = le ? w + __builtin_ctzll(le) : FindLineEnd(w + 64, end);
  if (z == end) return 0;
  rest = reinterpret_cast<const char*>(w + pos);
  restLen = size_t(z - (w + pos));
  q = z;
  Remember(from, w, m);
  return 1;
}

// WidePlainLongs (rest null) and WidePlainReals (lo null).
template <typename T>
WIDE int PlainLines(const uint8_t* b, size_t len, size_t& at, const WideBuffer* remember, T* v, int count, const T* lo,
                    const T* hi, int maxLines, const char** rest, size_t* restLen) {
  const uint8_t* end = b + len;
  const uint8_t* w = b + at;
  Window m;
  unsigned pos = 64;
  if (remember) FromLast(*remember, w, w, m, pos);
  int lines = 0;
  while (lines < maxLines) {
    T* out = v + lines * count;
    // Where the line began: its window stays good for the next call unless another was loaded.
    const uint8_t* lineW = w;
    const unsigned linePos = pos;
    bool loaded = false;
    int i = 0;
    const uint8_t* stop;
    bool good = Numbers(w, m, pos, end, out, count, lo, hi, i, loaded, stop) > 0;
    const uint64_t le = good && pos < 64 ? m.ends & ~Below(pos) : 0;
    size_t z = le ? size_t(__builtin_ctzll(le)) : 0;
    bool ended = le != 0;
    if (rest && !le && good && pos < 64) {
      // A rest that goes on past the window (a texture name) ends where the single line's does.
      const uint8_t* e = FindLineEnd(w + 64, end);
      ended = e != end;
      z = size_t(e - w);
    }
    if (rest)
      good = good && (z == pos || (z > pos + 1 && w[pos + 1] > '9'));
    else
      for (unsigned k = pos; le && k < z; ++k) good &= w[k] == ' ';
    if (!ended || !good) {
      pos = loaded || w != lineW ? 64 : linePos;
      w = lineW;
      break;
    }
    if (rest) {
      rest[lines] = reinterpret_cast<const char*>(w + pos);
      restLen[lines] = z - pos;
    }
    // The line end: CR LF, LF or CR.
    const size_t next = z + 1 + size_t(w[z] == 13 && w + z + 1 < end && w[z + 1] == 10);
    ++lines;
    at = size_t(w + next - b);
    if (next < 64) {
      pos = unsigned(next);
    } else {
      w += next;
      pos = 64;
    }
  }
  if (remember && pos < 64) Remember(*remember, w, m);
  return lines;
}

}  // namespace

int WideLine(const WideBuffer& from, const uint8_t*& q, const uint8_t* end, int& read, Longint* v, int count,
             const char*& rest, size_t& restLen) {
  return LineOf<Longint>(from, q, end, read, v, count, rest, restLen);
}

int WideLine(const WideBuffer& from, const uint8_t*& q, const uint8_t* end, int& read, double* v, int count,
             const char*& rest, size_t& restLen) {
  return LineOf<double>(from, q, end, read, v, count, rest, restLen);
}

int WidePlainLongs(const uint8_t* b, size_t len, size_t& at, const WideBuffer* remember, Longint* v, int count,
                   const Longint* lo, const Longint* hi, int maxLines) {
  return PlainLines<Longint>(b, len, at, remember, v, count, lo, hi, maxLines, nullptr, nullptr);
}

int WidePlainReals(const uint8_t* b, size_t len, size_t& at, const WideBuffer* remember, double* v, int count,
                   int maxLines, const char** rest, size_t* restLen) {
  return PlainLines<double>(b, len, at, remember, v, count, nullptr, nullptr, maxLines, rest, restLen);
}

#else
// Without the wide registers WideLinesOn stays false and nothing calls these.
int WideLine(const WideBuffer&, const uint8_t*&, const uint8_t*, int&, Longint*, int, const char*&, size_t&) {
  return -1;
}
int WideLine(const WideBuffer&, const uint8_t*&, const uint8_t*, int&, double*, int, const char*&, size_t&) {
  return -1;
}
int WidePlainLongs(const uint8_t*, size_t, size_t&, const WideBuffer*, Longint*, int, const Longint*, const Longint*,
                   int) {
  return 0;
}
int WidePlainReals(const uint8_t*, size_t, size_t&, const WideBuffer*, double*, int, int, const char**, size_t*) {
  return 0;
}
#endif
