// The list cells in-process on the headless 640 x 480 screen: where each cell's name and count
// lines go and what they read, the erase bar, "* Fehler *", marking all rows and the quick search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "input/getkeyg.h"
#include "platform/framebuffer.h"
#include "render/graph.h"
#include "render/zoom.h"
#include "model/objekt.h"
#include "model/xms.h"
#include "tests/support/browser_fixtures.h"
#include "tests/support/drawn_screen.h"

namespace {

struct Liste : HeadlessScreen {
  static void SetUpTestSuite() {
    HeadlessScreen::SetUpTestSuite();
    AllocDirTable();
  }
  void SetUp() override {
    DirYMaxB = 429;
    DirYMaxB2 = 214;
    AktDirPos = 1;
    MaxDirNamen = 10;
    for (int i = 1; i <= 10; ++i) {
      OBTDir[i].Name = std::string(1, char('A' + i - 1)) + ".OBT";
      OBTDir[i].Version = "1.000000";
      OBTDir[i].PunktAnz = 3;
      OBTDir[i].DEckAnz = 1;
      OBTDir[i].OBTTyp = OBT;
      OBTDir[i].Mark = false;
    }
    MarkAnz = 0;
    ClearDevice();
  }
};

// Left edge, name-line top and the bottom from which the count line's place is reckoned.
struct Place {
  int x, nameY, bottom;
};
const Place kPlace[9] = {{0, 289, 429},   {213, 289, 429}, {426, 289, 429}, {0, 146, 286}, {213, 146, 286},
                         {426, 146, 286}, {0, 3, 143},     {213, 3, 143},   {426, 3, 143}};

TEST_F(Liste, CellTextsAndPlaces) {
  struct Case {
    int cell;
    std::string name, version;
    Longint punkte, dreiecke;
    OTyp typ;
    std::string nameLine, countLine;
  };
  const std::vector<Case> cases = {
      {0, "ROBOT.OBT", "1.000000", 120, 56, OBT, " ROBOT.OBT  V. 1.0", " P:    120  D:     56"},
      {4, "A.RAW", "", 516096, 7, RAW, " A.RAW  V. ", " P: 516096  D:      7"},
      {8, "BAD.OBT", "xy", 5, 5, Fehler, " BAD.OBT  V. xy", ""},
      {2, "BIG.OBT", "2", 1234567, 60000, OBT, " BIG.OBT  V. 2", " P: 1234567  D:  60000"},
      {3, "M.OBT", "V", 0, 0, OBT, " M.OBT  V. V", " P:      0  D:      0"},
      {5, "N.OBT", "9.9", 1, 2, OBT, " N.OBT  V. 9.9", " P:      1  D:      2"},
      {6, "O.OBT", "abcdef", 1, 2, OBT, " O.OBT  V. abc", " P:      1  D:      2"},
      {7, "P.OBT", "x", 1, 2, OBT, " P.OBT  V. x", " P:      1  D:      2"},
      {1, "Q.OBT", "x", 1, 2, OBT, " Q.OBT  V. x", " P:      1  D:      2"},
  };
  for (const Case& c : cases) {
    DirRec& row = OBTDir[1 + c.cell];
    row.Name = c.name;
    row.Version = c.version;
    row.PunktAnz = c.punkte;
    row.DEckAnz = c.dreiecke;
    row.OBTTyp = c.typ;
    const DirInfoTexte texte = DirInfoTexteVon(row);
    EXPECT_EQ(texte.Name, c.nameLine);
    EXPECT_EQ(texte.Zahlen, c.countLine);
    const Place p = kPlace[c.cell];
    auto got = After([&] {
      SetColor(4);
      DirInfoLine(Integer(c.cell));
    });
    EXPECT_EQ(GetColor(), 7);
    auto want = After([&] {
      SetColor(4);
      OutTextXY(Integer(p.x), Integer(p.nameY), c.nameLine);
      OutTextXY(Integer(p.x), Integer(p.bottom - TextHeight(c.countLine) - 5), c.countLine);
    });
    EXPECT_EQ(got, want) << "cell " << c.cell;
  }
}

TEST_F(Liste, EraseBarClearsTheOldNameAndTwiceInCellZero) {
  const std::string bar = " " + std::string(25, '\xDB');
  const Integer w = TextWidth(bar), space = TextWidth(" ");
  for (int cell : {0, 1, 7}) {
    const Place p = kPlace[cell];
    ClearDevice();
    // An old, longer name: junk over the bar's width, and a strip just past its end.
    SetFillStyle(SolidFill, 9);
    Bar(Integer(p.x + space + 1), Integer(p.nameY + 2), Integer(p.x + w - 2), Integer(p.nameY + 5));
    Bar(Integer(p.x + w + 1), Integer(p.nameY + 2), Integer(p.x + w + 3), Integer(p.nameY + 5));
    SetColor(15);
    DirInfoLine(Integer(cell));
    EXPECT_EQ(Count(9, p.x, p.nameY, p.x + w - 1, p.nameY + 8), 0) << cell;
    // Only cell 0 draws its bar a second time, 5 pixels further right.
    EXPECT_EQ(Count(9, p.x + w + 1, p.nameY + 2, p.x + w + 3, p.nameY + 5), cell == 0 ? 0 : 12) << cell;
  }
}

TEST_F(Liste, CellsOutsideTheGridDrawNothing) {
  for (Integer cell : {Integer(-1), Integer(9)}) {
    SetColor(4);
    auto got = After([&] { DirInfoLine(cell); });
    EXPECT_EQ(Count(0, 0, 0, 639, 479), 640L * 480) << cell;
    EXPECT_EQ(GetColor(), 7);
  }
}

TEST_F(Liste, FehlerTextCentredOnTheDrawingCentre) {
  XMaxB2 = 106;
  YMaxB2 = 71;
  auto got = After(PrintFehler);
  auto want = After([] {
    SetColor(15);
    OutTextXY(Integer(106 - TextWidth("* Fehler *") / 2), 71, "* Fehler *");
  });
  EXPECT_EQ(got, want);
  XMaxB2 = 319;
  YMaxB2 = 239;
}

TEST_F(Liste, MarkAllSkipsUnreadableRows) {
  MaxDirNamen = 6;
  OBTDir[3].OBTTyp = Fehler;
  Ch = 'X';
  ClearDevice();
  MarkAlle(true);
  EXPECT_EQ(MarkAnz, 5);
  EXPECT_EQ(Ch, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(OBTDir[i].Mark, i != 3) << i;
  // The visible names are redrawn in the mark colour; the unreadable row's cell is not touched.
  for (int cell = 0; cell < 6; ++cell) {
    const Place p = kPlace[cell];
    EXPECT_EQ(Count(4, p.x, p.nameY, p.x + 150, p.nameY + 12) > 0, cell != 2) << cell;
  }
  MarkAlle(false);
  EXPECT_EQ(MarkAnz, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_FALSE(OBTDir[i].Mark) << i;
}

TEST_F(Liste, MarkAllRedrawsOnlyVisibleRows) {
  AktDirPos = 9;   // rows 9 and 10 in cells 0 and 1
  ClearDevice();
  MarkAlle(true);
  EXPECT_EQ(MarkAnz, 10);
  for (int cell = 0; cell < 9; ++cell) {
    const Place p = kPlace[cell];
    EXPECT_EQ(Count(4, p.x, p.nameY, p.x + 150, p.nameY + 12) > 0, cell < 2) << cell;
  }
}

TEST_F(Liste, QuickSearchFromRowOne) {
  MaxDirNamen = 4;
  OBTDir[1].Name = "alpha.obt";
  OBTDir[2].Name = "BETA.OBT";
  OBTDir[3].Name = "Bx.RAW";
  OBTDir[4].Name = "C.OBT";
  AktDirPos = 3;
  struct Case {
    char letter;
    Byte row;
  };
  for (Case c : {Case{'A', 1}, Case{'B', 2}, Case{'C', 4}, Case{'D', 0}, Case{'E', 0}}) EXPECT_EQ(SuchNamen(c.letter), c.row) << c.letter;
  // Rows past MaxDirNamen are not searched.
  OBTDir[5].Name = "E.OBT";
  EXPECT_EQ(SuchNamen('E'), 0);
}

// ReadBild over real files in a temporary directory: A.OBT, B.RAW and the unreadable C.OBT, with
// an extended-memory pool too small to hold two objects at once.
struct ListeBild : Liste {
  TempDir dir;
  void SetUp() override {
    Liste::SetUp();
    setenv("ZOX_XMS_KB", "200", 1);
    XmsReset();
    AllocFrames();
    dir.Write("A.OBT", FlatObt("2.345"));
    dir.Write("B.RAW", Dos("0 0 0 100 0 0 50 0 1\n"));
    dir.Write("C.OBT", BadObt());
    OBTPath = dir.path + "/";
    MaxDirNamen = 3;
    const char* names[] = {"A.OBT", "B.RAW", "C.OBT"};
    for (int i = 1; i <= 3; ++i) {
      OBTDir[i].Name = names[i - 1];
      OBTDir[i].Version = "        ";   // the table's bytes start as spaces
      OBTDir[i].OBTTyp = i == 2 ? RAW : OBT;
    }
    XMaxB2 = XMaxB2Old = 319;
    YMaxB2 = 239;
    YMaxB2Old = 214;
    // A single view's settings, which the pictures must not use.
    Ansicht = Oben;
    D3on = S4on = Rotation = FastMode = true;
    FastRead = false;
    ColorMode = 1;
  }
  void TearDown() override {
    FreeHandle();
    unsetenv("ZOX_XMS_KB");
    XmsReset();
    ColorMode = 2;
    OBTPath.clear();
  }
  // A text line drawn alone at (x, y) in colour 15, compared with the screen in its own box.
  static bool LineShown(const std::vector<uint8_t>& screen, const std::string& text, int x, int y) {
    auto want = After([&] {
      SetColor(15);
      OutTextXY(Integer(x), Integer(y), text);
    });
    const int x2 = std::min(639, x + TextWidth(text) + 8), y2 = y + TextHeight(text) + 2;
    for (int yy = y; yy <= y2; ++yy)
      for (int xx = x; xx <= x2; ++xx)
        if (screen[size_t(yy) * 640 + xx] != want[size_t(yy) * 640 + xx]) return false;
    return true;
  }
};

TEST_F(ListeBild, PicturesInQuietMonoFrontViewsAndWhatStaysAfter) {
  auto got = After([] { ReadBild(0); });
  // The list's settings stay in force; the colour mode, the centre and the colour come back.
  EXPECT_EQ(Ansicht, Vorne);
  EXPECT_FALSE(D3on || S4on || Rotation || FastMode);
  EXPECT_TRUE(FastRead);
  EXPECT_EQ(ColorMode, 1);
  EXPECT_EQ(XMaxB2, 319);
  EXPECT_EQ(YMaxB2, 214);
  EXPECT_EQ(GetColor(), 7);
  // Each object was released before the next was read, and the last one too.
  Word h = 0;
  EXPECT_EQ(AllocateExtMem(200, h), 0);
  FreeExtMem(h);
  // Quiet reading marked the bad file instead of ending the run; the RAW row has no version.
  EXPECT_EQ(OBTDir[3].OBTTyp, Fehler);
  EXPECT_EQ(OBTDir[2].Version, "");
  // Names and versions; in colour mode 1 the pictures still use the mono row: no colour 2.
  EXPECT_TRUE(LineShown(got, " A.OBT  V. 2.3", 0, 289));
  EXPECT_TRUE(LineShown(got, " B.RAW  V. ", 213, 289));
  // The bad file stopped before its version line: the row keeps the blanks it held.
  EXPECT_TRUE(LineShown(got, " C.OBT  V. ", 426, 289));
  EXPECT_EQ(std::count(got.begin(), got.end(), 2), 0);
  // Pictures on the bottom row's middle line (y 429 - 214 / 3 = 358), about x 106 and 319; the
  // bad file shows "* Fehler *" centred on x 533 with its top at 358.
  gScreen.pix = got;
  EXPECT_GT(Count(15, 60, 350, 150, 366), 0);
  EXPECT_GT(Count(15, 270, 350, 370, 366), 0);
  EXPECT_TRUE(LineShown(got, "* Fehler *", 533 - TextWidth("* Fehler *") / 2, 358));
  // Three rows from row 1: the upper two rows of cells stay empty.
  EXPECT_EQ(Count(0, 0, 0, 639, 285), 640L * 286);
}

TEST_F(ListeBild, FirstCellAndFirstRowChooseWhatIsDrawn) {
  struct Case {
    Integer aktDirPos, ab;
    bool cell0, cell1, cell2;
  };
  for (Case c : {Case{2, 0, true, true, false}, Case{1, 1, false, true, true}, Case{3, 0, true, false, false},
                 Case{1, 9, false, false, false}}) {
    AktDirPos = c.aktDirPos;
    Ansicht = Oben;
    FastRead = false;
    auto got = After([&] { ReadBild(c.ab); });
    gScreen.pix = got;
    const int x[3] = {0, 213, 426};
    const bool want[3] = {c.cell0, c.cell1, c.cell2};
    for (int cell = 0; cell < 3; ++cell)
      EXPECT_EQ(Count(0, x[cell], 289, x[cell] + 205, 420) < 206L * 132, want[cell])
          << c.aktDirPos << " from " << c.ab << " cell " << cell;
    EXPECT_EQ(Count(0, 0, 0, 639, 285), 640L * 286);
    // Even with nothing to draw the list's settings are made.
    EXPECT_EQ(Ansicht, Vorne);
    EXPECT_TRUE(FastRead);
  }
}

}  // namespace
