// The browser over long lists: scanning and sorting 10000 and 32767 names by each sort type, on
// directories whose keys come sorted, reversed, all equal or in two runs; a page key's redraw on
// a list of ten and of 10000 objects (counting the objects it reads); the quick search's worst case.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "state/settings.h"
#include "render/vgainit.h"
#include "browser/dirprint.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "browser/msgwin.h"
#include "model/objekt.h"
#include "platform/dosfiles.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "render/zoom.h"

namespace {

namespace fs = std::filesystem;

// How the sizes and time stamps of a directory run against the order of its names.
enum Folge { Steigend, Fallend, Gleich, ZweiLaeufe };
const char* FolgeName[] = {"sorted", "reversed", "equal", "obt_then_raw"};

// A directory of n objects, made once per (n, order) and removed at the end of the run. Sizes
// are set with ftruncate, so the files take no blocks; names are N00000.OBT upward (with
// ZweiLaeufe every second one a .RAW, so the two searches give two sorted runs).
std::string Ordner(int n, Folge f) {
  static std::map<std::pair<int, int>, std::string> made;
  static struct Aufraeumen {
    ~Aufraeumen() {
      for (auto& [k, d] : made) fs::remove_all(d);
    }
  } aufraeumen;
  auto& d = made[{n, int(f)}];
  if (!d.empty()) return d;
  char tmpl[] = "/tmp/zoxbench-dir-XXXXXX";
  d = mkdtemp(tmpl);
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "N%05d.%s", i, f == ZweiLaeufe && i % 2 ? "RAW" : "OBT");
    const int key = f == Steigend ? i : f == Fallend ? n - i : f == Gleich ? 7 : i;
    const std::string p = d + "/" + name;
    int h = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (h < 0 || ftruncate(h, key) != 0) std::abort();
    close(h);
    const time_t t = time_t(631152000 + 60LL * key);   // from 1990, a minute apart
    timespec ts[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), ts, 0);
  }
  return d;
}

// Args: number of names, order of the keys, sort type.
void BM_ScanAndSort(benchmark::State& state) {
  const int n = int(state.range(0));
  const Folge f = Folge(state.range(1));
  const std::string dir = Ordner(n, f);
  AllocDirTable();
  OBTTyp = Alle;
  SortTyp = Word(state.range(2));
  for (auto _ : state) {
    if (!ReadOBTNamen(dir + "/*")) state.SkipWithError("nothing found");
    benchmark::DoNotOptimize(OBTDir[1].Name.data());
  }
  if (MaxDirNamen != Word(n)) state.SkipWithError("wrong number of rows");
  state.SetLabel(std::string(FolgeName[f]) + (SortTyp == 1 ? " by name" : SortTyp == 2 ? " by time" : " by size"));
  FreeDirTable();
}
BENCHMARK(BM_ScanAndSort)
    ->ArgsProduct({{10000}, {Steigend, Fallend, Gleich, ZweiLaeufe}, {1, 2, 3}})
    ->Args({32767, Steigend, 1})
    ->Args({32767, Fallend, 2})
    ->Args({32767, Gleich, 3})
    ->Unit(benchmark::kMillisecond);

// The directory searches alone, both of them as the scan makes them: the part of the scan the
// table does not own.
void BM_DirectorySearchOnly(benchmark::State& state) {
  const std::string dir = Ordner(int(state.range(0)), Steigend);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DosFindAll(dir + "/*.OBT").size());
    benchmark::DoNotOptimize(DosFindAll(dir + "/*.RAW").size());
  }
}
BENCHMARK(BM_DirectorySearchOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// One object of a few hundred triangles, the picture every row of the long list shows.
std::string BildOrdner() {
  static std::string d;
  if (!d.empty()) return d;
  char tmpl[] = "/tmp/zoxbench-list-XXXXXX";
  d = mkdtemp(tmpl);
  std::string s = "HM_OBT\r\n1.000000\r\n441\r\n";
  for (int y = 0; y <= 20; ++y)
    for (int x = 0; x <= 20; ++x) s += std::to_string(x * 50) + " " + std::to_string(y * 50) + " " + std::to_string((x * y) % 37) + "\r\n";
  s += "800\r\n";
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const int a = y * 21 + x;
      s += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 21) + " 1\r\n";
      s += std::to_string(a + 1) + " " + std::to_string(a + 22) + " " + std::to_string(a + 21) + " 2\r\n";
    }
  std::ofstream(d + "/GITTER.OBT", std::ios::binary) << s;
  static struct Aufraeumen {
    ~Aufraeumen() { fs::remove_all(d); }
  } aufraeumen;
  return d;
}

// The screen rebuild after a page key: the browser's own on a cleared screen.
void Neuaufbau() {
  ClearDevice();
  DirNeuaufbau();
}

// Arg: rows in the list. Every row names the same object; each redraw shows nine of them. On ten
// rows that is Page Down back to row 1; on the long list the page moves on by nine each time.
void BM_PageKeyRedraw(benchmark::State& state) {
  const int n = int(state.range(0));
  setenv("ZOX_DISPLAY", "headless", 1);
  SetDefaults();
  VGAInit();
  AllocFrames();
  AllocDirTable();
  OBTPath = BildOrdner() + "/";
  // A scan of n names grows the table to n rows; then every row names the one object.
  OBTTyp = Alle;
  SortTyp = 1;
  if (!ReadOBTNamen(Ordner(n, Steigend) + "/*") || MaxDirNamen != Word(n)) state.SkipWithError("scan failed");
  for (int i = 1; i <= n; ++i) {
    OBTDir[i].Name = "GITTER.OBT";
    OBTDir[i].OBTTyp = OBT;
  }
  PlaceBrowserWindow();
  AktDirPos = 1;
  for (auto _ : state) {
    AktDirPos = n <= 10 ? 1 : Integer(AktDirPos + 9 > n - 8 ? 1 : AktDirPos + 9);
    Neuaufbau();
  }
  // One more redraw with every row's identification cleared: the rows it fills are the ones read.
  for (int i = 1; i <= n; ++i) OBTDir[i].Kennung = "-";
  Neuaufbau();
  int gelesen = 0;
  for (int i = 1; i <= n; ++i) gelesen += OBTDir[i].Kennung != "-";
  state.counters["objects_read"] = gelesen;
  FreeFrames();
  FreeDirTable();
}
BENCHMARK(BM_PageKeyRedraw)->Arg(10)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);

// The quick search for a letter no name begins with: every row is looked at.
void BM_QuickSearchMiss(benchmark::State& state) {
  const std::string dir = Ordner(10000, Steigend);
  AllocDirTable();
  OBTTyp = Alle;
  SortTyp = 1;
  ReadOBTNamen(dir + "/*");
  for (auto _ : state) benchmark::DoNotOptimize(SuchNamen('Q'));
  FreeDirTable();
}
BENCHMARK(BM_QuickSearchMiss)->Unit(benchmark::kMicrosecond);

}  // namespace
