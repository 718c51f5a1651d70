// Speed of the two object readers on the largest files they meet: an OBT object at both limits
// (60000 points, 60000 triangles), a RAW file of 100000 triangles and one of 20000 triangles in
// reals of 16 and 17 digits, generated in a temporary directory and loaded through ReadObjekt as
// the single view does, with and without the wide registers; plus the quiet preview reads.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/widelines.h"
#include "model/xms.h"

namespace {

struct Files {
  std::string dir;
  int64_t obtBytes = 0, rawBytes = 0, longBytes = 0;
  Files() {
    char tmpl[] = "/tmp/zoxbench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::mt19937 rng(7);
    std::string s = "HM_OBT\r\n1.000000\r\n60000\r\n";
    std::uniform_int_distribution<int> coord(-32768, 32767), nr(0, 59999), col(0, 7);
    for (int i = 0; i < 60000; ++i)
      s += std::to_string(coord(rng)) + " " + std::to_string(coord(rng)) + " " + std::to_string(coord(rng)) + "\r\n";
    s += "60000\r\n";
    for (int i = 0; i < 60000; ++i)
      s += std::to_string(nr(rng)) + " " + std::to_string(nr(rng)) + " " + std::to_string(nr(rng)) + " " +
           std::to_string(col(rng)) + "\r\n";
    std::ofstream(dir + "/BIG.OBT", std::ios::binary) << s;
    obtBytes = int64_t(s.size());

    std::string r;
    r.reserve(8 << 20);
    std::uniform_real_distribution<double> real(-99.9999, 99.9999);
    char b[32];
    for (int i = 0; i < 100000; ++i) {
      if (i % 10000 == 0) r += "Teil " + std::to_string(i / 10000) + "\r\n";
      for (int k = 0; k < 9; ++k) {
        std::snprintf(b, sizeof b, k ? " %.4f" : "%.4f", real(rng));
        r += b;
      }
      r += i % 3 ? "\r\n" : " qx_Textur3\r\n";
    }
    std::ofstream(dir + "/BIG.RAW", std::ios::binary) << r;
    rawBytes = int64_t(r.size());

    // Reals of 16 and 17 digits, as exporters write full doubles: past the short exact path.
    std::string l;
    for (int i = 0; i < 20000; ++i) {
      for (int k = 0; k < 9; ++k) {
        std::snprintf(b, sizeof b, k ? " %.15f" : "%.15f", real(rng));
        l += b;
      }
      l += "\r\n";
    }
    std::ofstream(dir + "/LONG.RAW", std::ios::binary) << l;
    longBytes = int64_t(l.size());

    setenv("ZOX_DISPLAY", "headless", 1);
    AllocFrames();
    XmsReset();
    AllocDirTable();
    OBTPath = dir + "/";
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

Files& Data() {
  static Files files;
  return files;
}

void Load(benchmark::State& state, const char* name, OTyp typ, bool quiet, int64_t bytes) {
  for (auto _ : state) {
    OBTDir[1] = DirRec{};
    OBTDir[1].Name = name;
    OBTDir[1].OBTTyp = typ;
    FastRead = quiet;
    ReadObjekt(1);
    if (OBTDir[1].OBTTyp == Fehler) state.SkipWithError("file read as faulty");
    benchmark::DoNotOptimize(Xmax);
    FreeHandle();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ReadOBT_60000(benchmark::State& state) { Load(state, "BIG.OBT", OBT, false, Data().obtBytes); }
void BM_ReadRAW_100000(benchmark::State& state) { Load(state, "BIG.RAW", RAW, false, Data().rawBytes); }
void BM_ReadRAW_LongReals_20000(benchmark::State& state) { Load(state, "LONG.RAW", RAW, false, Data().longBytes); }
// The same without the wide registers, as a processor without AVX2 reads.
void Narrow(benchmark::State& state, const char* name, OTyp typ, int64_t bytes) {
  const bool wide = WideLinesOn;
  WideLinesOn = false;
  Load(state, name, typ, false, bytes);
  WideLinesOn = wide;
}
void BM_ReadOBT_60000_Narrow(benchmark::State& state) { Narrow(state, "BIG.OBT", OBT, Data().obtBytes); }
void BM_ReadRAW_100000_Narrow(benchmark::State& state) { Narrow(state, "BIG.RAW", RAW, Data().rawBytes); }
void BM_ReadOBT_60000_Quiet(benchmark::State& state) { Load(state, "BIG.OBT", OBT, true, Data().obtBytes); }
void BM_ReadRAW_100000_Quiet(benchmark::State& state) { Load(state, "BIG.RAW", RAW, true, Data().rawBytes); }

BENCHMARK(BM_ReadOBT_60000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRAW_100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRAW_LongReals_20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOBT_60000_Narrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRAW_100000_Narrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOBT_60000_Quiet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRAW_100000_Quiet)->Unit(benchmark::kMillisecond);

}  // namespace
