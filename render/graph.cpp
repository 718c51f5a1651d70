// The graphics surface: the BGI operations on our own framebuffer with the BGI rules (whole
// screen as viewport, clipping on, both line end points, outline rectangles, top-left text).
// Owns the graphics state (colour, fill, text style, current position, drivers, result); leans
// on platform/framebuffer.h, font.h, display.h, snapshot.h, keyboard.h and process.h.
#include "render/graph.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/env.h"
#include "platform/font.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/snapshot.h"

namespace {

// The linked images: only their addresses matter.
const char kSmallFontImage = 0;
const char kEgaVgaImage = 0;
const char kSvga256Image = 0;

constexpr Integer kUserDriver = 10;   // number InstallUserDriver gives the SVGA driver

bool gActive = false;
Integer gResult = grOk;
Integer (*gSvgaDetect)() = nullptr;
Word gMaxColor = 15;
GraphState gState;
uint8_t& gColor = gState.color;
Word& gFillPattern = gState.fillPattern;
uint8_t& gFillColor = gState.fillColor;
int& gTextSize = gState.textSize;
Integer& gCpX = gState.cpX;
Integer& gCpY = gState.cpY;
uint64_t gDrawn = 0;   // pixels the lines and fills have written, for PixelsDrawn

const uint8_t kVgaPalette6[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

void FillRect(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min<int64_t>(x2, gScreen.w - 1);
  y2 = std::min<int64_t>(y2, gScreen.h - 1);
  if (x1 > x2 || y1 > y2) return;
  gDrawn += uint64_t(x2 - x1 + 1) * uint64_t(y2 - y1 + 1);
  const size_t w = size_t(gScreen.w);
  uint8_t* const pix = gScreen.pix.Span(size_t(y1) * w + size_t(x1), size_t(y2) * w + size_t(x2) + 1);
  for (int64_t y = y1; y <= y2; ++y) std::memset(pix + size_t(y) * w + size_t(x1), c, size_t(x2 - x1 + 1));
}

struct LineSpan {
  int64_t i0, i1, k0, r0;   // steps drawn, minor offset and remainder at the first one
};

// The steps of the line whose pixels are on the screen: the major coordinate bounds the steps
// directly, the minor offset never decreases along the line, so each bound gives one interval.
// T must hold n * 2^33 and more; 128 bits serve every 32-bit line.
template <typename T>
bool ClipSpanIn(int64_t a0, int64_t b0, int sa, int sb, int64_t aLim, int64_t bLim, int64_t n, int64_t m,
                LineSpan& span) {
  auto floorDiv = [](T a, T b) { return a / b - ((a % b != 0) && (a < 0)); };   // b > 0
  T lo = 0, hi = n;
  if (sa > 0) lo = std::max<T>(lo, -a0), hi = std::min<T>(hi, aLim - 1 - a0);
  else lo = std::max<T>(lo, a0 - (aLim - 1)), hi = std::min<T>(hi, a0);
  const T klo = sb > 0 ? -b0 : b0 - (bLim - 1), khi = sb > 0 ? bLim - 1 - b0 : b0;
  if (m == 0) {
    if (klo > 0 || khi < 0) return false;
  } else {
    // k(i) >= klo  <=>  2*i*m + n >= 2*n*klo;  k(i) <= khi  <=>  2*i*m + n < 2*n*(khi + 1).
    lo = std::max<T>(lo, -floorDiv(-(T(n) * (2 * klo - 1)), T(2) * m));
    hi = std::min<T>(hi, floorDiv(T(n) * (2 * khi + 1) - 1, T(2) * m));
  }
  if (lo > hi) return false;
  const T t = T(2) * lo * m + n;
  span = {int64_t(lo), int64_t(hi), int64_t(t / (T(2) * n)), int64_t(t % (T(2) * n))};
  return true;
}

bool ClipSpan(int64_t a0, int64_t b0, int sa, int sb, int64_t aLim, int64_t bLim, int64_t n, int64_t m,
              LineSpan& span) {
  constexpr int64_t kNear = int64_t(1) << 24;   // then every product stays below 2^52
  if (n < kNear && a0 > -kNear && a0 < kNear && b0 > -kNear && b0 < kNear)
    return ClipSpanIn<int64_t>(a0, b0, sa, sb, aLim, bLim, n, m, span);
  return ClipSpanIn<__int128>(a0, b0, sa, sb, aLim, bLim, n, m, span);
}

// Fixed-point minor step for lines shorter than kDdaMax: the quotient is taken in double and
// made larger by 1..3 units of 2^-32; for n below 26580 the error over the whole line stays
// under 1/(2n), the least distance between an ideal offset and the next integer, so the
// stepping gives exactly the offsets of the integer rule below.
constexpr int64_t kDdaMax = 16384;

// 2^48 / n rounded up, for the common short lines: a multiply instead of a division.
constexpr int kRecipCount = 1024;
struct RecipTable {
  uint64_t v[kRecipCount];
  constexpr RecipTable() : v() {
    v[0] = 0;
    for (int n = 1; n < kRecipCount; ++n) v[n] = ((uint64_t(1) << 48) + uint64_t(n) - 1) / uint64_t(n);
  }
};
constexpr RecipTable kRecip;

inline void DdaRun(uint8_t* pix, int64_t off, int64_t stepA, int64_t stepB, int64_t n, int64_t m, int64_t i0,
                   int64_t count, uint8_t c) {
  uint64_t step;
  if (n < kRecipCount) {
    step = ((uint64_t(m) * kRecip.v[n]) >> 16) + 2;
  } else {
    // The quotient is below 2^47, so the signed conversion holds it.
    step = uint64_t(int64_t(double(m) * 4294967296.0 / double(n))) + 2;
  }
  uint64_t acc = uint64_t(i0) * step + (uint64_t(1) << 31);
  gDrawn += uint64_t(count > 0 ? count : 0);
  for (; count > 0; --count) {
    pix[off + int64_t(acc >> 32) * stepB] = c;
    off += stepA;
    acc += step;
  }
}

// Lines that leave the screen or are too long for the fixed-point stepping.
[[gnu::noinline]] void PlotLineSlow(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  const int64_t W = gScreen.w, H = gScreen.h;
  if (W <= 0 || H <= 0) return;
  uint8_t* const pix = gScreen.pix.data();
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int64_t adx = dx * sx, ady = dy * sy;
  const bool xMajor = adx >= ady;
  const int64_t n = std::max(adx, ady), m = std::min(adx, ady);
  const int64_t stepA = xMajor ? sx : sy * W, stepB = xMajor ? sy * W : sx;
  const bool p1In = uint64_t(x1) < uint64_t(W) && uint64_t(y1) < uint64_t(H);
  const bool p2In = uint64_t(x2) < uint64_t(W) && uint64_t(y2) < uint64_t(H);
  if (n == 0) {
    if (p1In) pix[y1 * W + x1] = c, ++gDrawn;
    return;
  }
  const int sa = int(xMajor ? sx : sy), sb = int(xMajor ? sy : sx);
  const int64_t a0 = xMajor ? x1 : y1, b0 = xMajor ? y1 : x1;
  LineSpan span{0, n, 0, n};
  if (!(p1In && p2In) && !ClipSpan(a0, b0, sa, sb, xMajor ? W : H, xMajor ? H : W, n, m, span)) return;
  const int64_t a = a0 + sa * span.i0;
  int64_t count = span.i1 - span.i0 + 1;
  gDrawn += uint64_t(count);
  if (m == 0 && xMajor) {   // horizontal: one run
    std::memset(pix + b0 * W + (sa > 0 ? a : a - (count - 1)), c, size_t(count));
    return;
  }
  if (n < kDdaMax) {
    gDrawn -= uint64_t(count);   // DdaRun counts them
    DdaRun(pix, xMajor ? b0 * W + a : a * W + b0, stepA, stepB, n, m, span.i0, count, c);
    return;
  }
  uint8_t* p = pix + (xMajor ? (b0 + sb * span.k0) * W + a : a * W + b0 + sb * span.k0);
  const int64_t twoM = 2 * m, twoN = 2 * n;
  int64_t r = span.r0;
  // Branch-free stepping: the minor step of a line is as good as random to a predictor.
  for (;;) {
    *p = c;
    if (--count == 0) break;
    r += twoM;
    const int64_t over = -int64_t(r >= twoN);
    p += stepA + (stepB & over);
    r -= twoN & over;
  }
}

// The pixels of a line: one per step i = 0..n along the major axis (n = its length), the
// minor offset at step i being floor((2*i*m + n) / (2*n)) for minor length m, i.e. i*m/n
// rounded with halves away from the start. Clipping picks the range of i whose pixels are on
// the screen, once per line, so a clipped line draws exactly the visible pixels of the whole one.
// The drawers' usual case, a short line wholly on the screen, is kept free of branches that
// depend on the line's direction.
inline void PlotLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t c) {
  const int64_t W = gScreen.w, H = gScreen.h;
  const bool inside = (uint64_t(x1) < uint64_t(W)) & (uint64_t(y1) < uint64_t(H)) & (uint64_t(x2) < uint64_t(W)) &
                      (uint64_t(y2) < uint64_t(H));
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t gx = dx >> 63, gy = dy >> 63;   // 0 or -1
  const int64_t adx = (dx ^ gx) - gx, ady = (dy ^ gy) - gy;
  if (!inside || adx >= kDdaMax || ady >= kDdaMax) {
    PlotLineSlow(x1, y1, x2, y2, c);
    return;
  }
  const int64_t sx = gx | 1, sy = (gy | 1) * W;
  const int64_t major = -int64_t(adx >= ady);   // -1 when x is the major axis
  const int64_t n = (adx & major) | (ady & ~major), m = (ady & major) | (adx & ~major);
  const int64_t stepA = (sx & major) | (sy & ~major), stepB = (sy & major) | (sx & ~major);
  // Only the rows the line crosses: a screen that owes its clear need not be cleared elsewhere.
  uint8_t* const pix = gScreen.pix.Span(size_t(std::min(y1, y2) * W), size_t((std::max(y1, y2) + 1) * W));
  DdaRun(pix, y1 * W + x1, stepA, stepB, n, m, 0, n + 1, c);
}

// The lines of a finely meshed object are a few pixels long. For every line whose steps
// dx, dy both lie in -kKurz..kKurz + 1 the table holds the offsets of its pixels from its
// first point, as DdaRun finds them, the last one repeated up to kKurzPixel entries: such a
// line is a fixed run of writes with no branch that depends on its direction or length.
// Rebuilt for a new screen width.
constexpr uint32_t kKurz = 3, kKurzSeite = 8, kKurzPixel = 5;
struct KurzTabelle {
  int64_t w = -1;
  int32_t off[kKurzSeite * kKurzSeite][kKurzPixel];
};
KurzTabelle gKurz;

// Pixel j (0..n) of the short line with steps dx, dy, as DdaRun places it: x, y from its start.
void KurzPixel(int dx, int dy, int64_t j, int& x, int& y) {
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool xMajor = adx >= ady;
  const int64_t n = xMajor ? adx : ady, m = xMajor ? ady : adx;
  const uint64_t step = ((uint64_t(m) * kRecip.v[n]) >> 16) + 2;
  const int64_t k = int64_t((uint64_t(j) * step + (uint64_t(1) << 31)) >> 32);
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  x = int(sx * (xMajor ? j : k));
  y = int(sy * (xMajor ? k : j));
}

// Most triangles of such an object are smaller still: their three lines cover at most
// kDreiPixel pixels. For every triangle whose steps p2 - p1, p3 - p2 and p1 - p3 lie in the
// range of the line table the triangle table holds its pixels' offsets from p1, each pixel once,
// the first repeated to fill the entry; kKeinDrei marks a triangle with more pixels. One colour
// for all of them, so their order does not matter. Indexed by the biased steps dx2 | dy2 << 3 |
// dx3 << 6 | dy3 << 9.
constexpr int kDreiPixel = 4;
constexpr int16_t kKeinDrei = INT16_MIN;
constexpr int kDreiRand = 4;   // p1 this far inside the screen keeps p2 and p3 on it
struct DreiTabelle {
  int16_t off[kKurzSeite * kKurzSeite * kKurzSeite * kKurzSeite][kDreiPixel];
};
DreiTabelle gDrei;

int64_t gDreiW = -1;   // the screen width the triangle table is built for

void BaueKurz(int64_t W) {
  for (int dy = -int(kKurz); dy < int(kKurzSeite - kKurz); ++dy)
    for (int dx = -int(kKurz); dx < int(kKurzSeite - kKurz); ++dx) {
      const int n = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
      int32_t* o = gKurz.off[(dy + int(kKurz)) * int(kKurzSeite) + dx + int(kKurz)];
      for (int i = 0; i < int(kKurzPixel); ++i) {
        int x, y;
        KurzPixel(dx, dy, std::min(i, n), x, y);
        o[i] = int32_t(y * W + x);
      }
    }
  gKurz.w = W;
}

// Built only for a drawing of many triangles: it costs as much as drawing a few hundred, and
// without it the same pixels are drawn line by line.
void BaueDrei(int64_t W) {
  // The offsets are 16 bits: a wider screen draws through the line table alone.
  const bool drei = W <= 8000;
  for (uint32_t i = 0; i < kKurzSeite * kKurzSeite * kKurzSeite * kKurzSeite; ++i) {
    int16_t* o = gDrei.off[i];
    o[0] = kKeinDrei;
    const int s = int(kKurzSeite - 1), b = int(kKurz);
    const int dx2 = int(i & s) - b, dy2 = int(i >> 3 & s) - b, dx3 = int(i >> 6 & s) - b, dy3 = int(i >> 9 & s) - b;
    const int dx1 = -(dx2 + dx3), dy1 = -(dy2 + dy3);
    if (!drei || dx1 < -b || dx1 > s - b || dy1 < -b || dy1 > s - b) continue;
    const int sx[3] = {0, dx2, dx2 + dx3}, sy[3] = {0, dy2, dy2 + dy3};
    const int ex[3] = {dx2, dx3, dx1}, ey[3] = {dy2, dy3, dy1};
    int px[3 * kKurzPixel], py[3 * kKurzPixel], anz = 0;
    for (int e = 0; e < 3; ++e)
      for (int j = 0; j <= std::max(std::abs(ex[e]), std::abs(ey[e])); ++j) {
        int x, y;
        KurzPixel(ex[e], ey[e], j, x, y);
        x += sx[e], y += sy[e];
        bool neu = true;
        for (int k = 0; k < anz; ++k) neu &= px[k] != x || py[k] != y;
        if (neu) px[anz] = x, py[anz] = y, ++anz;
      }
    if (anz > kDreiPixel) continue;
    for (int k = 0; k < kDreiPixel; ++k) o[k] = int16_t(py[k < anz ? k : 0] * W + px[k < anz ? k : 0]);
  }
  gDreiW = W;
}

void DrawText(int64_t x, int64_t y, const std::string& s) {
  const int h = FontCellHeight(gTextSize);
  for (unsigned char ch : s) {
    const FontGlyph& g = FontGlyphAt(gTextSize, ch);
    if (g.block) {
      if (g.advance > 0) FillRect(x, y, x + g.advance - 1, y + h - 1, gColor);
    } else {
      for (const FontSeg& sg : g.segs) PlotLine(x + sg.x1, y + sg.y1, x + sg.x2, y + sg.y2, gColor);
    }
    x += g.advance;
  }
}

void SnapHandler(const std::string& path) {
  if (gActive && !WriteSnapshot(path)) std::fprintf(stderr, "zox: cannot write snapshot %s\n", path.c_str());
}

}  // namespace

