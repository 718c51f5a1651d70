// Speed of the importer on files of 100000 triangles made here: our binary STL, OBJ and PLY
// readers, and the library's reading (OFF, in its child process) for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/import.h"

namespace {

// A grid of 250 x 200 squares, two triangles each, in each format.
struct ImportFiles {
  std::string dir;
  ImportFiles() {
    char tmpl[] = "/tmp/zoxbench-import-XXXXXX";
    dir = mkdtemp(tmpl);
    const int cols = 250, rows = 200, points = (cols + 1) * (rows + 1), faces = 2 * cols * rows;
    // Heights repeat in eleven steps from 0 to 0.10, so the sheet is uneven: i = 1, j = 2 gives 13
    // % 11 = 2 and a height of 0.02.
    auto p = [&](int i, int j, float* v) {
      v[0] = float(i) * 0.04f, v[1] = float(j) * 0.04f, v[2] = float((i * 7 + j * 3) % 11) * 0.01f;
    };
    // Binary STL opens with an 80-byte header, here blanks, followed by the triangle count as four
    // bytes.
    std::string stl(80, ' '), obj, ply, off;
    const uint32_t n = uint32_t(faces);
    stl.append(reinterpret_cast<const char*>(&n), 4);
    ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points) +
          "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces) +
          "\nproperty list uchar int vertex_indices\nend_header\n";
    off = "OFF\n" + std::to_string(points) + " " + std::to_string(faces) + " 0\n";
    char b[96];
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= cols; ++i) {
        float v[3];
        p(i, j, v);
        std::snprintf(b, sizeof b, "%g %g %g\n", v[0], v[1], v[2]);
        obj += "v ";
        obj += b;
        ply += b;
        off += b;
      }
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < cols; ++i) {
        // A row holds cols + 1 = 251 points, one more than its squares. For i = 0, j = 1 the
        // corners are a = 251, c = 252, d = 503 and e = 502.
        const int a = j * (cols + 1) + i, c = a + 1, d = a + cols + 2, e = a + cols + 1;
        const int tris[2][3] = {{a, c, d}, {a, d, e}};
        for (const auto& t : tris) {
          // OBJ numbers its points from 1, PLY and OFF from 0, hence the + 1 only here.
          std::snprintf(b, sizeof b, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
          obj += b;
          std::snprintf(b, sizeof b, "3 %d %d %d\n", t[0], t[1], t[2]);
          ply += b;
          off += b;
          // Twelve floats make one STL record: the first three are the normal, left at zero, the
          // other nine the corners. With the two attribute bytes appended below, a record takes 50
          // bytes.
          float corner[12] = {};
          // Turns a point number back into its column and row: 503 gives 503 % 251 = 1 and 503 /
          // 251 = 2.
          for (int k = 0; k < 3; ++k) p(t[k] % (cols + 1), t[k] / (cols + 1), corner + 3 + 3 * k);
          stl.append(reinterpret_cast<const char*>(corner), 48);
          stl.append(2, '\0');
        }
      }
    // Each stream is a temporary, closed at the end of its statement, so the files are complete
    // before an import opens them.
    std::ofstream(dir + "/grid.stl", std::ios::binary) << stl;
    std::ofstream(dir + "/grid.obj", std::ios::binary) << obj;
    std::ofstream(dir + "/grid.ply", std::ios::binary) << ply;
    std::ofstream(dir + "/grid.off", std::ios::binary) << off;
  }
  ~ImportFiles() { std::filesystem::remove_all(dir); }
};

// The files are made once, at the first call, and shared by the four benchmarks; their directory
// goes when the static is destroyed at exit.
ImportFiles& Files() {
  static ImportFiles files;
  return files;
}

void Import(benchmark::State& state, const char* name) {
  // Calling Files() ahead of the loop keeps the making of the files out of the measured time.
  const std::string path = Files().dir + "/" + name;
  for (auto _ : state) {
    // A fresh mesh for each pass, so nothing carries over from the one before; its destruction is
    // part of the time measured.
    Mesh m;
    std::string fault;
    if (!ImportMesh(path, "grid", m, fault)) state.SkipWithError(fault.c_str());
    benchmark::DoNotOptimize(m.objects.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}

BENCHMARK_CAPTURE(Import, BinaryStl, "grid.stl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, Obj, "grid.obj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, AsciiPly, "grid.ply")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Import, OffByTheLibrary, "grid.off")->Unit(benchmark::kMillisecond);

}  // namespace
