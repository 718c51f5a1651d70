// The stroked font through the graphics surface: sizes and cell height, widths as the sum of
// advances, the characters of the program's texts (umlauts, sharp s, full block) and the box for
// characters the face lacks, OutText and the current position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "tests/support/headless_screen.h"

namespace {

struct Box {
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
  bool empty() const { return x2 < 0; }
};

Box Bounds(const Pixels& p) {
  Box b;
  for (const auto& [x, y] : p) {
    b.x1 = std::min(b.x1, x);
    b.y1 = std::min(b.y1, y);
    b.x2 = std::max(b.x2, x);
    b.y2 = std::max(b.y2, y);
  }
  return b;
}

// The ink of s drawn alone at (x, y), as offsets from that corner.
Pixels Drawn(const std::string& s, int size, int x = 100, int y = 100) {
  ClearDevice();
  SetTextStyle(SmallFont, HorizDir, Word(size));
  SetColor(15);
  OutTextXY(Integer(x), Integer(y), s);
  Pixels rel;
  for (const auto& [px, py] : Ink()) rel.insert({px - x, py - y});
  return rel;
}

class Font : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StartHeadless(nullptr), grOk); }
  void TearDown() override { CloseGraph(); }
};

TEST_F(Font, CapitalHeightAndCellHeightGrowWithTheSize) {
  // Base line to capital top: 8 pixels at size 4, in proportion above.
  const int capital[3] = {8, 10, 12};
  int lastHeight = 0;
  for (int size = 4; size <= 6; ++size) {
    SCOPED_TRACE(size);
    const Box h = Bounds(Drawn("H", size));
    EXPECT_NEAR(h.y2 - h.y1, capital[size - 4], 1);
    const Integer th = TextHeight("H");
    EXPECT_EQ(TextHeight(""), th);
    EXPECT_EQ(TextHeight("gyp|()"), th);
    EXPECT_GT(th, lastHeight);
    lastHeight = th;
  }
}

TEST_F(Font, EveryCharacterStaysInsideItsCell) {
  for (int size = 4; size <= 6; ++size) {
    for (int c = 1; c < 256; ++c) {
      SCOPED_TRACE(testing::Message() << "size " << size << " char " << c);
      const std::string s(1, char(c));
      const Box b = Bounds(Drawn(s, size));
      if (b.empty()) continue;
      EXPECT_GE(b.y1, 0);
      EXPECT_LT(b.y2, TextHeight(s));
      EXPECT_GE(b.x1, -1);
      EXPECT_LE(b.x2, TextWidth(s));
    }
  }
}

TEST_F(Font, TextWidthIsTheSumOfTheAdvances) {
  const std::string texts[] = {"TAB =Dateimodus  A-Z  =Schnellsuche", "F8 =L\x94schen", "Gr\x94\xE1" "e \xDB\xDB",
                               std::string("\x01\xB0\x80", 3), "iiii", "WWWW"};
  for (int size = 4; size <= 6; ++size) {
    SetTextStyle(SmallFont, HorizDir, Word(size));
    for (const std::string& t : texts) {
      int sum = 0;
      for (char ch : t) sum += TextWidth(std::string(1, ch));
      EXPECT_EQ(TextWidth(t), sum) << t;
    }
    EXPECT_GT(TextWidth("W"), TextWidth("i"));   // proportional
    EXPECT_GT(TextWidth(" "), 0);
    EXPECT_EQ(TextWidth(""), 0);
  }
}