const void* const SmallFontProc = &kSmallFontImage;
const void* const EgaVgaDriverProc = &kEgaVgaImage;
const void* const SVGA256 = &kSvga256Image;

Integer RegisterBGIfont(const void* font) {
  if (font == SmallFontProc) return Integer(SmallFont);
  gResult = grInvalidFont;
  return grInvalidFont;
}

Integer RegisterBGIdriver(const void* driver) {
  if (driver == EgaVgaDriverProc) return VGA;
  if (driver == SVGA256) return kUserDriver;
  gResult = grInvalidDriver;
  return grInvalidDriver;
}

Integer InstallUserDriver(const std::string& name, Integer (*detect)()) {
  // Only the driver linked into the program can be installed; nothing is loaded from disk.
  std::string upper = name;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  if (upper != "SVGA256") {
    gResult = grInvalidDriver;
    return grInvalidDriver;
  }
  gSvgaDetect = detect;
  return kUserDriver;
}

void InitGraph(Integer& driver, Integer& mode, const std::string&) {
  static const int kSvgaSize[5][2] = {{320, 200}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  if (gActive) {
    DisplayClose();
    gActive = false;
  }
  if (driver == Detect) {
    if (gSvgaDetect) {
      driver = kUserDriver;
      mode = gSvgaDetect();
    } else {
      driver = VGA;
      mode = VGAHi;
    }
  }
  int w = 640, h = 480;
  bool svga = false;
  if (driver == kUserDriver) {
    if (mode < 0 || mode > 4) {
      gResult = driver = grInvalidMode;
      return;
    }
    w = kSvgaSize[mode][0];
    h = kSvgaSize[mode][1];
    svga = true;
  } else if (driver == VGA) {
    // Only the 640 x 480 mode of the 16-colour driver is offered.
    if (mode != VGAHi) {
      gResult = driver = grInvalidMode;
      return;
    }
  } else {
    gResult = driver = grInvalidDriver;
    return;
  }
  gScreen.w = w;
  gScreen.h = h;
  gScreen.pix.assign(size_t(w) * h, 0);
  for (int i = 0; i < 256; ++i)
    if (i < 16) ScreenSetRegister6(i, kVgaPalette6[i][0], kVgaPalette6[i][1], kVgaPalette6[i][2]);
    else ScreenSetRegister6(i, 0, 0, 0);
  if (!DisplayOpen(w, h)) {
    gResult = driver = grNotDetected;
    return;
  }
  gActive = true;
  gResult = grOk;
  gMaxColor = svga ? 255 : 15;
  gColor = uint8_t(gMaxColor);
  gFillPattern = SolidFill;
  gFillColor = uint8_t(gMaxColor);
  gTextSize = 4;
  gCpX = gCpY = 0;
  SetExitHook(CloseGraph);
  SetCloseGraphHook(CloseGraph);
  KbdSetSnapHandler(SnapHandler);
}

Integer GraphResult() {
  const Integer r = gResult;
  gResult = grOk;
  return r;
}

std::string GraphErrorMsg(Integer code) {
  switch (code) {
    case grOk: return "No error";
    case grNoInitGraph: return "(BGI) graphics not installed";
    case grNotDetected: return "Graphics hardware not detected";
    case -3: return "Device driver file not found";
    case grInvalidDriver: return "Invalid device driver file";
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found";
    case -9: return "Not enough memory to load font";
    case grInvalidMode: return "Invalid graphics mode for selected driver";
    case grError: return "Graphics error";
    case -12: return "Graphics I/O error";
    case grInvalidFont: return "Invalid font file";
    case -14: return "Invalid font number";
    default: return "Graphics error (" + std::to_string(code) + ")";
  }
}

void CloseGraph() {
  if (!gActive) return;
  gActive = false;
  const char* snap = EnvValue("ZOX_SNAPSHOT");
  if (snap && *snap && !WriteSnapshot(snap)) std::fprintf(stderr, "zox: cannot write snapshot %s\n", snap);
  KbdSetSnapHandler(nullptr);
  DisplayClose();
}

bool GraphActive() { return gActive; }

Integer GetMaxX() { return Integer(gScreen.w - 1); }
Integer GetMaxY() { return Integer(gScreen.h - 1); }

uint64_t PixelsDrawn() { return gDrawn; }

void ClearDevice() {
  gScreen.pix.Fill(0);   // a screen still clear from InitGraph is not written again
  gCpX = gCpY = 0;
}

// A colour number above the highest is cut to its low bits, as the BGI drivers do.
void SetColor(Word c) { gColor = uint8_t(c & gMaxColor); }
Word GetColor() { return gColor; }
GraphState GetGraphState() { return gState; }
void SetGraphState(const GraphState& state) { gState = state; }
Word GetMaxColor() { return gMaxColor; }

void LineL(Longint x1, Longint y1, Longint x2, Longint y2) { PlotLine(x1, y1, x2, y2, gColor); }

void Line(Integer x1, Integer y1, Integer x2, Integer y2) { PlotLine(x1, y1, x2, y2, gColor); }

[[gnu::noinline]] void TriangleLang(Longint x1, Longint y1, Longint x2, Longint y2, Longint x3, Longint y3) {
  PlotLine(x1, y1, x2, y2, gColor);
  PlotLine(x2, y2, x3, y3, gColor);
  PlotLine(x3, y3, x1, y1, gColor);
}

// A triangle of TrianglesL that the triangle table does not hold, in colour c: its three lines
// from the line table when they are short and on the screen, else as LineL draws them.
[[gnu::noinline]] void DreieckEinzeln(const Longint* sx, const Longint* sy, const int* q, uint8_t c) {
  const uint32_t W = uint32_t(gScreen.w), H = uint32_t(gScreen.h);
  const uint32_t x1 = uint32_t(sx[q[0]]), y1 = uint32_t(sy[q[0]]), x2 = uint32_t(sx[q[1]]);
  const uint32_t y2 = uint32_t(sy[q[1]]), x3 = uint32_t(sx[q[2]]), y3 = uint32_t(sy[q[2]]);
  const uint32_t dx2 = x2 - x1 + kKurz, dy2 = y2 - y1 + kKurz, dx3 = x3 - x2 + kKurz;
  const uint32_t dy3 = y3 - y2 + kKurz, dx1 = x1 - x3 + kKurz, dy1 = y1 - y3 + kKurz;
  const bool kurz = ((dx2 | dy2 | dx3 | dy3 | dx1 | dy1) < kKurzSeite) & (x1 < W) & (x2 < W) & (x3 < W) &
                    (y1 < H) & (y2 < H) & (y3 < H);
  if (!kurz) {
    gColor = c;
    TriangleLang(sx[q[0]], sy[q[0]], sx[q[1]], sy[q[1]], sx[q[2]], sy[q[2]]);
    return;
  }
  // Every offset is read before the first pixel is written: a byte store could alias them.
  const int32_t* a = gKurz.off[dy2 * kKurzSeite + dx2];
  const int32_t* b = gKurz.off[dy3 * kKurzSeite + dx3];
  const int32_t* d = gKurz.off[dy1 * kKurzSeite + dx1];
  const int32_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4];
  const int32_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4];
  const int32_t d0 = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4];
  uint8_t* const pix = gScreen.pix.data();
  uint8_t* const p1 = pix + (size_t(y1) * W + x1);
  uint8_t* const p2 = pix + (size_t(y2) * W + x2);
  uint8_t* const p3 = pix + (size_t(y3) * W + x3);
  p1[a0] = c, p1[a1] = c, p1[a2] = c, p1[a3] = c, p1[a4] = c;
  p2[b0] = c, p2[b1] = c, p2[b2] = c, p2[b3] = c, p2[b4] = c;
  p3[d0] = c, p3[d1] = c, p3[d2] = c, p3[d3] = c, p3[d4] = c;
  gDrawn += 15;
}

