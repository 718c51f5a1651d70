// The shared scanner of the object readers: numbers, rests of lines and whole lines, read in place
// from the 32000-byte buffer of f; a run is copied only when it straddles a refill. Owns ScanZeile;
// leans on DosTextFile (platform/dosfiles.h) for the buffer and Ctrl-Z.
#include "model/textscan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/objekt.h"

Longint ScanZeile = 1;

void ScanStart() { ScanZeile = 1; }

bool ScanSkipBlanks() {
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
      ++i;
    }
    f.pos = i;
    if (!f.Fill()) return false;
  }
}

// Takes the run of characters above code 32 at the read position. Returns its bytes, in place or
// copied to tmp (ScanRunMax + 1 bytes) when it crosses a refill; n is its length, which may exceed
// ScanRunMax (then only the start is kept, and the run is no number anyway).
static const uint8_t* TakeRun(uint8_t* tmp, size_t& n) {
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
      if (n <= ScanRunMax) tmp[n] = from[k];
  };
  keep(b + start, i - start);
  while (f.Fill()) {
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

static bool ParseLong(const uint8_t* p, size_t n, Longint& v) {
  size_t i = 0;
  bool neg = false;
  if (p[0] == '+' || p[0] == '-') {
    neg = p[0] == '-';
    ++i;
  }
  if (i == n) return false;
  uint64_t acc = 0;
  if (p[i] == '$') {
    if (++i == n) return false;
    for (; i < n; ++i) {
      uint8_t c = p[i];
      unsigned d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else return false;
      acc = acc * 16 + d;
      if (acc > 0xFFFFFFFFu) return false;
    }
    // A hexadecimal number is the 32-bit pattern as written, so $FFFFFFFF reads as -1.
    uint32_t u = uint32_t(acc);
    if (neg) u = 0u - u;
    v = Longint(u);
    return true;
  }
  for (; i < n; ++i) {
    unsigned d = unsigned(p[i]) - '0';
    if (d > 9) return false;
    acc = acc * 10 + d;
    if (acc > 2147483648u) return false;
  }
  if (!neg && acc > 2147483647u) return false;
  v = neg ? Longint(-int64_t(acc)) : Longint(acc);
  return true;
}

bool ScanLong(Longint& v) {
  v = 0;
  if (!ScanSkipBlanks()) return true;
  uint8_t tmp[ScanRunMax + 1];
  size_t n;
  const uint8_t* p = TakeRun(tmp, n);
  if (n > ScanRunMax) return false;
  Longint r;
  if (!ParseLong(p, n, r)) return false;
  v = r;
  return true;
}

// Checks the real syntax by hand (from_chars would also take "inf", "nan" and lacks "+"), then
// leaves the digits to from_chars, which rounds correctly.
static bool ParseReal(const uint8_t* p, size_t n, double& v) {
  size_t i = 0;
  if (p[0] == '+' || p[0] == '-') ++i;
  size_t digits = 0;
  // Decimal exponent of the first significant digit, for telling overflow from underflow.
  int64_t lead = 0;
  bool seenNonZero = false, point = false;
  for (; i < n; ++i) {
    uint8_t c = p[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (c != '0') seenNonZero = true;
      if (!point && seenNonZero) ++lead;
      if (point && !seenNonZero) --lead;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  int64_t expo = 0;
  if (i < n) {
    if (p[i] != 'e' && p[i] != 'E') return false;
    if (++i < n && (p[i] == '+' || p[i] == '-')) ++i;
    bool negExp = p[i - 1] == '-';
    if (i == n) return false;
    for (; i < n; ++i) {
      unsigned d = unsigned(p[i]) - '0';
      if (d > 9) return false;
      if (expo < 100000) expo = expo * 10 + d;
    }
    if (negExp) expo = -expo;
  }
  const char* s = reinterpret_cast<const char*>(p);
  if (s[0] == '+') ++s;
  double d = 0;
  auto r = std::from_chars(s, reinterpret_cast<const char*>(p) + n, d, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    bool neg = p[0] == '-';
    d = (seenNonZero && lead + expo > 0) ? HUGE_VAL : 0.0;
    if (neg) d = -d;
  } else if (r.ec != std::errc() || r.ptr != reinterpret_cast<const char*>(p) + n) {
    return false;
  }
  v = d;
  return true;
}

bool ScanReal(double& v) {
  v = 0;
  if (!ScanSkipBlanks()) return true;
  uint8_t tmp[ScanRunMax + 1];
  size_t n;
  const uint8_t* p = TakeRun(tmp, n);
  if (n > ScanRunMax) return false;
  double r;
  if (!ParseReal(p, n, r)) return false;
  v = r;
  return true;
}

size_t ScanRest(char* out, size_t cap) {
  size_t got = 0;
  while (got < cap) {
    if (f.pos >= f.len && !f.Fill()) break;
    uint8_t c = f.buf[f.pos];
    if (c == 13) break;
    out[got++] = char(c);
    ++f.pos;
  }
  return got;
}

// Takes bytes up to the CR (handing them to keep), then the CR and an LF right after it.
template <typename Keep>
static size_t TakeLine(Keep keep) {
  size_t total = 0;
  for (;;) {
    if (f.pos >= f.len && !f.Fill()) return total;
    const uint8_t* b = f.buf;
    size_t i = f.pos, len = f.len;
    const void* cr = std::memchr(b + i, 13, len - i);
    size_t end = cr ? size_t(static_cast<const uint8_t*>(cr) - b) : len;
    keep(b + i, end - i);
    total += end - i;
    f.pos = end;
    if (cr) break;
  }
  ++f.pos;
  ++ScanZeile;
  if (f.Peek() == 10) ++f.pos;
  return total;
}

void ScanSkipLine() {
  TakeLine([](const uint8_t*, size_t) {});
}

size_t ScanReadLine(std::string& s, size_t cap) {
  s.clear();
  return TakeLine([&](const uint8_t* p, size_t n) {
    if (s.size() < cap) s.append(reinterpret_cast<const char*>(p), std::min(n, cap - s.size()));
  });
}
