// One full redraw (clear and draw, fast mode off) of 60000-triangle objects at 1024 x 768 in
// each drawer, in rotation mode, in the pseudo-3D view and in the four-side view. The objects
// are built straight in the page store: a grid mesh, fitted as the viewer fits it. Also one full
// redraw of the largest bundled sample of each drawer, loaded from samples/.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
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
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/projektion.h"
#include "render/vierseiten.h"
#include "render/zeichnen.h"
#include "render/zoom.h"

namespace {

constexpr int Dreiecke = 60000;

void Grafik() {
  static bool an = false;
  if (an) return;
  StartBenchScreen();
  an = true;
}

// A gently curved sheet of nx x ny points, 40 units apart.
PunktRec GitterPunkt(int i, int nx) {
  const int gx = i % nx, gy = i / nx;
  return {Integer(gx * 40 - nx * 20), Integer((gx * gy) % 97 * 3), Integer(gy * 40 - 3000), 0, 0};
}

// Triangle t of the sheet: cell t / 2, upper or lower half.
DEckRec GitterDreieck(int t, int nx, int ny) {
  const int cells = (nx - 1) * (ny - 1);
  const int c = (t / 2) % cells, cx = c % (nx - 1), cy = c / (nx - 1);
  const Word a = Word(cy * nx + cx), b = Word(a + 1), d = Word(a + nx), e = Word(d + 1);
  return t % 2 ? DEckRec{b, e, d, Byte(t % 8)} : DEckRec{a, b, d, Byte(t % 8)};
}

void Schranken(const std::vector<PunktRec>& p) {
  Xmin = Ymin = Zmin = 32767;
  Xmax = Ymax = Zmax = -32768;
  for (const PunktRec& q : p) {
    Xmin = std::min<Longint>(Xmin, q.X); Xmax = std::max<Longint>(Xmax, q.X);
    Ymin = std::min<Longint>(Ymin, q.Y); Ymax = std::max<Longint>(Ymax, q.Y);
    Zmin = std::min<Longint>(Zmin, q.Z); Zmax = std::max<Longint>(Zmax, q.Z);
  }
}

void BaueOBT(int nx, int ny) {
  FreeHandle();
  std::vector<PunktRec> pts;
  for (int i = 0; i < nx * ny; ++i) pts.push_back(GitterPunkt(i, nx));
  for (Longint pg = 0; pg <= Longint(pts.size()) / PunktMaxFrame; ++pg) {
    std::memset(Frame0, 0, PageSize);
    for (Longint s = 0; s < PunktMaxFrame && pg * PunktMaxFrame + s < Longint(pts.size()); ++s)
      PRec[s] = pts[size_t(pg * PunktMaxFrame + s)];
    StorePunktPage(pg);
    PPageAnz = pg + 1;
  }
  for (Longint pg = 0; pg <= Dreiecke / DreieckMaxFrame; ++pg) {
    std::memset(Frame1, 0, PageSize);
    for (Longint s = 0; s < DreieckMaxFrame && pg * DreieckMaxFrame + s < Dreiecke; ++s)
      DRec[s] = GitterDreieck(int(pg * DreieckMaxFrame + s), nx, ny);
    StoreDEckPage(pg);
    DPageAnz = Integer(pg + 1);
  }
  PunktAnz = PunktAnzOBT = Longint(pts.size());
  DEckAnzObt = Dreiecke;
  FStep = Dreiecke / 1500 + 1;
  Schranken(pts);
  PrintObjekt = pts.size() > size_t(PunktMaxFrame) ? PrintOBTBig : PrintOBT;
}

void BaueRAW(int nx, int ny) {
  FreeHandle();
  std::vector<PunktRec> pts;
  for (int i = 0; i < nx * ny; ++i) pts.push_back(GitterPunkt(i, nx));
  Longint pg = 0, s = 0;
  std::memset(Frame0, 0, PageSize);
  for (int t = 0; t < Dreiecke; ++t) {
    const DEckRec d = GitterDreieck(t, nx, ny);
    for (Word n : {d.DPunkt1, d.DPunkt2, d.DPunkt3}) {
      if (s == RAWPunktMaxFrame) {
        StorePunktPage(pg);
        PPageAnz = ++pg;
        s = 0;
      }
      const PunktRec& q = pts[n];
      RRec[s++] = {q.X, q.Y, q.Z, d.Farbe};
    }
  }
  StorePunktPage(pg);
  PPageAnz = pg + 1;
  PunktAnz = PunktAnzOBT = 3 * Dreiecke;
  DEckAnzObt = DEckAnz = Dreiecke;
  FStep = Dreiecke / 1500 + 1;
  ZoomReal = 1;
  Schranken(pts);
  PrintObjekt = PrintRAW;
}

enum Art { Einfach, Drehung, Pseudo3D, VierSeiten };

void Zeichne(benchmark::State& state, void (*baue)(int, int), int nx, int ny, Art art) {
  Grafik();
  baue(nx, ny);
  Ansicht = Vorne;
  FastMode = false;
  ColorMode = 1;
  D3on = art == Pseudo3D;
  Rotation = art == Drehung;
  S4on = art == VierSeiten;
  ZoomFakt();
  WinkelNull();
  if (art == Drehung) { WinkelX = 30; WinkelY = -40; WinkelZ = 50; }
  for (auto _ : state) {
    ClearDevice();
    if (art == VierSeiten) PrintS4OBT();
    else PrintObjekt();
    benchmark::DoNotOptimize(gScreen.pix.data());
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = Dreiecke;
  FreeHandle();
}

}  // namespace

// Small OBT: 96 x 84 = 8064 points, one point page.
BENCHMARK_CAPTURE(Zeichne, PrintOBT, BaueOBT, 96, 84, Einfach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zeichne, PrintOBT_Rotation, BaueOBT, 96, 84, Drehung)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zeichne, PrintOBT_3D, BaueOBT, 96, 84, Pseudo3D)->Unit(benchmark::kMillisecond);
// Large OBT: 250 x 240 = 60000 points, each corner fetched from its page.
BENCHMARK_CAPTURE(Zeichne, PrintOBTBig, BaueOBT, 250, 240, Einfach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zeichne, PrintOBTBig_Rotation, BaueOBT, 250, 240, Drehung)->Unit(benchmark::kMillisecond);
// RAW: 180000 points in 37 pages.
BENCHMARK_CAPTURE(Zeichne, PrintRAW, BaueRAW, 250, 240, Einfach)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Zeichne, PrintRAW_Rotation, BaueRAW, 250, 240, Drehung)->Unit(benchmark::kMillisecond);
// The four-side view draws the object four times.
BENCHMARK_CAPTURE(Zeichne, PrintS4OBT, BaueOBT, 96, 84, VierSeiten)->Unit(benchmark::kMillisecond);

