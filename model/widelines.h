// The line paths that look at many bytes of a line at once: the next line end sixteen bytes a step
// (SSE2, which every x86-64 has), and whole lines of short numbers found from bit masks of 64 bytes
// and converted sixteen digits at once (AVX2 and BMI2, when the processor has them). They read the
// values the parsers of model/decimal.h read and leave every other form to them. Owns WideLinesOn
// and the window of the line before; leans on the decimal conversion's exact powers of ten.
#pragma once
#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "state/types.h"

// Whether the whole-line paths use the wide registers (set at start when the processor has AVX2
// and BMI2; tests clear it to compare). Both ways read the same values.
extern bool WideLinesOn;

// A line ends at CR LF, at LF alone or at CR alone.
inline bool IsLineEnd(uint8_t c) { return c <= 13 && (c == 13 || c == 10); }

// The first line end (CR or LF) from q, or end. Skipping lines in quiet reading lives on this, so
// it looks at 16 bytes a step where the processor allows, as fast as memchr for the one CR of DOS
// files.
inline const uint8_t* FindLineEnd(const uint8_t* q, const uint8_t* end) {
#ifdef __SSE2__
  const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10);
  while (end - q >= 16) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    int hit = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(b, cr), _mm_cmpeq_epi8(b, lf)));
    if (hit) return q + __builtin_ctz(unsigned(hit));
    q += 16;
  }
#endif
  while (q < end && !IsLineEnd(*q)) ++q;
  return q;
}

// The bytes a window remembered from the line before belongs to: a buffer and how often it had
// been filled; the window is good while both are the same.
struct WideBuffer {
  const uint8_t* buf;
  uint64_t fills;
};

// Only while WideLinesOn. The short forms: integers of up to nine digits, reals of up to fifteen
// digits without an exponent, each with an optional sign.

// One line from q of the buffer from (its bytes up to end): 1 when it holds count short numbers
// before its line end, which lies before end: then v holds them, rest what follows the last one
// up to the line end (restLen bytes) and q the line end. 0 when the line ends before count
// numbers. -1 where the byte-by-byte parsers are to go on: q at the next number and read numbers
// stored (near the end of the buffer, or at a number of another form).
int WideLine(const WideBuffer& from, const uint8_t*& q, const uint8_t* end, int& read, Longint* v, int count,
             const char*& rest, size_t& restLen);
int WideLine(const WideBuffer& from, const uint8_t*& q, const uint8_t* end, int& read, double* v, int count,
             const char*& rest, size_t& restLen);

// Whole plain lines of b[0..len) from at, one after the other, up to maxLines, each of count short
// numbers and its line end: stores count numbers a line, moves at past the lines taken with their
// ends and returns how many; the first other line is left. Longs: number k within [lo[k], hi[k]]
// and only spaces after the last one. Reals: the rest of the line must be empty or not go on with
// a digit after its first character (so that it holds no more numbers), and is handed out, valid
// while b is. With remember (b its buffer) the window of the line before is shared with WideLine;
// threads reading a whole file image pass none, and share nothing.
int WidePlainLongs(const uint8_t* b, size_t len, size_t& at, const WideBuffer* remember, Longint* v, int count,
                   const Longint* lo, const Longint* hi, int maxLines);
int WidePlainReals(const uint8_t* b, size_t len, size_t& at, const WideBuffer* remember, double* v, int count,
                   int maxLines, const char** rest, size_t* restLen);
