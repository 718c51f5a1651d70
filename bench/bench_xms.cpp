// Benchmarks of the extended-memory emulation: whole page moves in both directions (what every
// drawing does per page), the 8-byte point fetch, and allocating and releasing a page.
#include <benchmark/benchmark.h>

#include <vector>

#include "model/xms.h"

namespace {

// 63 * 1024 bytes, exactly what a 63 KB allocation holds, so a whole page move fills the block to
// its last byte.
constexpr Longint Page = 64512;

void BM_PageToBlock(benchmark::State& state) {
  XmsReset();
  std::vector<uint8_t> frame(Page, 7);
  Word h = 0;
  AllocateExtMem(63, h);
  // Handle 0 stands for ordinary memory, whose offset argument is then a RealPtr; a real handle
  // takes a byte offset.
  for (auto _ : state) benchmark::DoNotOptimize(MoveExtMemBlock(Page, 0, RealPtr(frame.data()), h, 0));
  state.SetBytesProcessed(int64_t(state.iterations()) * Page);
  FreeExtMem(h);
}
BENCHMARK(BM_PageToBlock);

void BM_PageFromBlock(benchmark::State& state) {
  XmsReset();
  std::vector<uint8_t> frame(Page);
  Word h = 0;
  AllocateExtMem(63, h);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MoveExtMemBlock(Page, h, 0, 0, RealPtr(frame.data())));
    // Makes the compiler assume frame is read, so the copy cannot be dropped as a dead store.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * Page);
  FreeExtMem(h);
}
BENCHMARK(BM_PageFromBlock);

void BM_PointFetch(benchmark::State& state) {
  XmsReset();
  Word h = 0;
  AllocateExtMem(63, h);
  uint8_t point[8];
  ExtMemPtr off = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MoveExtMemBlock(8, h, off, 0, RealPtr(point)));
    // 64512 is a multiple of 8: after offset 64504 comes 0, and no fetch crosses the block's end.
    off = (off + 8) % Page;
  }
  FreeExtMem(h);
}
BENCHMARK(BM_PointFetch);

void BM_AllocFreePage(benchmark::State& state) {
  XmsReset();
  for (auto _ : state) {
    Word h = 0;
    benchmark::DoNotOptimize(AllocateExtMem(63, h));
    // Released within the iteration, else blocks would pile up over the run.
    FreeExtMem(h);
  }
}
BENCHMARK(BM_AllocFreePage);

}  // namespace