// The projection alone: 60000 triangles' corners, plain and rotated, without drawing.
static void Projektion(benchmark::State& state, bool rot) {
  Rotation = rot;
  D3on = false;
  Zoom = 0.37;
  ZOffsetX = -1900;
  ZOffsetZ = -1500;
  WinkelX = 30; WinkelY = -40; WinkelZ = 50;
  WinkelNeu();
  std::vector<PunktRec> pts;
  for (int i = 0; i < 8064; ++i) pts.push_back(GitterPunkt(i, 96));
  std::vector<DEckRec> tris;
  for (int t = 0; t < Dreiecke; ++t) tris.push_back(GitterDreieck(t, 96, 84));
  for (auto _ : state) {
    Longint sum = 0;
    for (const DEckRec& d : tris) {
      PRec1 = pts[d.DPunkt1];
      PRec2 = pts[d.DPunkt2];
      PRec3 = pts[d.DPunkt3];
      KoordinatenVorne();
      sum += DEckPunkteL[0][0] + DEckPunkteL[2][1];
    }
    benchmark::DoNotOptimize(sum);
  }
  Rotation = false;
}
BENCHMARK_CAPTURE(Projektion, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Projektion, rotation, true)->Unit(benchmark::kMillisecond);

namespace {

// A bundled sample as row 1, loaded as the single view loads it; false when it is missing.
bool LadeBeispiel(const std::string& name) {
  namespace fs = std::filesystem;
  const char* src = std::getenv("ZOX_SOURCE_DIR");
  const fs::path dir = fs::path(src ? src : ".") / "samples";
  std::error_code ec;
  if (!fs::is_regular_file(dir / name, ec)) return false;
  if (!OBTDir) AllocDirTable();
  OBTPath = dir.string() + "/";
  MaxDirNamen = 1;
  OBTDir[1].Name = name;
  OBTDir[1].OBTTyp = name.back() == 'W' ? RAW : OBT;
  OBTDir[1].Mark = false;
  FastRead = false;
  ReadObjekt(1);
  return OBTDir[1].OBTTyp != Fehler;
}

void ZeichneBeispiel(benchmark::State& state, const char* name, PrintProc drawer) {
  Grafik();
  FreeHandle();
  if (!LadeBeispiel(name)) {
    state.SkipWithError("sample not found: set ZOX_SOURCE_DIR or run from the source tree");
    return;
  }
  if (PrintObjekt != drawer) {
    state.SkipWithError("the sample is not drawn by this drawer");
    FreeHandle();
    return;
  }
  Ansicht = Vorne;
  FastMode = D3on = Rotation = S4on = false;
  ColorMode = 1;
  ZoomFakt();
  WinkelNull();
  RedrawEachIteration(state);
  FreeHandle();
}

}  // namespace

BENCHMARK_CAPTURE(ZeichneBeispiel, SPRING_OBT_PrintOBTBig, "SPRING.OBT", PrintOBTBig)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZeichneBeispiel, SPHERE_OBT_PrintOBT, "SPHERE.OBT", PrintOBT)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZeichneBeispiel, TORUS_RAW_PrintRAW, "TORUS.RAW", PrintRAW)->Unit(benchmark::kMillisecond);
