// The screen the program draws into: one byte per pixel (the colour number) and 256 palette
// registers of 8-bit RGB. Owns gScreen; render/graph.cpp draws into it, display and snapshots read it.
#pragma once
#include <cstdint>
#include <vector>

struct Screen {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;       // w * h colour numbers, row by row
  uint8_t pal[256][3] = {};       // 8-bit red, green, blue per register
};
extern Screen gScreen;

// Sets register i from a 6-bit VGA value per channel (v * 255 / 63, rounded).
void ScreenSetRegister6(int i, uint8_t r6, uint8_t g6, uint8_t b6);
