// Benchmarks of the exporters on a surface of 100000 triangles (a 250 x 200 grid of squares,
// every inner position shared by six triangles), plain and packed, and a packed one of 1000000:
// welding, and each format's bytes in memory.
#include <benchmark/benchmark.h>

#include <cmath>

#include "export/formats.h"
#include "export/weld.h"

namespace {

// w x h squares of the given side, two triangles each, the two textures alternating.
Mesh MakeSurface(int w, int h, double step, bool packed) {
  Mesh s;
  s.typ = RAW;
  s.materials = {{"Gras", 85, 255, 85}, {"Erde", 170, 85, 0}};
  MeshObject o;
  o.name = "Flaeche";
  if (packed) o.triangles.PackExactly();   // as a RAW file's reader holds the numbers
  auto at = [step](int i, int j, double* v) {
    // four decimals, as a RAW file writes them
    v[0] = std::round((i * step - 5.0) * 10000) / 10000;
    v[1] = std::round((j * step - 4.0) * 10000) / 10000;
    v[2] = std::round(5000 * std::sin(v[0] * 1.3) * std::cos(v[1] * 0.7)) / 10000;
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      MeshTriangle a{}, b{};
      at(i, j, a.v[0]);
      at(i + 1, j, a.v[1]);
      at(i + 1, j + 1, a.v[2]);
      at(i, j, b.v[0]);
      at(i + 1, j + 1, b.v[1]);
      at(i, j + 1, b.v[2]);
      a.material = b.material = uint16_t((i + j) % 2);
      o.triangles.push_back(a);
      o.triangles.push_back(b);
    }
  s.objects.push_back(std::move(o));
  return s;
}

const Mesh& Surface() {
  static const Mesh m = MakeSurface(250, 200, 0.04, false);
  return m;
}
const Mesh& PackedSurface() {
  static const Mesh m = MakeSurface(250, 200, 0.04, true);
  return m;
}
// 1000000 triangles, packed.
const Mesh& LargeSurface() {
  static const Mesh m = MakeSurface(1000, 500, 0.01, true);
  return m;
}

void BM_Weld(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(Surface().objects[0], true));
  state.SetItemsProcessed(state.iterations() * 300000);
}
BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond);

void BM_WeldPacked(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(PackedSurface().objects[0], true));
  state.SetItemsProcessed(state.iterations() * 300000);
}
BENCHMARK(BM_WeldPacked)->Unit(benchmark::kMillisecond);

// With the colours kept apart, as the ply's vertex colours weld.
void BM_WeldPackedColours(benchmark::State& state) {
  const std::vector<uint32_t> keys = {1, 2};
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(PackedSurface().objects[0], true, &keys));
  state.SetItemsProcessed(state.iterations() * 300000);
}
BENCHMARK(BM_WeldPackedColours)->Unit(benchmark::kMillisecond);

void BM_WeldLarge(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(LargeSurface().objects[0], true));
  state.SetItemsProcessed(state.iterations() * 3000000);
}
BENCHMARK(BM_WeldLarge)->Unit(benchmark::kMillisecond);

// Positions on a grid of quarters, as many modelling programs write them: their doubles end in
// long runs of zero bits, which the hash must spread as well as any others.
void BM_WeldQuarterGrid(benchmark::State& state) {
  static const MeshObject grid = [] {
    MeshObject o;
    for (int j = 0; j < 100; ++j)
      for (int i = 0; i < 150; ++i) {
        const double x = i * 0.25, y = j * 0.25, x1 = x + 0.25, y1 = y + 0.25;
        o.triangles.push_back(MeshTriangle{{{x, y, 0}, {x1, y, 0}, {x1, y1, 0}}, 0});
        o.triangles.push_back(MeshTriangle{{{x, y, 0}, {x1, y1, 0}, {x, y1, 0}}, 0});
      }
    return o;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(grid, true));
  state.SetItemsProcessed(state.iterations() * int64_t(grid.triangles.size()) * 3);
}
BENCHMARK(BM_WeldQuarterGrid)->Unit(benchmark::kMillisecond);

// Whole numbers on a 3-D lattice, as OBT objects hold them: only the top bits of each double are
// set, so the three coordinates' bits overlap wherever the hash folds them together.
void BM_WeldIntegerLattice(benchmark::State& state) {
  static const MeshObject lattice = [] {
    MeshObject o;
    for (int k = 0; k < 40; ++k)
      for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) {
          const double x = i * 100, y = j * 100 - 2000, z = -k * 50;
          o.triangles.push_back(MeshTriangle{{{x, y, z}, {x + 100, y, z}, {x, y + 100, z - 50}}, 0});
        }
    return o;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(IndexObject(lattice, true));
  state.SetItemsProcessed(state.iterations() * int64_t(lattice.triangles.size()) * 3);
}
BENCHMARK(BM_WeldIntegerLattice)->Unit(benchmark::kMillisecond);

template <class F>
void Export(benchmark::State& state, F write) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    write(out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}

void BM_Obj(benchmark::State& s) {
  Export(s, [](std::string& o) {
    std::string mtl;
    WriteObj(Surface(), ExportOptions{}, "x.mtl", o, mtl);
  });
}
void BM_Stl(benchmark::State& s) { Export(s, [](std::string& o) { WriteStl(Surface(), ExportOptions{}, o); }); }
void BM_Ply(benchmark::State& s) { Export(s, [](std::string& o) { WritePly(Surface(), ExportOptions{}, o); }); }
void BM_Glb(benchmark::State& s) { Export(s, [](std::string& o) { WriteGlb(Surface(), ExportOptions{}, o); }); }
void BM_Dxf(benchmark::State& s) { Export(s, [](std::string& o) { WriteDxf(Surface(), ExportOptions{}, o); }); }
void BM_Pov(benchmark::State& s) { Export(s, [](std::string& o) { WritePov(Surface(), o); }); }
void BM_PlyPacked(benchmark::State& s) { Export(s, [](std::string& o) { WritePly(PackedSurface(), ExportOptions{}, o); }); }
void BM_GlbPacked(benchmark::State& s) { Export(s, [](std::string& o) { WriteGlb(PackedSurface(), ExportOptions{}, o); }); }
void BM_PlyLarge(benchmark::State& s) { Export(s, [](std::string& o) { WritePly(LargeSurface(), ExportOptions{}, o); }); }
void BM_GlbLarge(benchmark::State& s) { Export(s, [](std::string& o) { WriteGlb(LargeSurface(), ExportOptions{}, o); }); }
BENCHMARK(BM_Obj)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Glb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlyLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlbLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dxf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pov)->Unit(benchmark::kMillisecond);

}  // namespace
