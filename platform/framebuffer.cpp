// The screen the program draws into: one byte per pixel and the 256 palette registers.
// Owns gScreen; render/graph.cpp sizes it and draws into it, the display and snapshots read it.
#include "platform/framebuffer.h"

Screen gScreen;

void ScreenSetRegister6(int i, uint8_t r6, uint8_t g6, uint8_t b6) {
  if (i < 0 || i > 255) return;
  // The DAC keeps only the low 6 bits of each value, as the VGA does.
  auto to8 = [](uint8_t v) { return uint8_t(((v & 63) * 255 + 31) / 63); };
  gScreen.pal[i][0] = to8(r6);
  gScreen.pal[i][1] = to8(g6);
  gScreen.pal[i][2] = to8(b6);
}