void TrianglesL(const Longint* sx, const Longint* sy, const int* q, const Word* farbe, size_t n) {
  if (n == 0) return;
  const uint32_t W = uint32_t(gScreen.w), H = uint32_t(gScreen.h);
  if (gKurz.w != int64_t(W)) BaueKurz(W);
  if (gDreiW != int64_t(W) && n >= 64) BaueDrei(W);
  uint8_t* const pix = gScreen.pix.data();
  // SetColor's cut to the highest colour number, which fits a byte.
  const uint8_t maske = uint8_t(gMaxColor);
  // The first corners far enough inside the screen for the triangle table; none on a tiny one,
  // nor before the table is built.
  const uint32_t innenW = W > 2 * kDreiRand && gDreiW == int64_t(W) ? W - 2 * kDreiRand : 0;
  const uint32_t innenH = H > 2 * kDreiRand ? H - 2 * kDreiRand : 0;
  uint64_t tabelle = 0;   // triangles drawn from the table, four pixels each
  for (size_t t = 0; t < n; ++t, q += 3) {
    const uint8_t c = uint8_t(farbe[t]) & maske;
    // Unsigned, so that far points wrap instead of overflowing; only on-screen points go on.
    const uint32_t x1 = uint32_t(sx[q[0]]), y1 = uint32_t(sy[q[0]]), x2 = uint32_t(sx[q[1]]);
    const uint32_t y2 = uint32_t(sy[q[1]]), x3 = uint32_t(sx[q[2]]), y3 = uint32_t(sy[q[2]]);
    const uint32_t dx2 = x2 - x1 + kKurz, dy2 = y2 - y1 + kKurz, dx3 = x3 - x2 + kKurz, dy3 = y3 - y2 + kKurz;
    const bool drei = ((dx2 | dy2 | dx3 | dy3) < kKurzSeite) & (x1 - kDreiRand < innenW) & (y1 - kDreiRand < innenH);
    if (drei) {
      const int16_t* const o = gDrei.off[dx2 | dy2 << 3 | dx3 << 6 | dy3 << 9];
      const int32_t o0 = o[0], o1 = o[1], o2 = o[2], o3 = o[3];
      if (o0 != kKeinDrei) {
        uint8_t* const p1 = pix + (size_t(y1) * W + x1);
        p1[o0] = c, p1[o1] = c, p1[o2] = c, p1[o3] = c;
        ++tabelle;
        continue;
      }
    }
    DreieckEinzeln(sx, sy, q, c);
  }
  gDrawn += 4 * tabelle;
  gColor = uint8_t(farbe[n - 1]) & maske;
}

