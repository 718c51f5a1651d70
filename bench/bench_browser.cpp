// The browser's screen rebuild: the help lines, the grid and nine list pictures, each loaded in
// quiet reading, fitted, drawn and released, over the nine largest bundled samples at 640 x 480.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "browser/dirprint.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "browser/msgwin.h"
#include "model/objekt.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "render/zoom.h"

namespace {

namespace fs = std::filesystem;

// The nine largest .OBT and .RAW files of samples/ (found from the source tree or the current
// directory) entered as rows 1..9; false when there are fewer than nine.
bool NineLargestSamples() {
  const char* src = std::getenv("ZOX_SOURCE_DIR");
  fs::path dir = fs::path(src ? src : ".") / "samples";
  std::vector<std::pair<std::uintmax_t, std::string>> found;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
    if (e.is_regular_file() && (ext == ".OBT" || ext == ".RAW"))
      found.push_back({e.file_size(), e.path().filename().string()});
  }
  if (found.size() < 9) return false;
  std::sort(found.rbegin(), found.rend());
  AllocDirTable();
  OBTPath = dir.string() + "/";
  MaxDirNamen = 9;
  for (int i = 1; i <= 9; ++i) {
    const std::string& n = found[size_t(i - 1)].second;
    OBTDir[i].Name = n;
    OBTDir[i].OBTTyp = toupper(n.back()) == 'W' ? RAW : OBT;
    OBTDir[i].Mark = false;
  }
  return true;
}

void BM_ScreenRebuildNineLargest(benchmark::State& state) {
  setenv("ZOX_DISPLAY", "headless", 1);
  SetDefaults();
  if (!NineLargestSamples()) {
    state.SkipWithError("samples/ holds fewer than nine objects");
    return;
  }
  VGAInit();
  AllocFrames();
  PlaceBrowserWindow();
  AktDirPos = 1;
  for (auto _ : state) {
    ClearDevice();
    DirNeuaufbau();
  }
  std::uintmax_t bytes = 0;
  for (int i = 1; i <= 9; ++i) bytes += fs::file_size(OBTPath + OBTDir[i].Name);
  state.counters["MB_per_rebuild"] = double(bytes) / 1e6;
  FreeFrames();
  FreeDirTable();
}
BENCHMARK(BM_ScreenRebuildNineLargest)->Unit(benchmark::kMillisecond);

}  // namespace
