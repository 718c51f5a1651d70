// The stroked font for code page 437: the embedded Hershey simplex glyphs for ASCII, composed
// umlauts, a sharp s of our own strokes, the full block and a box for everything else, scaled to
// pixel strokes per text size. Owns the unit-glyph table and the per-size caches; leans on the
// generated kHersheyGlyphs / kHersheyCoords.
#include "platform/font.h"

#include <algorithm>
#include <array>
#include <bitset>

namespace {

// Vertical extent of a cell in Hershey units. Capitals run from -12 to the base line at 9, the
// tallest strokes ( ( ) [ ] { } | ) from -16 to 16; one unit more above leaves room for the dots
// of capital umlauts.
constexpr int kCellTop = -17;
constexpr int kCellBottom = 16;
constexpr int kCapTop = -12;
constexpr int kBaseLine = 9;
constexpr int kBlockAdvance = 20;   // as wide as a digit, so a row of blocks covers a text
constexpr int kBoxAdvance = 16;

struct Pt {
  int x, y;
};
struct Dots {
  int cx, cy, off;   // centre and half distance, units
};
struct UnitGlyph {
  int left = 0, right = 0;
  std::vector<std::vector<Pt>> strokes;
  bool hasDots = false;
  Dots dots{};
  bool block = false;
  bool own = true;   // false: the box for a character the face lacks
};

UnitGlyph FromTable(int code) {
  const HersheyGlyph& h = kHersheyGlyphs[code - kHersheyFirst];
  UnitGlyph g;
  g.left = h.left;
  g.right = h.right;
  std::vector<Pt> cur;
  for (int i = 0; i < h.count; ++i) {
    const int x = kHersheyCoords[h.start + 2 * i], y = kHersheyCoords[h.start + 2 * i + 1];
    if (x == kHersheyPenUp) {
      if (!cur.empty()) g.strokes.push_back(cur);
      cur.clear();
    } else {
      cur.push_back({x, y});
    }
  }
  if (!cur.empty()) g.strokes.push_back(cur);
  return g;
}

// Umlaut: the base letter with two dots above its middle, over the x-height for small letters
// and just inside the cell top for capitals.
UnitGlyph Umlaut(char base) {
  UnitGlyph g = FromTable(base);
  int lo = 1000, hi = -1000;
  for (const auto& s : g.strokes)
    for (const Pt& p : s) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  const bool capital = base >= 'A' && base <= 'Z';
  g.hasDots = true;
  g.dots = {(lo + hi) / 2, capital ? kCellTop : -9, capital ? 4 : 3};
  return g;
}

// The face has no sharp s: a stem rising into two bowls, in the proportions of 'b'.
UnitGlyph SharpS() {
  UnitGlyph g;
  g.left = -10;
  g.right = 9;
  g.strokes = {
      {{-6, 9}, {-6, -7}, {-5, -10}, {-4, -11}, {-2, -12}, {0, -12}, {2, -11}, {3, -10}, {4, -8},
       {4, -6}, {3, -5}, {1, -4}, {-1, -4}},
      {{1, -4}, {3, -3}, {5, -1}, {6, 1}, {6, 4}, {5, 7}, {3, 9}, {0, 9}, {-2, 8}},
  };
  return g;
}

UnitGlyph Box() {
  UnitGlyph g;
  g.left = -kBoxAdvance / 2;
  g.right = kBoxAdvance / 2;
  const int x1 = g.left + 3, x2 = g.right - 3;
  g.strokes = {{{x1, kCapTop}, {x2, kCapTop}, {x2, kBaseLine}, {x1, kBaseLine}, {x1, kCapTop}}};
  g.own = false;
  return g;
}

UnitGlyph MakeUnit(int c) {
  switch (c) {
    case 0x84: return Umlaut('a');
    case 0x94: return Umlaut('o');
    case 0x81: return Umlaut('u');
    case 0x8E: return Umlaut('A');
    case 0x99: return Umlaut('O');
    case 0x9A: return Umlaut('U');
    case 0xE1: return SharpS();
    case 219: {
      UnitGlyph g;
      g.right = kBlockAdvance;
      g.block = true;
      return g;
    }
    default: break;
  }
  if (c >= kHersheyFirst && c < kHersheyFirst + kHersheyGlyphCount) return FromTable(c);
  return Box();
}

// Made when first asked for: a run headless draws a handful of characters and should not pay
// for all 256 at every start. The tables live until the program ends and are left to the system
// then, so that an exit walks none of them.
struct UnitTable {
  std::array<UnitGlyph, 256> glyph;
  std::bitset<256> made;
};

const UnitGlyph& UnitGlyphAt(uint8_t c) {
  static UnitTable* const table = new UnitTable;
  if (!table->made[c]) {
    table->glyph[c] = MakeUnit(c);
    table->made[c] = true;
  }
  return table->glyph[c];
}

int ClampSize(int size) { return std::clamp(size, 1, 10); }

int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Units to pixels: 2 * size pixels per 21 units (the capital height), rounded to nearest.
int Px(int units, int size) { return FloorDiv(4 * units * size + 21, 42); }

FontGlyph Scale(const UnitGlyph& u, int size) {
  FontGlyph g;
  g.advance = int16_t(Px(u.right - u.left, size));
  g.block = u.block;
  const int d = std::max(1, Px(2, size));   // side of a dot in pixels
  auto dot = [&](int cx, int cy) {
    for (int row = 0; row < d; ++row)
      g.segs.push_back({int16_t(cx), int16_t(cy + row), int16_t(cx + d - 1), int16_t(cy + row)});
  };
  for (const auto& s : u.strokes) {
    auto px = [&](Pt p) { return Pt{Px(p.x - u.left, size), Px(p.y - kCellTop, size)}; };
    int x1 = 1000, y1 = 1000, x2 = -1000, y2 = -1000;
    for (const Pt& p : s) x1 = std::min(x1, p.x), y1 = std::min(y1, p.y), x2 = std::max(x2, p.x), y2 = std::max(y2, p.y);
    // The face draws its dots (in . : ; ! ? i j) as tiny rings; scaled down to a few pixels
    // their rounded corners make a hook, so they become square dots.
    if (s.size() > 1 && x2 - x1 <= 2 && y2 - y1 <= 2) {
      const Pt c = px({(x1 + x2) / 2, (y1 + y2) / 2});
      dot(c.x - (d - 1) / 2, c.y - (d - 1) / 2);
      continue;
    }
    if (s.size() == 1) {
      const Pt a = px(s[0]);
      g.segs.push_back({int16_t(a.x), int16_t(a.y), int16_t(a.x), int16_t(a.y)});
    }
    for (size_t i = 1; i < s.size(); ++i) {
      const Pt a = px(s[i - 1]), b = px(s[i]);
      g.segs.push_back({int16_t(a.x), int16_t(a.y), int16_t(b.x), int16_t(b.y)});
    }
  }
  if (u.hasDots) {
    // Placed in pixels so that the two dots keep at least one pixel between them.
    const int cx = Px(u.dots.cx - u.left, size), cy = Px(u.dots.cy - kCellTop, size);
    const int off = std::max(1, Px(u.dots.off, size));
    for (int side = -1; side <= 1; side += 2) dot(cx + side * off - (side < 0 ? d - 1 : 0), cy);
  }
  return g;
}

}  // namespace

// One table per text size, made at its first character: a run uses one or two of the ten.
struct SizeTable {
  std::array<FontGlyph, 256> glyph;
  std::bitset<256> made;
};

const FontGlyph& FontGlyphAt(int size, uint8_t c) {
  static SizeTable* tables[11] = {};
  size = ClampSize(size);
  SizeTable*& t = tables[size];
  if (!t) t = new SizeTable;
  if (!t->made[c]) {
    t->glyph[c] = Scale(UnitGlyphAt(c), size);
    t->made[c] = true;
  }
  return t->glyph[c];
}

int FontCellHeight(int size) { return Px(kCellBottom - kCellTop, ClampSize(size)) + 1; }

bool FontHasGlyph(uint8_t c) { return UnitGlyphAt(c).own; }
