// Parser for the ZOX_KEYS key script. Leans on the console's code page table for the
// one-character tokens written in UTF-8 (umlauts, sharp s).
#include "platform/keyscript.h"

#include <cctype>

#include "platform/cp437.h"

namespace {

struct NamedKey {
  const char* name;
  bool extended;
  uint8_t code;
};

const NamedKey kNames[] = {
    {"ENTER", false, 13}, {"ESC", false, 27},   {"SPACE", false, 32}, {"TAB", false, 9},
    {"BACK", false, 8},   {"CTRL-X", false, 24}, {"DEL", true, 83},    {"INS", true, 82},
    {"HOME", true, 71},   {"END", true, 79},    {"PGUP", true, 73},   {"PGDN", true, 81},
    {"UP", true, 72},     {"DOWN", true, 80},   {"LEFT", true, 75},   {"RIGHT", true, 77},
    {"F1", true, 59},     {"F2", true, 60},     {"F3", true, 61},     {"F4", true, 62},
    {"F5", true, 63},     {"F6", true, 64},     {"F7", true, 65},     {"F8", true, 66},
    {"F9", true, 67},     {"F10", true, 68},
};

struct Prefix {
  const char* text;
  uint8_t bit;
};
const Prefix kPrefixes[] = {{"LSHIFT+", 2}, {"RSHIFT+", 1}, {"SHIFT+", 2}};

std::string Upper(const std::string& s) {
  std::string u = s;
  for (auto& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The key a token stands for, or false when it is none.
bool KeyOf(const std::string& tok, std::string& keys) {
  if (tok.size() == 1) {
    keys = tok;
    return true;
  }
  int cp = Utf8CharToCp437(tok);
  if (cp >= 0) {
    keys = std::string(1, char(cp));
    return true;
  }
  std::string u = Upper(tok);
  for (const auto& n : kNames) {
    if (u == n.name) {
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
    if (tok.size() > 5 && Upper(tok.substr(0, 5)) == "SNAP:") {
      item.snap = true;
      item.path = tok.substr(5);
      items.push_back(item);
      continue;
    }
    // Prefixes may be stacked (LSHIFT+RSHIFT+UP); what is left after them must be a key.
    std::string rest = tok;
    for (bool found = true; found;) {
      found = false;
      for (const auto& p : kPrefixes) {
        size_t n = std::char_traits<char>::length(p.text);
        if (rest.size() > n && Upper(rest.substr(0, n)) == p.text) {
          item.shift |= p.bit;
          rest = rest.substr(n);
          found = true;
          break;
        }
      }
    }
    if (!KeyOf(rest, item.keys)) {
      err = "unknown key token \"" + tok + "\"";
      return false;
    }
    items.push_back(item);
  }
  return true;
}
