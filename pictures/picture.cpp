// Pictures of one object: loading a file through the viewer's reading path into the page store,
// the borrowed screen with its metrics and settings, the drawing in one of the views, and the PNG.
// Owns no program-wide state; leans on the readers, the drawers and four-side view, the fit, the
// graphics surface and the snapshot writer.
#include "pictures/picture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "platform/dosfiles.h"
#include "platform/framebuffer.h"
#include "platform/snapshot.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "render/zeichnen.h"
#include "render/zoom.h"
#include "platform/paths.h"

bool ParsePictureView(const std::string& word, PictureView& view) {
  static const std::pair<const char*, PictureView> kViews[] = {
      {"front", PictureView::Front},   {"top", PictureView::Top},   {"right", PictureView::Right},
      {"3d", PictureView::Pseudo3D}, {"four", PictureView::Four}};
  for (const auto& [name, v] : kViews)
    if (word == name) {
      view = v;
      return true;
    }
  return false;
}

namespace {

// Fast mode's stride is 16 bits.
constexpr Longint kMostStride = 65521;   // the largest prime below 2^16

// The first prime from n on: a stride that divides no row length of a regular mesh (a multiple
// of 10, a power of 2) leaves no stripes of left-out rows.
Longint PrimeFrom(Longint n) {
  auto prime = [](Longint k) {
    if (k < 2) return false;
    for (Longint d = 2; d * d <= k; ++d)
      if (k % d == 0) return false;
    return true;
  };
  while (n < kMostStride && !prime(n)) ++n;
  return std::min(n, kMostStride);
}

// A picture of size x size pixels is drawn alike from this many triangles a pixel as from all of a
// huge object's: its lines still cover what the object covers, and the reading costs a fraction.
constexpr uint64_t kTrianglesPerPixel = 4;

// The stride of RAW lines for a picture of size pixels a side: 1 (every line) unless the file,
// by the length of its first lines, holds many more triangles than the picture shows.
Word RawStrideFor(const std::string& path, int size) {
  if (size <= 0) return 1;
  const uint64_t wanted = kTrianglesPerPixel * uint64_t(size) * uint64_t(size);
  struct stat st {};
  // A plain line of nine numbers is 18 bytes at the least: smaller files are read whole at once.
  if (stat(path.c_str(), &st) != 0 || uint64_t(st.st_size) / 18 <= wanted) return 1;
  char head[4096];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  const ssize_t got = read(fd, head, sizeof head);
  close(fd);
  if (got <= 0) return 1;
  const auto lines = uint64_t(std::count(head, head + got, '\n'));
  // Under two line ends in the first bytes: long lines, not a mesh to thin.
  if (lines < 2) return 1;
  const uint64_t total = uint64_t(st.st_size) * lines / uint64_t(got);
  // Under twice what the picture wants: every line, as a stride of 2 would leave too few.
  if (total / wanted < 2) return 1;
  return Word(PrimeFrom(Longint(std::min<uint64_t>(total / wanted, uint64_t(kMostStride)))));
}

}  // namespace

bool LoadPictureObjekt(const std::string& path, OTyp typ, bool quiet, DirRec& row, std::string& fault,
                       Longint& line, int size) {
  const std::string dir = PathDir(path);
  row = DirRec{};
  row.Name = path.substr(dir.size());
  row.OBTTyp = typ == OBT || typ == RAW ? typ : TypeOfObjectFile(path);
  fault.clear();
  line = 0;
  // A program that never started the viewer has no frames yet; the end releases them.
  if (Frame0 == nullptr) AllocFrames();
  ReadRequest q;
  q.path = path;
  q.typ = row.OBTTyp;
  q.quiet = quiet;
  if (!quiet && q.typ == RAW) q.lineStride = RawStrideFor(path, size);
  // The full reading completes a row of its own: the caller's row takes the counts of what was read.
  DirRec gelesen = row;
  const ReadResult e = ReadObject(q, quiet ? row : gelesen);
  ChooseDrawer(q.typ);
  if (!quiet) {
    if (!e.done) {
      row.OBTTyp = Fehler;
      fault = e.fault;
      line = e.line;
      return false;
    }
    row.PunktAnz = PunktAnz;
    row.DEckAnz = DEckAnzObt;
  }
  if (e.done) return true;
  // Quiet reading says only that the file is faulty: the full reading says where.
  DirRec full;
  full.OBTTyp = TypeOfObjectFile(path);
  q.typ = full.OBTTyp;
  q.quiet = false;
  const ReadResult voll = ReadObject(q, full);
  if (voll.done) {
    FreeHandle();
    fault = "faulty object file";
  } else {
    fault = voll.fault;
    line = voll.line;
  }
  return false;
}

// Whole structures, so that a field added to one of them goes back with the rest.
struct ScreenBorrow::Saved {
  Screen screen;
  ScreenState metrics;
  ViewSettings settings;
  ViewState view;
  GraphState graph;
};

ScreenBorrow::ScreenBorrow() : saved_(new Saved{{}, Bildschirm, Darstellung, View, GetGraphState()}) {
  std::swap(saved_->screen, gScreen);
}

ScreenBorrow::~ScreenBorrow() {
  Saved& s = *saved_;
  std::swap(s.screen, gScreen);
  Bildschirm = s.metrics;
  Darstellung = s.settings;
  View = s.view;
  SetGraphState(s.graph);
  delete saved_;
}

