// The key script language of ZOX_KEYS: white-space separated tokens, each a key (with optional
// shift prefixes) or a snap:PATH request. Pure parsing; the key buffer (keyboard.cpp) plays it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct KeyScriptItem {
  bool snap = false;
  std::string keys;      // one character, or 0 and the scan code for an extended key
  uint8_t shift = 0;     // shift-state bits the prefixes ask for while this key is handled
  std::string path;      // snap only
};

// Parses the whole script. False on the first token that is no key; err then names it.
bool ParseKeyScript(const std::string& text, std::vector<KeyScriptItem>& items, std::string& err);
