// Test support for the graphics surface: a headless start of the graphics library and the set of
// lit pixels of the framebuffer.
#pragma once
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/framebuffer.h"
#include "render/graph.h"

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
