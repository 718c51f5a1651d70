// A big object: a finely meshed torus of 1000000 triangles as a RAW file of about 68 MB (the
// mesh of scripts/compare-open.py), generated in a temporary directory. Loaded and drawn once
// as the single view does it, and redrawn at 1024 x 768 with fast mode off, in rotation mode
// and in the plain view.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/drawbench.h"
#include "state/settings.h"
#include "render/vgainit.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/xms.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/zeichnen.h"
#include "render/zoom.h"

namespace {

constexpr int Triangles = 1000000;

struct BigFile {
  std::string dir;
  int64_t bytes = 0;
  BigFile() {
    char tmpl[] = "/tmp/zoxbig-XXXXXX";
    dir = mkdtemp(tmpl);
    const int cells = Triangles / 2;
    const int nu = int(std::sqrt(double(cells) * 2)), nv = cells / nu;
    std::vector<std::string> ring(size_t(nu) * nv);
    char b[96];
    for (int i = 0; i < nu; ++i)
      for (int j = 0; j < nv; ++j) {
        const double a = 2 * M_PI * i / nu, c = 2 * M_PI * j / nv, r = 6.0 + 2.5 * std::cos(c);
        std::snprintf(b, sizeof b, "%.4f %.4f %.4f", r * std::cos(a), 2.5 * std::sin(c), r * std::sin(a));
        ring[size_t(i) * nv + j] = b;
      }
    auto at = [&](int i, int j) -> const std::string& { return ring[size_t(i % nu) * nv + size_t(j % nv)]; };
    FILE* out = std::fopen((dir + "/BIG.RAW").c_str(), "wb");
    int written = 0;
    for (int i = 0; i < nu && written < Triangles; ++i)
      for (int j = 0; j < nv && written < Triangles; ++j) {
        bytes += std::fprintf(out, "%s %s %s\r\n", at(i, j).c_str(), at(i + 1, j).c_str(), at(i, j + 1).c_str());
        if (++written < Triangles) {
          bytes += std::fprintf(out, "%s %s %s\r\n", at(i + 1, j).c_str(), at(i + 1, j + 1).c_str(),
                                at(i, j + 1).c_str());
          ++written;
        }
      }
    std::fclose(out);

    StartBenchScreen();
    XmsReset();
    if (!OBTDir) AllocDirTable();
    OBTPath = dir + "/";
  }
  ~BigFile() { std::filesystem::remove_all(dir); }
};

BigFile& Big() {
  static BigFile file;
  return file;
}

bool Load() {
  MaxDirNamen = 1;
  OBTDir[1] = DirRec{};
  OBTDir[1].Name = "BIG.RAW";
  OBTDir[1].OBTTyp = RAW;
  FastRead = false;
  ReadObjekt(1);
  return OBTDir[1].OBTTyp != Fehler;
}

void Ansehen(bool rotation) {
  Ansicht = Vorne;
  FastMode = D3on = S4on = false;
  Rotation = rotation;
  ColorMode = 1;
  WinkelNull();
  ZoomFakt();
}

// What the single view does from the file name to the first picture (without the status line).
void BM_Big1M_LoadAndDraw(benchmark::State& state) {
  const int64_t bytes = Big().bytes;
  for (auto _ : state) {
    FreeHandle();
    if (!Load()) {
      state.SkipWithError("file read as faulty");
      break;
    }
    Ansehen(false);
    ClearDevice();
    PrintObjekt();
    benchmark::DoNotOptimize(gScreen.pix.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  FreeHandle();
}
BENCHMARK(BM_Big1M_LoadAndDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Redraws of the loaded object (clear and draw, fast mode off), in rotation mode turned as by a
// few keys, or in the plain front view as the fit leaves it: the first picture's drawing alone.
void Redraws(benchmark::State& state, bool rotation) {
  Big();
  FreeHandle();
  if (!Load()) {
    state.SkipWithError("file read as faulty");
    return;
  }
  Ansehen(rotation);
  if (rotation) {
    WinkelX = 30;
    WinkelY = -40;
    WinkelZ = 50;
  }
  RedrawEachIteration(state);
  Rotation = false;
  FreeHandle();
}

void BM_Big1M_RotationRedraw(benchmark::State& state) { Redraws(state, true); }
BENCHMARK(BM_Big1M_RotationRedraw)->Unit(benchmark::kMillisecond);

void BM_Big1M_PlainRedraw(benchmark::State& state) { Redraws(state, false); }
BENCHMARK(BM_Big1M_PlainRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
