// Types every module shares: the DOS integer widths, the three enumerations and the key codes.
// Text inside the program is code page 437, one byte per character, held in std::string.
#pragma once
#include <cstdint>
#include <string>

using Integer = int16_t;
using Word = uint16_t;
using Longint = int32_t;
using Byte = uint8_t;

enum OTyp : Byte { Alle, OBT, RAW, Fehler };
enum ATyp : Byte { Vorne, Oben, Rechts, Keine };
enum RTyp : Byte { Lesen, Konvertieren };

// Key codes as they stand in Ch: a plain key as read (folded to upper case in the key loops),
// an extended key as its scan code plus ExtKey.
constexpr Byte ExtKey = 128;
constexpr char Back = 8;
constexpr char Tab = 9;
constexpr char Enter = 13;
constexpr char CtrlX = 24;
constexpr char ESC = 27;
constexpr char Space = 32;
constexpr char Plus = '+';
constexpr char Minus = '-';
constexpr char F1 = char(0xBB);
constexpr char F2 = char(0xBC);
constexpr char F3 = char(0xBD);
constexpr char F4 = char(0xBE);
constexpr char F5 = char(0xBF);
constexpr char F6 = char(0xC0);
constexpr char F7 = char(0xC1);
constexpr char F8 = char(0xC2);
constexpr char F9 = char(0xC3);
constexpr char F10 = char(0xC4);
constexpr char Pos1 = char(0xC7);
constexpr char CHoch = char(0xC8);
constexpr char BildHoch = char(0xC9);
constexpr char CLinks = char(0xCB);
constexpr char CRechts = char(0xCD);
constexpr char Ende = char(0xCF);
constexpr char CRunter = char(0xD0);
constexpr char BildRunter = char(0xD1);

// A Pascal string of capacity n: the first n bytes of s.
inline std::string Cap(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(0, n); }

// Pascal's Str(v:w): v in decimal, right-aligned in w columns, wider when it needs more.
inline std::string StrW(long long v, int w) {
  std::string s = std::to_string(v);
  return s.size() >= size_t(w) ? s : std::string(w - s.size(), ' ') + s;
}
