// Benchmarks of the object writers: the number formats alone, and whole files of the largest
// objects the formats allow (a RAW object of 20000 triangles into OBT, an OBT object of 60000
// points and 60000 triangles into RAW), written to a temporary directory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "state/settings.h"
#include "model/objekt.h"
#include "model/writers.h"
#include "model/xms.h"
#include "render/zoom.h"

namespace {

struct BenchDir {
  std::string path;
  BenchDir() {
    char tmpl[] = "/tmp/zoxbench-XXXXXX";
    // Falls back to /tmp itself if no directory could be made; the destructor compares against
    // that path so that it never deletes the shared directory.
    path = mkdtemp(tmpl) ? tmpl : "/tmp";
  }
  ~BenchDir() {
    // With an error code remove_all reports failure without throwing, which matters inside a
    // destructor.
    std::error_code ec;
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
  }
};

void BM_PutReal0Scaled(benchmark::State& state) {
  char b[32];
  int64_t v = -2000000;
  for (auto _ : state) {
    // The product reaches about 65 billion in size, past 32 bits, which is why v is an int64_t.
    benchmark::DoNotOptimize(PutReal0(b, v * 32767, 2147483));
    v = v < 2000000 ? v + 7 : -2000000;
  }
}
BENCHMARK(BM_PutReal0Scaled);

void BM_PutReal5(benchmark::State& state) {
  char b[32];
  int64_t v = -32768;
  for (auto _ : state) {
    // v runs through all 65536 values of a signed 16-bit number and then starts again.
    benchmark::DoNotOptimize(PutReal5(b, v, -100));
    v = v < 32767 ? v + 1 : -32768;
  }
}
BENCHMARK(BM_PutReal5);

void Setup(const std::string& dir) {
  AllocFrames();
  XmsReset();
  OBTPath = dir + "/";
}

// 60000 RAW points spread over -200000..200000 (largest magnitude above 32767: scaled).
void BM_RAW2OBT_20000Triangles(benchmark::State& state) {
  BenchDir d;
  Setup(d.path);
  std::vector<Byte> buf(BufMax);
  ReadBuf = buf.data();
  const Longint n = 60000;
  Longint page = 0, slot = 0;
  for (Longint i = 0; i < n; ++i) {
    // A full page is stored only when another point needs room, so the last page, full or partly
    // filled, is always left for the store after the loop.
    if (slot == RAWPunktMaxFrame) {
      // While a page is being stored PPageAnz holds that page's index; only after the last store
      // does it become the number of pages.
      PPageAnz = page;
      StorePunktPage(page++);
      slot = 0;
    }
    // The remainder 0..400000 is shifted to -200000..200000: i = 1 gives -192081, -95271 and -31.
    // The products are taken in 64 bits because 59999 * 104729 is about 6.3 billion.
    RRec[slot++] = {Longint(int64_t(i) * 7919 % 400001 - 200000), Longint(int64_t(i) * 104729 % 400001 - 200000),
                     Longint(-(i * 31 % 200000)), Byte(i % 12)};
  }
  PPageAnz = page;
  StorePunktPage(page);
  PPageAnz = page + 1;
  PunktAnz = PunktAnzOBT = n;
  DEckAnz = DEckAnzObt = n / 3;
  // The largest coordinate over the largest 16-bit value, about 6.10.
  ZoomReal = 200000.0 / 32767.0;
  std::string err;
  for (auto _ : state)
    if (!RAW2OBT("BENCH", err)) state.SkipWithError(err.c_str());
  // n counts points, so this rate is in points, three to a triangle.
  state.SetItemsProcessed(state.iterations() * n);
  FreeHandle();
  // buf is local, so the global pointer must not outlive this function.
  ReadBuf = nullptr;
}
BENCHMARK(BM_RAW2OBT_20000Triangles)->Unit(benchmark::kMillisecond);

// 60000 OBT points (eight pages, so every corner comes through GetPunktOffsetBig) and 60000 triangles.
void BM_Konv2RAW_60000Triangles(benchmark::State& state) {
  BenchDir d;
  Setup(d.path);
  std::vector<Byte> buf(BufMax);
  ReadBuf = buf.data();
  const Longint np = 60000, nd = 60000;
  PPageAnz = 0;
  for (Longint p = 0; p * PunktMaxFrame < np || p == 0; ++p) {
    // Pages are filled to their ends, so the last one can hold entries past np; the counts set
    // further down stay at np and nd.
    for (Longint s = 0; s < PunktMaxFrame; ++s) {
      Longint i = p * PunktMaxFrame + s;
      PRec[s] = {Integer(i % 65536 - 32768), Integer(-(i % 30000)), Integer(i % 999), 0, 0};
    }
    PPageAnz = p;
    StorePunktPage(p);
    PPageAnz = p + 1;
  }
  DPageAnz = 0;
  for (Integer p = 0; p * DreieckMaxFrame < nd; ++p) {
    for (Longint s = 0; s < DreieckMaxFrame; ++s) {
      Longint t = p * DreieckMaxFrame + s;
      // The remainders keep each corner below np, so it names an existing point and fits 16 bits:
      // t = 1 gives corners 1, 14 and 103.
      DRec[s] = {Word(t % np), Word((t * 13 + 1) % np), Word((t * 101 + 2) % np), Byte(t % 8)};
    }
    DPageAnz = p;
    StoreDEckPage(p);
    DPageAnz = Integer(p + 1);
  }
  PunktAnz = PunktAnzOBT = np;
  DEckAnzObt = nd;
  std::string err;
  for (auto _ : state)
    if (!Konv2RAW("BENCH", err)) state.SkipWithError(err.c_str());
  state.SetItemsProcessed(state.iterations() * nd);
  FreeHandle();
  ReadBuf = nullptr;
}
BENCHMARK(BM_Konv2RAW_60000Triangles)->Unit(benchmark::kMillisecond);

}  // namespace
