// The shared scanner of the object readers: numbers, rests of lines and whole lines, read in place
// from the 32000-byte buffer of f; a run is copied only when it straddles a refill. A line ends at
// CR LF, LF or CR. Owns ScanZeile and ScanRefills; leans on DosTextFile (platform/dosfiles.h) for
// the buffer and Ctrl-Z, on model/decimal.h for the numbers and on model/widelines.h for whole lines.
#include "model/textscan.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "model/decimal.h"
#include "model/objekt.h"
#include "model/widelines.h"

Longint ScanZeile = 1;
Longint ScanRefills = 0;

// The longest character run that can still be an integer (a real may be as long as the buffer).
constexpr size_t ScanRunMax = 255;

void ScanStart() {
  ScanZeile = 1;
  ScanRefills = 0;
}

// Every refill of the scanner goes through here, so that ScanRefills counts them.
static bool Refill() {
  ++ScanRefills;
  return f.Fill();
}

bool ScanOpen(const std::string& path) {
  std::string why;
  f.Close();
  if (!f.OpenRead(path, ReadBuf, size_t(BufMax), why)) return false;
  ScanStart();
  // A UTF-8 byte-order mark, as Windows editors write it, is no part of the first line.
  if (Refill() && f.len >= 3 && f.buf[0] == 0xEF && f.buf[1] == 0xBB && f.buf[2] == 0xBF) f.pos = 3;
  return true;
}

bool ScanSkipBlanks() {
  // An LF right after a CR is the second half of one line end, also across a refill.
  bool afterCR = false;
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
      else if (c == 10 && !afterCR) ++ScanZeile;
      afterCR = c == 13;
      ++i;
    }
    f.pos = i;
    if (!Refill()) return false;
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
  while (Refill()) {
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
  while (InRun(stop, end)) ++stop;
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

// The whole-line fast path: only a line that lies in the buffer and holds count good numbers
// before its line end; anything else is left to the number-by-number path, which then reads the same.
template <typename T, bool (*parse)(const uint8_t*, const uint8_t*, T&, const uint8_t*&)>
static bool ScanLine(T* v, int count, const char*& rest, size_t& restLen) {
  const uint8_t* b = f.buf;
  const uint8_t* q = b + f.pos;
  const uint8_t* end = b + f.len;
  int i = 0;
  if (WideLinesOn) {
    const int r = WideLine(WideBuffer{f.buf, f.fills}, q, end, i, v, count, rest, restLen);
    if (r > 0) f.pos = size_t(q - b);
    if (r >= 0) return r > 0;
  }
  for (; i < count; ++i) {
    while (q < end && *q <= 32) {
      if (IsLineEnd(*q)) return false;
      ++q;
    }
    const uint8_t* stop;
    // A number that touches the end of the buffer may go on after the refill.
    if (q == end || !parse(q, end, v[i], stop) || stop == end || size_t(stop - q) > RunMaxOf<T>()) return false;
    q = stop;
  }
  const uint8_t* le = FindLineEnd(q, end);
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

int ScanPlainLongs(Longint* v, int count, const Longint* lo, const Longint* hi, int maxLines) {
  if (!WideLinesOn) return 0;
  const WideBuffer from{f.buf, f.fills};
  const int n = WidePlainLongs(f.buf, f.len, f.pos, &from, v, count, lo, hi, maxLines);
  ScanZeile += n;
  return n;
}

int ScanPlainReals(double* v, int count, int maxLines, const char** rest, size_t* restLen) {
  if (!WideLinesOn) return 0;
  const WideBuffer from{f.buf, f.fills};
  const int n = WidePlainReals(f.buf, f.len, f.pos, &from, v, count, maxLines, rest, restLen);
  ScanZeile += n;
  return n;
}

bool ScanLong(Longint& v) { return ScanNumber<Longint, ParseLong>(v); }

bool ScanReal(double& v) { return ScanNumber<double, ParseReal>(v); }

size_t ScanRest(char* out, size_t cap) {
  size_t got = 0;
  while (got < cap) {
    if (f.pos >= f.len && !Refill()) break;
    uint8_t c = f.buf[f.pos];
    if (IsLineEnd(c)) break;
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
    if (f.pos >= f.len && !Refill()) return total;
    const uint8_t* b = f.buf;
    const uint8_t* le = FindLineEnd(b + f.pos, b + f.len);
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
  if (c == 13 && (f.pos < f.len || Refill()) && f.buf[f.pos] == 10) ++f.pos;
  return total;
}

bool ScanPeekLine(std::string& s, size_t cap) {
  const uint8_t* b = f.buf;
  const uint8_t* le = FindLineEnd(b + f.pos, b + f.len);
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
