// Helpers shared by the browser's end-to-end tests: small OBT fixtures and a reader of the
// 3 x 3 list cells of a 640 x 480 snapshot (which cells show a name, counts, a marked name).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "browser/msgwin.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "tests/support/zoxrun.h"
#include "tests/support/headless_screen.h"

// A flat object (wide in x, one unit deep in z): its list picture stays on the cell's middle
// line, clear of the name and count lines. The version line tells fixtures apart.
inline std::string FlatObt(const std::string& version = "1.000000") {
  return Dos("HM_OBT\n" + version + "\n3\n0 0 0\n100 0 0\n50 0 1\n1\n0 1 2 1\n");
}
inline std::string BadObt() { return Dos("NO_OBJECT\n1.000000\n"); }

// Cell c of the list at 640 x 480 (list height 429, thirds at 143 and 286): the regions of its
// name line and of its count line, inside the grid lines.
struct CellBox {
  int x1, x2, nameY1, nameY2, cntY1, cntY2;
};
inline CellBox Cell(int c) {
  int col = c % 3, fromTop = 2 - c / 3;
  int left = col * 213;
  int top = fromTop * 143;
  int bottom = fromTop == 2 ? 429 : (fromTop + 1) * 143;
  return {left + 3, left + 205, top + 3, top + 15, bottom - 25, bottom - 3};
}

// One character per cell 0..8 (cell 0 is key 1, bottom left): '.' nothing, 'o' a row with
// counts, 'F' a row without counts (unreadable), 'm' a row whose texts are in the mark colour 4.
inline std::string Cells(const Snapshot& s) {
  std::string r;
  for (int c = 0; c < 9; ++c) {
    CellBox b = Cell(c);
    long white = s.Count(15, b.x1, b.nameY1, b.x2, b.nameY2);
    long red = s.Count(4, b.x1, b.nameY1, b.x2, b.nameY2);
    long counts = s.Count(15, b.x1, b.cntY1, b.x2, b.cntY2) + s.Count(4, b.x1, b.cntY1, b.x2, b.cntY2);
    if (red > 0 && white == 0)
      r += 'm';
    else if (white > 0)
      r += counts > 0 ? 'o' : 'F';
    else
      r += '.';
  }
  return r;
}

inline int Beeps(const RunResult& r) {
  int n = 0;
  for (char c : r.out) n += c == '\a';
  return n;
}

// The message window's rows (y 432..479) of a 640 x 480 screen.
inline std::vector<uint8_t> WindowRows(const std::vector<uint8_t>& pix) {
  return std::vector<uint8_t>(pix.begin() + 432 * 640, pix.begin() + 480 * 640);
}

// A headless 640 x 480 screen in this process with the default settings, started once, for the
// expected pictures of texts.
inline void ScreenInProcess() {
  static bool started = false;
  if (started) return;
  StartHeadlessWithDefaults();
  started = true;
}

// The message window rows as draw() leaves them on that screen, with the window where the
// browser puts it.
inline std::vector<uint8_t> WindowDrawnBy(const std::function<void()>& draw) {
  ScreenInProcess();
  WinX1 = 0;
  WinY1 = 432;
  WinX2 = 639;
  WinY2 = 479;
  ClearDevice();
  draw();
  return WindowRows(gScreen.pix);
}

// A text line's rows (y0 and the height of a text below it) of that screen, with texts drawn at
// (x, y0), for comparing with a snapshot of the real run.
inline std::vector<uint8_t> TextsDrawn(const std::vector<std::pair<int, std::string>>& at, int y0) {
  ScreenInProcess();
  ClearDevice();
  SetColor(15);
  for (const auto& [x, text] : at) OutTextXY(Integer(x), Integer(y0), text);
  return gScreen.pix;
}

// Whether the snapshot's text line from y0 is lit where want is, whatever the colours; the grid's
// columns of the list are left out.
inline bool SameTextLine(const Snapshot& s, const std::vector<uint8_t>& want, int y0) {
  for (int y = y0; y < y0 + TextHeight("X") + 3; ++y)
    for (int x = 1; x < 639; ++x) {
      if (x == 213 || x == 425) continue;
      if ((s.at(x, y) != 0) != (want[size_t(y) * 640 + x] != 0)) return false;
    }
  return true;
}
