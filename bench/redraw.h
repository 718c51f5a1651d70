// The redraw every drawing benchmark times: the screen cleared and the loaded object drawn by its
// drawer, once per iteration, with the object's triangle count as a counter.
#pragma once
#include <benchmark/benchmark.h>

#include "model/objekt.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/zeichnen.h"

inline void RedrawEachIteration(benchmark::State& state) {
  for (auto _ : state) {
    ClearDevice();
    PrintObjekt();
    benchmark::DoNotOptimize(gScreen.pix.data());
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = double(DEckAnzObt);
}
