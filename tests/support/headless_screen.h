// Test support: the one way a test starts a headless screen in its own process (the graphics
// library alone, or the program's graphics start-up with the default settings), and the set of
// lit pixels of the framebuffer.
#pragma once
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/vgainit.h"
#include "state/settings.h"

using Pixels = std::set<std::pair<int, int>>;

// Every pixel that is not colour 0.
inline Pixels Ink() {
  Pixels p;
  for (int y = 0; y < gScreen.h; ++y)
    for (int x = 0; x < gScreen.w; ++x)
      if (gScreen.pix[size_t(y) * gScreen.w + x] != 0) p.insert({x, y});
  return p;
}

// Starts graphics headless, without a snapshot at its close: with detect the SVGA driver in the
// mode detect gives, without it the 16-colour driver. Returns GraphResult.
inline Integer StartHeadless(Integer (*detect)()) {
  setenv("ZOX_DISPLAY", "headless", 1);
  unsetenv("ZOX_SNAPSHOT");
  CloseGraph();
  InstallUserDriver("SVGA256", detect);
  Integer driver = 0, mode = 0;
  InitGraph(driver, mode, "");
  return GraphResult();
}

// Starts graphics headless, without a snapshot at its close, the way zox does: the default
// settings, then VGAInit (640 x 480, 16 colours).
inline void StartHeadlessWithDefaults() {
  setenv("ZOX_DISPLAY", "headless", 1);
  unsetenv("ZOX_SNAPSHOT");
  SetDefaults();
  VGAInit();
}
