// Code page 437, the program's text inside, against UTF-8, the text outside.
#pragma once
#include <string>

std::string Cp437ToUtf8(const std::string& cp437);
// The code page 437 byte for exactly one UTF-8 encoded character, or -1 when the text is not one
// character or code page 437 has no such character.
int Utf8CharToCp437(const std::string& utf8);
// Text from outside (a file name as the host spells it, UTF-8) in code page 437 for the screen:
// each character code page 437 has becomes its byte; each other character, and each byte that is
// no part of well-formed UTF-8, becomes one '?'.
std::string Utf8ToCp437(const std::string& utf8);
