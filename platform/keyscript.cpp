// Parser for the ZOX_KEYS key script. Leans on the console's code page table for the
// one-character tokens written in UTF-8 (umlauts, sharp s).
#include "platform/keyscript.h"

#include <cctype>

#include "platform/cp437.h"
#include "platform/dosfiles.h"
#include "platform/keys.h"

namespace {

// Turns a script text into items in one pass. ParseKeyScript cuts out a token at white space,
// takes it as a snap request or strips its shift prefixes, and hands what is left to KeyOf, which
// tries a single byte, then the code page, then the name table. Both tables are constant and
// spelled in capitals, so tokens go through DosUpCase before they are compared.
struct NamedKey {
  const char* name;
  bool extended;
  uint8_t code;
};

const NamedKey kNames[] = {
    {"ENTER", false, KeyEnter},  {"ESC", false, KeyEsc},       {"SPACE", false, KeySpace},
    {"TAB", false, KeyTab},      {"BACK", false, KeyBack},     {"CTRL-X", false, KeyCtrlX},
    {"DEL", true, ScanDel},      {"INS", true, ScanIns},       {"HOME", true, ScanHome},
    {"END", true, ScanEnd},      {"PGUP", true, ScanPgUp},     {"PGDN", true, ScanPgDn},
    {"UP", true, ScanUp},        {"DOWN", true, ScanDown},     {"LEFT", true, ScanLeft},
    {"RIGHT", true, ScanRight},  {"F1", true, ScanF1},         {"F2", true, ScanF1 + 1},
    {"F3", true, ScanF1 + 2},    {"F4", true, ScanF1 + 3},     {"F5", true, ScanF1 + 4},
    {"F6", true, ScanF1 + 5},    {"F7", true, ScanF1 + 6},     {"F8", true, ScanF1 + 7},
    {"F9", true, ScanF1 + 8},    {"F10", true, ScanF10},
};

struct Prefix {
  const char* text;
  uint8_t bit;
};
const Prefix kPrefixes[] = {{"LSHIFT+", LShift}, {"RSHIFT+", RShift}, {"SHIFT+", LShift}};

// The key a token stands for, or false when it is none.
bool KeyOf(const std::string& tok, std::string& keys) {
  // Tested before any table, so a letter keeps its case and "+" stands for itself.
  if (tok.size() == 1) {
    keys = tok;
    return true;
  }
  int cp = Utf8CharToCp437(tok);
  if (cp >= 0) {
    keys = std::string(1, char(cp));
    return true;
  }
  std::string u = DosUpCase(tok);
  for (const auto& n : kNames) {
    if (u == n.name) {
      // Built from a character list because a C string would end at the leading 0: "up" gives the
      // two bytes 0 and 72.
      keys = n.extended ? std::string{'\0', char(n.code)} : std::string(1, char(n.code));
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<KeyScriptItem>& items, std::string& err) {
  items.clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    std::string tok = text.substr(i, j - i);
    i = j;

    KeyScriptItem item;
    // A bare "snap:" has no path and falls through to the key test, which refuses it.
    if (tok.size() > 5 && DosUpCase(tok.substr(0, 5)) == "SNAP:") {
      item.snap = true;
      item.path = tok.substr(5);
      items.push_back(item);
      continue;
    }
    // Prefixes may be stacked (LSHIFT+RSHIFT+UP); what is left after them must be a key.
    std::string rest = tok;
    // Each hit searches the table afresh, so prefixes may come in any order: "LSHIFT+RSHIFT+UP"
    // leaves "UP" with shift 2 | 1 = 3.
    for (bool found = true; found;) {
      found = false;
      for (const auto& p : kPrefixes) {
        size_t n = std::char_traits<char>::length(p.text);
        // Strictly longer, so that a prefix never leaves an empty rest: "SHIFT++" is the key "+"
        // with shift.
        if (rest.size() > n && DosUpCase(rest.substr(0, n)) == p.text) {
          item.shift |= p.bit;
          rest = rest.substr(n);
          found = true;
          break;
        }
      }
    }
    if (!KeyOf(rest, item.keys)) {
      // Names the token with its prefixes; the items parsed before it stay in the list.
      err = "unknown key token \"" + tok + "\"";
      return false;
    }
    items.push_back(item);
  }
  return true;
}
