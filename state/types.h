// Types every module shares: the DOS integer widths, the three enumerations and the key codes.
// Text inside the program is code page 437, one byte per character, held in std::string.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keys.h"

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
constexpr char Back = char(KeyBack);
constexpr char Tab = char(KeyTab);
constexpr char Enter = char(KeyEnter);
constexpr char CtrlX = char(KeyCtrlX);
constexpr char ESC = char(KeyEsc);
constexpr char Space = char(KeySpace);
constexpr char Plus = '+';
constexpr char Minus = '-';
constexpr char F1 = char(ExtKey + ScanF1);   // $BB
constexpr char F2 = char(ExtKey + ScanF1 + 1);   // $BC
constexpr char F3 = char(ExtKey + ScanF1 + 2);   // $BD
constexpr char F4 = char(ExtKey + ScanF1 + 3);   // $BE
constexpr char F5 = char(ExtKey + ScanF1 + 4);   // $BF
constexpr char F6 = char(ExtKey + ScanF1 + 5);   // $C0
constexpr char F7 = char(ExtKey + ScanF1 + 6);   // $C1
constexpr char F8 = char(ExtKey + ScanF1 + 7);   // $C2
constexpr char F9 = char(ExtKey + ScanF1 + 8);   // $C3
constexpr char F10 = char(ExtKey + ScanF10);   // $C4
constexpr char Pos1 = char(ExtKey + ScanHome);   // $C7
constexpr char CHoch = char(ExtKey + ScanUp);   // $C8
constexpr char BildHoch = char(ExtKey + ScanPgUp);   // $C9
constexpr char CLinks = char(ExtKey + ScanLeft);   // $CB
constexpr char CRechts = char(ExtKey + ScanRight);   // $CD
constexpr char Ende = char(ExtKey + ScanEnd);   // $CF
constexpr char CRunter = char(ExtKey + ScanDown);   // $D0
constexpr char BildRunter = char(ExtKey + ScanPgDn);   // $D1
static_assert(Byte(F1) == 0xBB && Byte(F10) == 0xC4 && Byte(Pos1) == 0xC7 && Byte(BildRunter) == 0xD1);

// A Pascal string of capacity n: the first n bytes of s.
inline std::string Cap(const std::string& s, size_t n) { return s.size() <= n ? s : s.substr(0, n); }

// Pascal's Str(v:w): v in decimal, right-aligned in w columns, wider when it needs more.
inline std::string StrW(long long v, int w) {
  std::string s = std::to_string(v);
  return s.size() >= size_t(w) ? s : std::string(w - s.size(), ' ') + s;
}
