// Test support for the browser's in-process drawing tests: graphics started headless with the
// default settings, the screen after one drawing on a cleared screen, and colour counts.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "tests/support/headless_screen.h"

struct HeadlessScreen : ::testing::Test {
  static void SetUpTestSuite() {
    StartHeadlessWithDefaults();
  }
  // The screen after draw() on a cleared screen.
  static std::vector<uint8_t> After(const std::function<void()>& draw) {
    ClearDevice();
    draw();
    return gScreen.pix;
  }
  // Pixels of colour c in [x1, x2] x [y1, y2] of the current screen.
  static long Count(uint8_t c, int x1, int y1, int x2, int y2) {
    long n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += gScreen.pix[size_t(y) * gScreen.w + x] == c;
    return n;
  }
};