TEST_F(Font, ProgramTextsHaveAGlyphForEveryCharacter) {
  // ASCII, the umlauts, sharp s: each draws ink of its own (space aside) and is no box.
  std::string used;
  for (int c = 33; c < 127; ++c) used += char(c);
  used += "\x84\x94\x81\x8E\x99\x9A\xE1\xDB";
  SetTextStyle(SmallFont, HorizDir, 4);
  const Pixels box = Drawn("\x01", 4);
  for (char ch : used) {
    SCOPED_TRACE(int(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(FontHasGlyph(static_cast<unsigned char>(ch)));
    const Pixels p = Drawn(std::string(1, ch), 4);
    EXPECT_FALSE(p.empty());
    EXPECT_NE(p, box);
  }
  EXPECT_TRUE(Drawn(" ", 4).empty());
}

TEST_F(Font, UmlautsAreTheBaseLetterWithTwoDotsAbove) {
  const std::pair<char, char> pairs[] = {{'\x84', 'a'}, {'\x94', 'o'}, {'\x81', 'u'},
                                         {'\x8E', 'A'}, {'\x99', 'O'}, {'\x9A', 'U'}};
  for (int size = 4; size <= 6; ++size) {
    for (const auto& [umlaut, base] : pairs) {
      SCOPED_TRACE(testing::Message() << "size " << size << " base " << base);
      const Pixels u = Drawn(std::string(1, umlaut), size), b = Drawn(std::string(1, base), size);
      ASSERT_FALSE(b.empty());
      EXPECT_TRUE(std::includes(u.begin(), u.end(), b.begin(), b.end()));
      SetTextStyle(SmallFont, HorizDir, Word(size));
      EXPECT_EQ(TextWidth(std::string(1, umlaut)), TextWidth(std::string(1, base)));
      // The extra ink lies above the letter, with a free row between, in two separate dots.
      Pixels dots;
      std::set_difference(u.begin(), u.end(), b.begin(), b.end(), std::inserter(dots, dots.end()));
      ASSERT_FALSE(dots.empty());
      const Box letter = Bounds(b), d = Bounds(dots);
      EXPECT_LT(d.y2 + 1, letter.y1);
      std::set<int> columns;
      for (const auto& [x, y] : dots) columns.insert(x);
      EXPECT_LT(int(columns.size()), d.x2 - d.x1 + 1);   // a gap between the dots
    }
  }
}

TEST_F(Font, SharpSIsItsOwnLetter) {
  const Pixels s = Drawn("\xE1", 4);
  EXPECT_NE(s, Drawn("B", 4));
  EXPECT_NE(s, Drawn("\x01", 4));
  const Box b = Bounds(s);
  EXPECT_NEAR(b.y2 - b.y1, 8, 1);   // capital height: stem from base line to the top
}

TEST_F(Font, FullBlockFillsItsWholeCell) {
  for (int size = 4; size <= 6; ++size) {
    SCOPED_TRACE(size);
    const Pixels p = Drawn("\xDB", size, 200, 50);
    const int w = TextWidth("\xDB"), h = TextHeight("\xDB");
    ASSERT_GT(w, 0);
    EXPECT_EQ(long(p.size()), long(w) * h);
    const Box b = Bounds(p);
    EXPECT_EQ(b.x1, 0);
    EXPECT_EQ(b.y1, 0);
    EXPECT_EQ(b.x2, w - 1);
    EXPECT_EQ(b.y2, h - 1);
    // A row of blocks leaves no gap between cells.
    EXPECT_EQ(long(Drawn("\xDB\xDB\xDB", size).size()), 3L * w * h);
  }
}

TEST_F(Font, CharactersTheFaceLacksShowAsABox) {
  const Pixels box = Drawn("\x01", 4);
  ASSERT_FALSE(box.empty());
  const Box b = Bounds(box);
  // An outline: its middle is empty.
  EXPECT_EQ(box.count({(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2}), 0u);
  for (int c : {0x02, 0x1F, 0x7F, 0x80, 0xB0, 0xE0, 0xFF}) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(FontHasGlyph(uint8_t(c)));
    EXPECT_EQ(Drawn(std::string(1, char(c)), 4), box);
  }
  // Never skipped: the pen moves on.
  SetTextStyle(SmallFont, HorizDir, 4);
  EXPECT_GT(TextWidth("\x80"), 0);
}

TEST_F(Font, OutTextDrawsAtThePositionAndMovesItOn) {
  const std::string s = "Objekt -> K\x9A" "BEL";
  for (int size = 4; size <= 6; ++size) {
    const Pixels want = Drawn(s, size, 40, 30);
    ClearDevice();
    MoveTo(40, 30);
    OutText(s);
    Pixels got;
    for (const auto& [x, y] : Ink()) got.insert({x - 40, y - 30});
    EXPECT_EQ(got, want);
    EXPECT_EQ(GetX(), 40 + TextWidth(s));
    EXPECT_EQ(GetY(), 30);
    // Two pieces in a row draw the same as the whole text.
    ClearDevice();
    MoveTo(40, 30);
    OutText("Objekt -> ");
    OutText("K\x9A" "BEL");
    Pixels pieces;
    for (const auto& [x, y] : Ink()) pieces.insert({x - 40, y - 30});
    EXPECT_EQ(pieces, want);
  }
  // OutTextXY leaves the position alone.
  MoveTo(5, 6);
  OutTextXY(100, 100, "abc");
  EXPECT_EQ(GetX(), 5);
  EXPECT_EQ(GetY(), 6);
}

TEST_F(Font, TextIsClippedAtTheScreenEdges) {
  SetTextStyle(SmallFont, HorizDir, 6);
  const Pixels whole = Drawn("Ansicht", 6, 10, 10);
  const Pixels cut = Drawn("Ansicht", 6, -10, -5);
  Pixels want;
  for (const auto& [x, y] : whole)
    if (x - 10 >= 0 && y - 5 >= 0) want.insert({x, y});
  EXPECT_EQ(cut, want);
  Drawn("Ansicht", 6, 32000, -32000);   // far off: nothing, no fault
  EXPECT_TRUE(Ink().empty());
}

}  // namespace

namespace {

// The face's dots are tiny rings; scaled down they must stay a compact square, not a hook.
TEST_F(Font, DotsArePunctuationSizedSquares) {
  for (int size = 4; size <= 6; ++size) {
    SCOPED_TRACE(size);
    const Pixels period = Drawn(".", size);
    const Box b = Bounds(period);
    ASSERT_FALSE(b.empty());
    const int side = b.x2 - b.x1 + 1;
    EXPECT_EQ(b.y2 - b.y1 + 1, side);
    EXPECT_EQ(long(period.size()), long(side) * side);   // filled
    EXPECT_LE(side, 2);
    // Low in the cell, below the middle of a capital.
    const Box h = Bounds(Drawn("H", size));
    EXPECT_GT(b.y1, (h.y1 + h.y2) / 2);
    // The colon is two such dots, one above the other.
    const Pixels colon = Drawn(":", size);
    EXPECT_EQ(colon.size(), 2 * period.size());
  }
}

}  // namespace
