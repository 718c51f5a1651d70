// Pictures: one 256 x 256 picture of a typical bundled object (load, fit, draw, PNG) and a
// contact sheet of 500 objects (four cells across), in this process. The whole process, as a
// file manager runs it, is timed by scripts/bench-pictures.sh.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/sheet.h"

namespace {

namespace fs = std::filesystem;

std::string Sample(const char* name) {
  const char* src = std::getenv("ZOX_SOURCE_DIR");
  return (fs::path(src ? src : ".") / "samples" / name).string();
}

std::string Scratch() { return (fs::temp_directory_path() / ("zox-bench-" + std::to_string(getpid()))).string(); }

void BM_Picture256(benchmark::State& state, const char* name) {
  const std::string in = Sample(name), dir = Scratch();
  fs::create_directories(dir);
  PictureStyle style;
  std::string fault;
  for (auto _ : state)
    if (!PictureFile(in, dir + "/p.png", style, fault)) state.SkipWithError(("no picture: " + fault).c_str());
  fs::remove_all(dir);
}
BENCHMARK_CAPTURE(BM_Picture256, sphere_720_triangles, "SPHERE.OBT")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture256, torus_2302_triangles, "TORUS.RAW")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Picture256, house_66_triangles, "HOUSE.OBT")->Unit(benchmark::kMillisecond);

// 500 inputs: the small and middle-sized samples in turn (66 to 2302 triangles).
void BM_Sheet500(benchmark::State& state) {
  const char* kinds[] = {"SPHERE.OBT", "TORUS.RAW", "HOUSE.OBT", "SCENE.RAW", "CUBES.OBT"};
  const std::string dir = Scratch();
  fs::create_directories(dir);
  std::vector<std::string> inputs;
  for (int i = 0; i < 500; ++i) {
    const std::string from = Sample(kinds[i % 5]);
    inputs.push_back(dir + "/" + std::to_string(i) + fs::path(from).filename().string());
    fs::copy_file(from, inputs.back(), fs::copy_options::overwrite_existing);
  }
  PictureStyle style;
  std::string fault;
  for (auto _ : state)
    if (!WriteSheet(inputs, dir + "/sheet.png", style, 4, nullptr, fault)) state.SkipWithError(fault.c_str());
  fs::remove_all(dir);
}
BENCHMARK(BM_Sheet500)->Unit(benchmark::kMillisecond);

// An object of 100000 splinters, triangles of random corners across the whole object, as a
// hostile file has them: its picture's lines are thinned to the picture's pixels, so that the
// picture costs what its size makes it, however long its triangles' lines are.
void BM_PictureOfSplinters(benchmark::State& state) {
  const std::string dir = Scratch();
  fs::create_directories(dir);
  const std::string in = dir + "/SPLINTERS.RAW";
  {
    FILE* f = std::fopen(in.c_str(), "w");
    uint32_t r = 777;
    auto next = [&r] {
      r = r * 1103515245u + 12345u;
      return double(r >> 8 & 0xFFFF) / 65535.0 * 200.0 - 100.0;
    };
    for (int t = 0; t < 100000; ++t) {
      for (int k = 0; k < 9; ++k) std::fprintf(f, k ? " %.3f" : "%.3f", next());
      std::fputc('\n', f);
    }
    std::fclose(f);
  }
  PictureStyle style;
  style.size = int(state.range(0));
  std::string fault;
  for (auto _ : state)
    if (!PictureFile(in, dir + "/p.png", style, fault)) state.SkipWithError(("no picture: " + fault).c_str());
  fs::remove_all(dir);
}
BENCHMARK(BM_PictureOfSplinters)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

}  // namespace
