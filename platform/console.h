// The text console: standard output, code page 437 inside the program, UTF-8 outside.
// Leans on the key buffer (platform/keyboard.h) for KeyPressed and ReadKey.
#pragma once
#include <string>

#include "platform/cp437.h"

// Clears the text screen; writes the terminal's clear sequence only when stdout is a terminal.
void ConClrScr();
void ConWrite(const std::string& cp437);
void ConWriteLn(const std::string& cp437 = "");
// Waits ms milliseconds keeping the window up to date; returns at once when headless.
void ConDelay(unsigned ms);
