// The run settings with their defaults, the option parser and the help screen.
#include "state/settings.h"

#include <cctype>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"

// The run settings have one set of defaults, SetDefaults; they hold them from the start (see
// below), and the main program sets them again before the options.
ViewSettings Darstellung;
Word SortTyp;
bool EinzelOBTMode, ColorInvert;
Integer Vid = 0;
bool EGAVGA;
bool DirMode, DateiMode;
bool FastRead;

Word ParamPos;                 // 2 from SetDefaults
char Option = 0;
std::string Str1;
std::string OBTPath, OBTName, Ext;
OTyp OBTTyp = Alle;
std::vector<std::string> Params;

void SetDefaults() {
  Ansicht = Vorne;
  D3on = false;
  S4on = false;
  FastMode = false;
  Rotation = false;
  ColorMode = 2;
  SortTyp = 1;
  EinzelOBTMode = false;
  ColorInvert = false;
  EGAVGA = true;
  DirMode = false;
  DateiMode = false;
  FastStep = 1;
  FastRead = false;
  ParamPos = 2;
}
// Before main, so that a module used without the main program (a test, a second program) sees
// the same settings as zox.
[[maybe_unused]] static const bool kDefaultsSet = (SetDefaults(), true);

// The string-to-integer conversion of the DOS program: leading spaces, a sign, decimal digits or
// "$" and hex digits, nothing after them. Values outside the Integer range are refused.
static bool StrToInteger(const std::string& s, Integer& out) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  bool hex = i < s.size() && s[i] == '$';
  if (hex) ++i;
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    int d;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isdigit(c)) d = c - '0';
    else if (hex && std::isxdigit(c)) d = std::toupper(c) - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + d;
    if (v > 65536) return false;
  }
  if (neg) v = -v;
  // A hexadecimal value fills the 16 bits as a Word would ($FFFF is -1).
  if (hex && v >= 32768 && v <= 65535) v -= 65536;
  if (v < -32768 || v > 32767) return false;
  out = Integer(v);
  return true;
}

Integer NextParam() {
  ++ParamPos;
  Integer n = 0;
  bool exists = ParamPos <= Params.size();
  bool ok = exists && StrToInteger(Params[ParamPos - 1], n);
  if (!ok) {
    n = 0;
    Hilfe();
  }
  return n;
}

void Hilfe() {
  ConWrite(" weiter ");
  // The key that ends the wait stays in the buffer for the next reader.
  KbdWaitKey();
  ConWriteLn();
  HilfeText();
}

void HilfeText() {
  ConWriteLn(" Aufruf : ZOX datei[.OBT][.RAW] [param]" + std::string(43, ' '));
  ConWriteLn();
  ConWriteLn(" Es k\x94nnen Jokerzeichen benutzt werden      ( *.OBT , ABC??.RAW , ST* )");
  ConWriteLn();
  ConWriteLn(" Parameter ");
  ConWriteLn(" Ansicht    : Vorne = -V   Oben = -O   Rechts = -R   3D = -3  4 Seiten = -4 ");
  ConWriteLn(" Grafikmode : -G n ");
  ConWriteLn(" f\x81r n        VGA 640x480 =0 / SVGA 640x480 =1  800x600 =2  1024x768 =3");
  ConWriteLn(" Farbmodus  : -M n");
  ConWriteLn(" f\x81r n        Farbe =1  Mono =2");
  ConWriteLn(" Sortmodus  : -S n");
  ConWriteLn(" f\x81r n        Name =1   Objektzeit =2   Objektgr\x94\xE1" "e =3");
  ConWriteLn(" Fastmodus  : -F");
  ConWriteLn(" Invers Anzeige : - I");
  ConWriteLn(" EINZELANSICHT  : - E");
  ConWriteLn();
  ConWriteLn(" ZOX MASCH0.OBT -4     Objekt MASCH0 in 4 Seitenansicht zeigen ");
  ConWriteLn(" ZOX * -4 -F           ALLE Objekte anzeigen, Einzelanzeige in 4 Seiten-");
  ConWriteLn("                       ansicht und Fastmodus");
  ConWriteLn();
}

[[noreturn]] static void WrongOption(const std::string& msg) {
  ConWriteLn(msg);
  ZoxExit(2);
}

void ParseOptions() {
  while (ParamPos <= Params.size()) {
    const std::string& p = Params[ParamPos - 1];
    // A parameter without "-" keeps the option letter, so the last option acts again.
    if (p.find('-') != std::string::npos) {
      Str1 = p.size() >= 2 ? p.substr(1, 1) : std::string();
      if (!Str1.empty()) Option = Str1[0];
    }
    if (Option >= 'a' && Option <= 'z') Option = char(Option - 'a' + 'A');
    switch (Option) {
      case 'V': Ansicht = Vorne; break;
      case 'O': Ansicht = Oben; break;
      case 'R': Ansicht = Rechts; break;
      case '3': D3on = true; break;
      case '4': S4on = true; break;
      case 'F': FastMode = true; break;
      case 'E': EinzelOBTMode = true; break;
      case 'I': ColorInvert = true; break;
      case 'M':
        ColorMode = Word(NextParam());
        if (ColorMode < 1 || ColorMode > MaxColorMap)
          WrongOption(" Falscher Farbmodus !  -M n  n=1.." + std::to_string(MaxColorMap));
        break;
      case 'G':
        Vid = NextParam();
        if (Vid < 0 || Vid > 3) WrongOption(" Falscher Grafikmodus !  -G n  n=0..3");
        EGAVGA = Vid == 0;
        break;
      case 'S':
        SortTyp = Word(NextParam());
        if (SortTyp < 1 || SortTyp > SortMaxArt)
          WrongOption(" Falscher Sortmodus !  -S n  n=1.." + std::to_string(SortMaxArt));
        break;
      default: break;
    }
    ++ParamPos;
  }
}