void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2) {
  PlotLine(x1, y1, x2, y1, gColor);
  PlotLine(x2, y1, x2, y2, gColor);
  PlotLine(x2, y2, x1, y2, gColor);
  PlotLine(x1, y2, x1, y1, gColor);
}

void SetFillStyle(Word pattern, Word color) {
  gFillPattern = pattern;
  gFillColor = uint8_t(color & gMaxColor);
}

// The empty fill is the background colour whatever colour came with it; every other pattern
// is drawn solid (the program uses none of the hatched ones).
void Bar(Integer x1, Integer y1, Integer x2, Integer y2) {
  FillRect(x1, y1, x2, y2, gFillPattern == EmptyFill ? 0 : gFillColor);
}

// There is one stroked font and it is written horizontally, whatever font and direction come.
void SetTextStyle(Word, Word, Word size) { gTextSize = std::clamp<int>(size, 1, 10); }

void OutTextXY(Integer x, Integer y, const std::string& s) { DrawText(x, y, s); }

void MoveTo(Integer x, Integer y) {
  gCpX = x;
  gCpY = y;
}
Integer GetX() { return gCpX; }
Integer GetY() { return gCpY; }

void OutText(const std::string& s) {
  DrawText(gCpX, gCpY, s);
  gCpX = Integer(gCpX + TextWidth(s));
}

Integer TextWidth(const std::string& s) {
  int w = 0;
  for (unsigned char ch : s) w += FontGlyphAt(gTextSize, ch).advance;
  return Integer(w);
}

Integer TextHeight(const std::string&) { return Integer(FontCellHeight(gTextSize)); }

void SetColorRegisters(const Byte* rgb6, int first, int count) {
  for (int i = 0; i < count; ++i) {
    const int reg = first + i;
    if (reg < 0 || reg > 255) continue;
    ScreenSetRegister6(reg, rgb6[3 * i], rgb6[3 * i + 1], rgb6[3 * i + 2]);
  }
}
