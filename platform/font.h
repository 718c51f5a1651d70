// The stroked font: the Hershey simplex glyphs embedded at build time (gen/hershey_font.cpp,
// made by scripts/hershey2cpp), completed for code page 437 (umlauts, sharp s, the full block, a
// box for what the face lacks) and scaled to pixel strokes per text size. Owns the glyph caches.
#pragma once
#include <cstdint>
#include <vector>

// The embedded table, in Hershey units (y grows downward, 'R' = 0).
constexpr int kHersheyFirst = 32;        // code of the first glyph
constexpr int kHersheyGlyphCount = 95;   // ASCII 32..126
constexpr int kHersheyPenUp = -128;      // an x, y pair of this value lifts the pen
struct HersheyGlyph {
  int8_t left, right;   // bounds; the advance is right - left
  uint16_t start;       // index of the first coordinate in kHersheyCoords
  uint16_t count;       // number of x, y pairs
};
extern const HersheyGlyph kHersheyGlyphs[kHersheyGlyphCount];
extern const int8_t kHersheyCoords[];

// A character at one text size, in pixels relative to the top-left corner of its cell.
struct FontSeg {
  int16_t x1, y1, x2, y2;   // a stroke, both end points drawn
};
struct FontGlyph {
  int16_t advance = 0;          // pen moves right by this much
  bool block = false;           // the full block: fill advance x FontCellHeight
  std::vector<FontSeg> segs;
};

// Sizes 1..10 as the text style gives them; others are clamped into that range.
// Size 4 puts 8 pixels between base line and capital top; other sizes in proportion.
const FontGlyph& FontGlyphAt(int size, uint8_t c);
// Height of every character cell at that size: all strokes of every character lie inside it.
int FontCellHeight(int size);
// True when the character has a drawing of its own (false: it shows as the box).
bool FontHasGlyph(uint8_t c);
