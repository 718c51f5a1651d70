// Code page 437, the program's text inside, against UTF-8, the text outside.
#pragma once
#include <string>

std::string Cp437ToUtf8(const std::string& cp437);
// The code page 437 byte for exactly one UTF-8 encoded character, or -1 when the text is not one
// character or code page 437 has no such character.
int Utf8CharToCp437(const std::string& utf8);
