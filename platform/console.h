// The text console: standard output, code page 437 inside the program, UTF-8 outside.
// Leans on the key buffer (platform/keyboard.h) for KeyPressed and ReadKey.
#pragma once
#include <string>

std::string Cp437ToUtf8(const std::string& cp437);
// The code page 437 byte for exactly one UTF-8 encoded character, or -1 when the text is not one
// character or code page 437 has no such character.
int Utf8CharToCp437(const std::string& utf8);
// Clears the text screen; writes the terminal's clear sequence only when stdout is a terminal.
void ConClrScr();
void ConWrite(const std::string& cp437);
void ConWriteLn(const std::string& cp437 = "");
// Waits ms milliseconds keeping the window up to date; returns at once when headless.
void ConDelay(unsigned ms);
