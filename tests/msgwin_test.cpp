// The message window in-process on the headless 640 x 480 screen: its frame and clearing, the
// centring rules with TextX/TextY, and every fixed text, each compared with the expected line
// drawn by hand at the position the layout rules give.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "browser/msgwin.h"
#include "input/getkeyg.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "tests/support/drawn_screen.h"

namespace {

// Each test starts from a blank screen with the window set to the bottom 48 rows, 432 to 479. The
// drawing routines read these bounds as shared globals, so a test that changes them affects only
// itself.
struct MsgWin : HeadlessScreen {
  void SetUp() override {
    // The tests use fixed pixel positions, so on a screen of another size the setup stops here.
    ASSERT_EQ(XMaxB, 639);
    ASSERT_EQ(YMaxB, 479);
    WinX1 = 0;
    WinY1 = 432;
    WinX2 = 639;
    WinY2 = 479;
    ClearDevice();
  }
  // The cleared, framed window with text lines at the given tops, each centred on x = 319.
  static std::vector<uint8_t> Expected(const std::vector<std::pair<std::string, int>>& lines) {
    // Halving is whole-number division: a text 153 pixels wide starts at 319 - 76 = 243. The y of
    // a pair is the top of the text, not its middle.
    return After([&] {
      SetColor(15);
      Rectangle(0, 432, 639, 479);
      for (auto& [text, y] : lines) OutTextXY(Integer(319 - TextWidth(text) / 2), Integer(y), text);
    });
  }
  // Counts the bell characters f writes to standard output. Googletest allows one capture at a
  // time, so calls must not be nested; the flush pushes buffered bytes out before the text is
  // collected.
  static int Bells(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    int n = 0;
    for (char c : out) n += c == '\a';
    return n;
  }
};

TEST_F(MsgWin, SetWinClearsOnlyTheWindowAndFramesIt) {
  // Colour 9 is neither the cleared 0 nor the frame's 15, so old, cleared and framed pixels can be
  // told apart.
  SetFillStyle(SolidFill, 9);
  Bar(0, 0, 639, 479);
  SetWin();
  EXPECT_EQ(gScreen.pix[431 * 640 + 100], 9);   // just above the window: untouched
  for (int x : {0, 300, 639}) {
    EXPECT_EQ(gScreen.pix[432 * 640 + x], 15);
    EXPECT_EQ(gScreen.pix[479 * 640 + x], 15);
  }
  // The inside without the frame is 46 rows of 638 pixels. Two counts show whether a failure left
  // the old fill or drew something else.
  long inside9 = 0, inside0 = 0;
  for (int y = 433; y <= 478; ++y)
    for (int x = 1; x <= 638; ++x) {
      inside9 += gScreen.pix[y * 640 + x] == 9;
      inside0 += gScreen.pix[y * 640 + x] == 0;
    }
  EXPECT_EQ(inside9, 0);
  EXPECT_EQ(inside0, 46 * 638);
}

TEST_F(MsgWin, CenteredLineSetsTextXAndTextY) {
  const std::string t = "Objekt -> ROBOT.OBT";
  auto got = After([&] {
    SetWin();
    PrintWinTextCenter(t);
  });
  Integer w = TextWidth(t);
  EXPECT_EQ(TextY, 432 + 47 / 2 - 10);
  // TextX ends at the right edge of the text: a width of 153 starts at 243 and leaves 396.
  EXPECT_EQ(TextX, 319 - w / 2 + w);
  EXPECT_EQ(got, Expected({{t, 445}}));
}

TEST_F(MsgWin, WideTextIsNotShortenedAndStartsLeftOfTheScreen) {
  const std::string t(200, 'W');
  PrintWinTextCenter(t);
  Integer w = TextWidth(t);
  ASSERT_GT(w, 640);
  // Taking the width off TextX gives back the start column, which is negative from a width of 641
  // on: 319 - 320 = -1.
  EXPECT_EQ(TextX - w, 319 - w / 2);
  EXPECT_LT(TextX - w, 0);
}

TEST_F(MsgWin, HelpLinesOfEachMode) {
  struct Case {
    void (*routine)();
    std::string upper, lower;
  };
  // A hex escape runs on while hex digits follow. The s after \x94 ends it; a letter from a to f
  // there would be swallowed.
  const std::vector<Case> cases = {
      {VerzeichnisModeInfo, "TAB =Dateimodus  A-Z  =Schnellsuche  1-9 =Objektansicht",
       "POS1 ,ENDE ,BILD AUF/AB ,SHIFT BILD AUF/AB =bewegen"},
      {DateiModeInfo, "TAB =Verzeichnismodus  A-Z  =Schnellsuche  1-9 =markieren",
       "F4 =Konvertieren    F6  =Umbennen     F8 =L\x94schen"},
      {KonvertModeInfo, "SPACE =Verzeichnismodus ", "F1 =OBT     F2 =RAW    F3 =POV    F4 =Vivid    F5 =DXF"},
  };
  // Two lines about the line 10 pixels above the window's middle (455), one text height away.
  Integer h = TextHeight("X");
  for (const Case& c : cases) {
    TextX = 1234;
    auto got = After(c.routine);
    // With a text height of 8 the tops are 437 and 453, equally far from the single-line top 445.
    EXPECT_EQ(got, Expected({{c.upper, 455 - h - 10}, {c.lower, 455 + h - 10}})) << c.upper;
    EXPECT_EQ(TextX, 1234);   // the two-line texts leave TextX alone
  }
}

TEST_F(MsgWin, QuestionsCarryTheMarkCount) {
  struct Case {
    Word marks;
    std::function<void()> routine;
    std::string line;
  };
  // The count is right-aligned in three columns, and a four-digit count widens the line instead of
  // being cut.
  const std::vector<Case> cases = {
      {1, RenameModeInfo, "  1  markierte Objekte umbenennen  ( J/N ) ?"},
      {10, DeleteModeInfo, " 10  markierte Objekte wirklich L\x99SCHEN  ( J/N ) ?"},
      {3, [] { KonvertModeInfoOBT(OBT); }, "  3  markierte Objekte ins \" .OBT \" Format konvertieren ( J/N ) ?"},
      {1234, [] { KonvertModeInfoOBT(RAW); }, "1234  markierte Objekte ins \" .RAW \" Format konvertieren ( J/N ) ?"},
  };
  for (const Case& c : cases) {
    MarkAnz = c.marks;
    EXPECT_EQ(After(c.routine), Expected({{c.line, 445}})) << c.line;
  }
  // The count is global and would carry over into later tests. The loop uses EXPECT, so a mismatch
  // still reaches this reset.
  MarkAnz = 0;
}

TEST_F(MsgWin, ConversionProgressAndErrorUseAtMost79Characters) {
  const std::string name79(79, 'N');
  const std::string longName = name79 + "TAIL";
  EXPECT_EQ(After([] { KonvertModeStatus("ROBOT.OBT"); }),
            Expected({{"Objekt -> ROBOT.OBT <- wird konvertiert !", 445}}));
  EXPECT_EQ(After([&] { KonvertModeStatus(longName); }),
            Expected({{"Objekt -> " + name79 + " <- wird konvertiert !", 445}}));
  std::vector<uint8_t> got;
  // One call gives both results: the bell is counted outside while the pixels are kept in got.
  EXPECT_EQ(Bells([&] { got = After([&] { FehlerOBTKonvert(longName); }); }), 1);
  EXPECT_EQ(got, Expected({{"Objekt -> " + name79 + " <- kann nicht konvertiert werden !", 445}}));
  // A name in UTF-8: 79 of the code page's letters, each "\xC3\xA4" one "\x84".
  std::string umlauts;
  // These 80 letters take 160 bytes. Cutting at 79 bytes before the conversion would leave 39
  // letters and half of another, so the expected 79 letters require converting first.
  for (int i = 0; i < 80; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(After([&] { KonvertModeStatus(umlauts); }),
            Expected({{"Objekt -> " + std::string(79, '\x84') + " <- wird konvertiert !", 445}}));
}

TEST_F(MsgWin, RefusalsAndFileErrors) {
  // A start value that neither routine leaves behind, so the 0 must come from Fehler2 and the 1
  // from Fehler3.
  Ch = 'X';
  EXPECT_EQ(Bells(Fehler2), 1);
  EXPECT_EQ(Ch, 0);
  EXPECT_EQ(Bells(Fehler3), 1);
  EXPECT_EQ(Ch, 1);
  std::vector<uint8_t> got;
  EXPECT_EQ(Bells([&] { got = After([] { FehlerDatei("kann nicht"); }); }), 1);
  EXPECT_EQ(got, Expected({{"kann nicht", 445}}));
}

}  // namespace
