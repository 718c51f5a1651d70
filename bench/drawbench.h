// What the drawing benchmarks share: the screen they draw on (headless, 1024 x 768, as -G 3) and
// the redraw they time, the screen cleared and the loaded object drawn by its drawer, once per
// iteration, with the object's triangle count as a counter.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "model/objekt.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/vgainit.h"
#include "render/zeichnen.h"
#include "state/settings.h"

// Headless graphics at 1024 x 768 with the default settings, and the working frames.
inline void StartBenchScreen() {
  setenv("ZOX_DISPLAY", "headless", 1);
  SetDefaults();
  Vid = 3;
  EGAVGA = false;
  VGAInit();
  AllocFrames();
}

inline void RedrawEachIteration(benchmark::State& state) {
  for (auto _ : state) {
    ClearDevice();
    PrintObjekt();
    benchmark::DoNotOptimize(gScreen.pix.data());
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = double(DEckAnzObt);
}
