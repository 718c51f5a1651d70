// Code page 437, the program's text inside, against UTF-8, the text outside: the table of the
// upper 128 bytes and the conversions both ways. Owns the table; leans on nothing.
#include "platform/cp437.h"

#include <cstdint>

namespace {

// Unicode code points of bytes 128..255.
const uint16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// The length of the well-formed UTF-8 character at s[at] (its code point in cp), or 0 when the
// bytes there are none: a stray or cut sequence, an overlong form, a surrogate, beyond U+10FFFF.
size_t DecodeAt(const std::string& s, size_t at, uint32_t& cp) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  size_t n;
  uint32_t least;
  if (b(0) < 0x80) { cp = b(0); return 1; }
  if ((b(0) & 0xE0) == 0xC0) { cp = b(0) & 0x1F; n = 2; least = 0x80; }
  else if ((b(0) & 0xF0) == 0xE0) { cp = b(0) & 0x0F; n = 3; least = 0x800; }
  else if ((b(0) & 0xF8) == 0xF0) { cp = b(0) & 0x07; n = 4; least = 0x10000; }
  else return 0;
  if (s.size() - at < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Decodes the single code point of s; false when s is not exactly one well-formed character.
bool DecodeOne(const std::string& s, uint32_t& cp) {
  return !s.empty() && DecodeAt(s, 0, cp) == s.size();
}

int ToCp437(uint32_t cp) {
  if (cp < 0x80) return int(cp);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (char c : cp437) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x80) out += c;
    else PutUtf8(out, kHigh[u - 0x80]);
  }
  return out;
}

int Utf8CharToCp437(const std::string& utf8) {
  uint32_t cp;
  return DecodeOne(utf8, cp) ? ToCp437(cp) : -1;
}

std::string Utf8ToCp437(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    uint32_t cp = 0;
    const size_t n = DecodeAt(utf8, at, cp);
    const int c = n ? ToCp437(cp) : -1;
    out += c < 0 ? '?' : char(c);
    at += n ? n : 1;
  }
  return out;
}
