// Keyboard routines for a program on the graphics screen: shift-state query, filtered key reader,
// the one-line editor, the beep, the file-exists test, upper-casing. Owns Ch; leans on the key
// buffer, the console (the bell goes to standard output) and the graphics surface.
#include "input/getkeyg.h"

#include "platform/console.h"
#include "platform/dosfiles.h"
#include "platform/keyboard.h"
#include "render/graph.h"

char Ch = 0;

CharSet MakeCharSet(const std::string& chars) {
  CharSet s;
  for (char c : chars) s.set(Byte(c));
  return s;
}

CharSet NameSet() {
  return MakeCharSet("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
}

CharSet JNSet() { return MakeCharSet("JNjn"); }

void ReadCh() {
  char c = KbdReadKey();
  if (c == 0) Ch = char(Byte(KbdReadKey()) + ExtKey);
  else Ch = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

void Beep() { ConWriteLn("\x07"); }

namespace {

void Bell() { ConWrite("\x07"); }

// The filter step of GetCharG: false (after the bell) for a character not in the set; an
// accepted printable character is drawn at the current position.
bool Accept(char c, const CharSet& okset, bool show) {
  if (!okset.test(Byte(c))) {
    Bell();
    return false;
  }
  if (show && Byte(c) >= 32 && Byte(c) <= 126) OutText(std::string(1, c));
  return true;
}

void EraseBox(Integer x1, Integer y1, Integer x2, Integer y2) {
  SetFillStyle(EmptyFill, GetMaxColor());
  Bar(x1, y1, x2, y2);
}

}  // namespace

bool KeyStatus(Byte Taste, Byte Typ) {
  Byte state = KbdShiftState();
  switch (Typ) {
    case 0:
      return (state & Taste) == Taste;
    case 1: {
      // Type 1 keeps the original's arithmetic: the Num bit and then 16 are taken away whether
      // Scroll Lock is on or not, so it holds only with Scroll Lock on (Num Lock ignored).
      Integer rest = Integer(Integer(state) - Integer(state & Num) - 16);
      return rest == Integer(Taste);
    }
    case 2:
      return state == Taste;
    case 3:
      return (state & Byte(~Taste)) != 0;
    default:
      return false;
  }
}

char GetCharG(const CharSet& okset, bool show) {
  for (;;) {
    char c = KbdReadKey();
    if (Accept(c, okset, show)) return c;
  }
}

std::string GetStringG(const CharSet& okset, const std::string& stemp, Integer maxlen) {
  const Integer x1 = GetX(), y1 = GetY();
  std::string text = stemp;
  OutText(text);
  CharSet controls = MakeCharSet({Back, Enter, CtrlX});
  for (;;) {
    CharSet set;
    if (text.empty()) set = okset | MakeCharSet({Enter});
    else if (Integer(text.size()) >= maxlen) set = controls;
    else set = okset | controls;
    bool deleteOk = !text.empty();

    char c = KbdReadKey();
    if (c == 0) {
      // An extended key reaches the filter as two characters, as in GetCharG: the 0 is refused
      // with a beep and the scan code counts as the character of that code. The Delete key's 83
      // is also a typed S; taking the pair here keeps the S out: Delete clears the field.
      Bell();
      char scan = KbdReadKey();
      if (Byte(scan) == DEL) {
        if (!deleteOk) continue;
        c = CtrlX;
      } else {
        c = scan;
        if (!Accept(c, set, true)) continue;
      }
    } else if (!Accept(c, set, true)) {
      continue;
    }

    if (c == Enter) return text;
    if (c == Back && !text.empty()) {
      std::string last(1, text.back());
      Integer w = TextWidth(last), h = TextHeight(last);
      Integer x = GetX(), y = GetY();
      EraseBox(Integer(x - w), y, x, Integer(y + h));
      text.pop_back();
      MoveTo(Integer(x - w), y);
    } else if (c == CtrlX && !text.empty()) {
      EraseBox(x1, y1, Integer(x1 + TextWidth(text)), Integer(y1 + TextHeight(text)));
      MoveTo(x1, y1);
      text.clear();
    } else if (c != Back && c != CtrlX) {
      text += c;
    }
  }
}

// Mended: every entry that exists counts, whether or not it opens for writing, and names are
// compared without case as DOS did; refusing a write is the safe write's business.
bool FileExists(const std::string& FileName) {
  return !FileName.empty() && DosFileExists(FileName);
}

std::string UpCaseStr(const std::string& s) { return DosUpCase(s); }
