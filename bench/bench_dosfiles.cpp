// Benchmarks of the case-ignoring name questions a batch asks: a thousand names, none there, in a
// directory of a thousand files, read afresh for each question and from one DosDirListing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dosfiles.h"

namespace {

struct ThousandFiles {
  std::string path;
  ThousandFiles() {
    char tmpl[] = "/tmp/zoxbench-XXXXXX";
    path = mkdtemp(tmpl) ? tmpl : "/tmp";
    for (int i = 0; i < 1000; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/O%04d.RAW", i);
      if (FILE* f = std::fopen((path + name).c_str(), "w")) std::fclose(f);
    }
  }
  ~ThousandFiles() {
    std::error_code ec;
    if (path != "/tmp") std::filesystem::remove_all(path, ec);
  }
};

void Ask(const std::string& dir) {
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/o%04d.obt", i);
    benchmark::DoNotOptimize(DosFileExists(dir + name));
  }
}

void BM_ThousandQuestionsReadingEachTime(benchmark::State& state) {
  ThousandFiles d;
  for (auto _ : state) Ask(d.path);
}
BENCHMARK(BM_ThousandQuestionsReadingEachTime)->Unit(benchmark::kMillisecond);

void BM_ThousandQuestionsOneListing(benchmark::State& state) {
  ThousandFiles d;
  for (auto _ : state) {
    DosDirListing listing(d.path);
    Ask(d.path);
  }
}
BENCHMARK(BM_ThousandQuestionsOneListing)->Unit(benchmark::kMillisecond);

}  // namespace