void PictureScreen(int w, int h, bool colour, bool invert) {
  gScreen.w = w;
  gScreen.h = h;
  gScreen.pix.assign(size_t(w) * size_t(h), 0);
  // The palette tables from their start, whatever the borrower's screen had made of them.
  Bildschirm = ScreenState{};
  // The palette of the 256-colour modes, the only ones in which zox shows -I.
  if (invert) SetSW_Weiss();
  else SetWeiss_SW();
  SetVGAPalette();
  XMaxB = Integer(w - 1);
  YMaxB = Integer(h - 1);
  XMaxB2 = Integer(XMaxB / 2);
  YMaxB2 = Integer(YMaxB / 2);
  ColorMode = colour ? 1 : 2;
}

namespace {

// A picture's lines may write each of its pixels this many times over, on average, and each
// triangle so many pixels more (three short lines, the cost of its bytes in the file): a
// finely meshed object is drawn whole, however many its triangles, while an object of huge
// triangles, each across the picture, would cost what their sizes make it (minutes).
constexpr uint64_t kWritesPerPixel = 8;
constexpr uint64_t kWritesPerTriangle = 16;
// One drawing of every stride-th triangle, as fast mode thins it (stride 1: all of them).
void DrawEvery(Longint stride, PictureView view, double scale) {
  const bool raw = PrintObjekt == PrintRAW;
  FastMode = stride > 1;
  // Fast mode draws every FStep-th OBT triangle and every (FStep + 1)-th RAW triangle.
  FStep = Word(raw ? stride - 1 : stride);
  S4on = view == PictureView::Four;
  D3on = view == PictureView::Pseudo3D;
  Ansicht = view == PictureView::Top ? Oben : view == PictureView::Right ? Rechts : Vorne;
  WinkelNull();
  if (S4on) {
    PrintS4OBT();
    return;
  }
  ZoomFakt();
  Zoom *= scale;
  PrintObjekt();
}

}  // namespace

// When the triangles could write more than the budget and its quarter, a sample drawing (every so
// many, within that quarter however large they are) measures what a triangle costs; the picture is
// then drawn thinned to the stride that keeps the whole within the budget, the object's look
// kept as fast mode keeps it: the lines of a dense object still cover what the object covers.
// Up to that quarter above the budget the triangles are drawn whole: they cost no more than the
// sample and its drawing could, and the sample would cost a small object more than its lines.
void DrawPicture(PictureView view, double scale) {
  Rotation = false;
  const Word fStep = FStep;
  const Longint triangles = std::max<Longint>(DEckAnzObt, 1);
  const uint64_t views = view == PictureView::Four ? 4 : 1;
  const uint64_t budget = kWritesPerPixel * uint64_t(gScreen.w) * uint64_t(gScreen.h) +
                          kWritesPerTriangle * views * uint64_t(triangles);
  // The most one triangle can write: three lines across the picture, in each view.
  const uint64_t worst = 3 * uint64_t(std::max(gScreen.w, gScreen.h) + 1) * views;
  Longint stride = 1;
  if (uint64_t(triangles) * worst > budget + budget / 4) {
    const Longint sample = Longint(std::min<uint64_t>((uint64_t(triangles) * worst + budget / 4 - 1) / (budget / 4),
                                                      kMostStride));
    // What the screen held goes back under the drawing; a clear screen needs no copy.
    const bool clear = gScreen.pix.AllZero();
    PixelBuffer before;
    if (!clear) before = gScreen.pix;
    const uint64_t start = PixelsDrawn();
    DrawEvery(sample, view, scale);
    const uint64_t drawn = PixelsDrawn() - start;
    const uint64_t sampled = uint64_t((triangles + sample - 1) / sample);
    // The stride at which the triangles, each costing what the sampled ones cost, keep within
    // the budget.
    const long double need = (long double)triangles * (long double)drawn / ((long double)sampled * budget);
    if (need > 1.0L) stride = PrimeFrom(Longint(std::min<long double>(need, kMostStride - 1)) + 1);
    if (clear) gScreen.pix.Fill(0);
    else gScreen.pix = std::move(before);
  }
  DrawEvery(stride, view, scale);
  FStep = fStep;
  FastMode = false;
}

bool WritePicture(DosTextFile& out, const PictureStyle& style) {
  ScreenBorrow borrow;
  PictureScreen(style.size, style.size, style.colour, style.invert);
  DrawPicture(style.view);
  return WriteSnapshot(out, PictureZlibLevel);
}

bool WritePicture(const std::string& out, const PictureStyle& style) {
  std::vector<uint8_t> buffer(1 << 16);
  DosTextFile file;
  std::string err;
  return file.OpenWrite(out, buffer.data(), buffer.size(), err) && WritePicture(file, style) && file.Commit(err);
}

bool PictureFile(const std::string& in, const std::string& out, const PictureStyle& style, std::string& fault) {
  DirRec row;
  Longint line = 0;
  if (!LoadPictureObjekt(in, Alle, false, row, fault, line)) {
    if (line > 0) fault = "line " + std::to_string(line) + ": " + fault;
    return false;
  }
  const bool ok = WritePicture(out, style);
  FreeHandle();
  if (!ok) fault = "cannot write " + out;
  return ok;
}
