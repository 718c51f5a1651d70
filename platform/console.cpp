// The text console: code page 437 text written to standard output as UTF-8, the clear sequence
// for a terminal, and the delay. Owns the code page table; leans on the key buffer to keep the
// window alive while waiting.
#include "platform/console.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/display.h"
#include "platform/keyboard.h"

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

// Decodes the single code point of s; false when s is not exactly one well-formed character.
bool DecodeOne(const std::string& s, uint32_t& cp) {
  if (s.empty()) return false;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t n;
  if (b(0) < 0x80) { cp = b(0); n = 1; }
  else if ((b(0) & 0xE0) == 0xC0) { cp = b(0) & 0x1F; n = 2; }
  else if ((b(0) & 0xF0) == 0xE0) { cp = b(0) & 0x0F; n = 3; }
  else if ((b(0) & 0xF8) == 0xF0) { cp = b(0) & 0x07; n = 4; }
  else return false;
  if (s.size() != n) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  return true;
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
  if (!DecodeOne(utf8, cp)) return -1;
  if (cp < 0x80) return int(cp);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == cp) return 0x80 + i;
  return -1;
}

void ConClrScr() {
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

void ConWrite(const std::string& cp437) {
  std::string u = Cp437ToUtf8(cp437);
  std::fwrite(u.data(), 1, u.size(), stdout);
}

void ConWriteLn(const std::string& cp437) {
  ConWrite(cp437);
  std::fputc('\n', stdout);
}

void ConDelay(unsigned ms) {
  if (DisplayHeadless()) return;
  std::fflush(stdout);
  KbdIdle(ms);
}
