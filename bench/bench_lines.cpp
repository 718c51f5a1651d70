// Line drawing speed: the drawers' load (many short segments at 1024 x 768) and long lines
// clipped from far off the screen. The screen is set up directly; no window is involved.
#include <benchmark/benchmark.h>

#include <iterator>
#include <random>
#include <vector>

#include "platform/framebuffer.h"
#include "render/graph.h"

namespace {

struct Seg {
  Longint x1, y1, x2, y2;
};

void UseScreen(int w, int h) {
  gScreen.w = w;
  gScreen.h = h;
  gScreen.pix.assign(size_t(w) * h, 0);
}

// 180000 segments of up to 12 pixels each way, starting anywhere in [x0, x1] x [y0, y1].
std::vector<Seg> ShortSegs(unsigned seed, int x0, int x1, int y0, int y1) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> px(x0, x1), py(y0, y1), d(-12, 12);
  std::vector<Seg> segs(180000);
  for (Seg& s : segs) {
    s.x1 = px(rng);
    s.y1 = py(rng);
    s.x2 = s.x1 + d(rng);
    s.y2 = s.y1 + d(rng);
  }
  return segs;
}

// Draws all n segments once per iteration in the current colour.
void DrawAll(benchmark::State& state, const Seg* segs, size_t n) {
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) LineL(segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n));
}

// 180000 segments of up to 12 pixels each way, all on the screen: a full redraw of 60000
// triangles of a fitted object.
void BM_ShortLines180k(benchmark::State& state) {
  UseScreen(1024, 768);
  const std::vector<Seg> segs = ShortSegs(7, 12, 1011, 12, 755);
  for (auto _ : state) {
    for (size_t i = 0; i < segs.size(); ++i) {
      SetColor(Word(i & 15));
      LineL(segs[i].x1, segs[i].y1, segs[i].x2, segs[i].y2);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(segs.size()));
}
BENCHMARK(BM_ShortLines180k)->Unit(benchmark::kMillisecond);

// The same load where a zoomed object hangs over the edges: a part of the segments crosses them.
void BM_ShortLinesAcrossEdges180k(benchmark::State& state) {
  UseScreen(1024, 768);
  const std::vector<Seg> segs = ShortSegs(8, -40, 1063, -40, 807);
  DrawAll(state, segs.data(), segs.size());
}
BENCHMARK(BM_ShortLinesAcrossEdges180k)->Unit(benchmark::kMillisecond);

// A fitted mesh: a wavy sheet of 200 x 150 quads, two triangles each, three lines per
// triangle in drawing order, as the drawers give them for a 60000-triangle object.
void BM_MeshRedraw60kTriangles(benchmark::State& state) {
  UseScreen(1024, 768);
  auto X = [](int i, int j) { return Longint(i * 1023 / 200 + (j % 7) - 3); };
  auto Y = [](int i, int j) { return Longint(j * 767 / 150 + (i % 5) - 2); };
  std::vector<Seg> segs;
  for (int j = 0; j < 150; ++j)
    for (int i = 0; i < 200; ++i) {
      const Longint ax = X(i, j), ay = Y(i, j), bx = X(i + 1, j), by = Y(i + 1, j);
      const Longint cx = X(i, j + 1), cy = Y(i, j + 1), dx = X(i + 1, j + 1), dy = Y(i + 1, j + 1);
      segs.insert(segs.end(), {{ax, ay, bx, by}, {bx, by, dx, dy}, {dx, dy, ax, ay},
                               {ax, ay, dx, dy}, {dx, dy, cx, cy}, {cx, cy, ax, ay}});
    }
  DrawAll(state, segs.data(), segs.size());
}
BENCHMARK(BM_MeshRedraw60kTriangles)->Unit(benchmark::kMillisecond);

// Long lines from far off the screen through it, and lines wholly off it.
void BM_LongClippedLines(benchmark::State& state) {
  UseScreen(1024, 768);
  const Seg segs[] = {
      {-2000000000, -1500000000, 2000000000, 1600000000}, {-30000, 300, 30000, 400},
      {500, -30000, 520, 30000},  {2000000000, 5, -2000000000, 760},
      {-5000, -5000, -10, -10},   {-2147483647, 700, 2147483647, 10},
  };
  DrawAll(state, segs, std::size(segs));
}
BENCHMARK(BM_LongClippedLines);

}  // namespace
