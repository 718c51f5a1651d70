// The terminal as a key source before the window opens: standard input in raw mode, with the
// usual escape sequences, Backspace (127) and UTF-8 umlauts turned into PC key codes.
// Owns the saved terminal mode; restores it at exit (every end, a signal's included, goes there).
#pragma once
#include <string>

bool TermIsTerminal();
// Appends the keys the terminal delivers to keys, waiting at most timeout_ms for the first byte
// (-1: forever). False when the terminal has nothing more to give (hang-up, end of input).
bool TermRead(int timeout_ms, std::string& keys);
// Puts the terminal back into the mode it had; safe to call at any time, a signal handler included.
void TermRestore();
