// The PC's key codes, named once: the plain characters the program treats as keys, the scan codes
// of the extended keys (which reach the key buffer as 0, then the code) and the bits of the BIOS
// shift-state byte. Every key source (window, terminal, key script) translates into these.
#pragma once
#include <cstdint>

constexpr uint8_t KeyBack = 8, KeyTab = 9, KeyEnter = 13, KeyCtrlX = 24, KeyEsc = 27, KeySpace = 32;

// F1..F10 are ScanF1..ScanF1 + 9.
constexpr uint8_t ScanF1 = 59, ScanF10 = 68;
constexpr uint8_t ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanLeft = 75, ScanRight = 77,
                  ScanEnd = 79, ScanDown = 80, ScanPgDn = 81, ScanIns = 82, ScanDel = 83;

// The shift-state byte: bit 0 right Shift, 1 left Shift, 2 Ctrl (Strg), 3 Alt, 4 Scroll Lock
// (Rollen), 5 Num Lock, 6 Caps Lock (FShift), 7 Insert.
constexpr uint8_t RShift = 1, LShift = 2, Strg = 4, Alt = 8, Rollen = 16, Num = 32, FShift = 64,
                  InsertOn = 128;
