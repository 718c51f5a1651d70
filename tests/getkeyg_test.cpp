// The keyboard routines of the graphics screen through the real key buffer and framebuffer:
// the shift-state query, the filtered reader, the line editor's erasing and refusals, ReadCh.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "input/getkeyg.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "render/graph.h"
#include "tests/support/headless_screen.h"
#include "tests/support/zoxrun.h"

namespace {

constexpr Integer X0 = 100, Y0 = 60;

void StartScript(const char* script) {
  KbdResetForTest();
  setenv("ZOX_KEYS", script, 1);
  KbdInit();
}

class OnScreen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StartHeadless(nullptr), grOk);
    SetTextStyle(SmallFont, HorizDir, 5);
    SetColor(15);
    ClearDevice();
  }
  void TearDown() override {
    CloseGraph();
    KbdResetForTest();
  }

  // What OutTextXY alone leaves on an empty screen.
  static std::vector<uint8_t> Drawn(const std::string& s) {
    ClearDevice();
    OutTextXY(X0, Y0, s);
    std::vector<uint8_t> pix = gScreen.pix;
    ClearDevice();
    return pix;
  }
  static void ZeroBox(std::vector<uint8_t>& pix, int x1, int y1, int x2, int y2) {
    for (int y = std::max(y1, 0); y <= std::min(y2, gScreen.h - 1); ++y)
      for (int x = std::max(x1, 0); x <= std::min(x2, gScreen.w - 1); ++x) pix[size_t(y) * gScreen.w + x] = 0;
  }
  static long Lit(const std::vector<uint8_t>& pix) {
    long n = 0;
    for (uint8_t p : pix) n += p != 0;
    return n;
  }

  // Runs the editor with the name set at (X0, Y0); bells receives what went to stdout.
  static std::string Edit(const char* keys, const std::string& start, Integer maxlen, std::string& bells) {
    StartScript(keys);
    MoveTo(X0, Y0);
    testing::internal::CaptureStdout();
    std::string r = GetStringG(NameSet(), start, maxlen);
    bells = testing::internal::GetCapturedStdout();
    return r;
  }
  // Runs the editor with maxlen 8 and checks its result, the bells it rang and that the screen
  // then shows exactly `shown` drawn at the field.
  static void ExpectEdit(const char* keys, const std::string& start, const std::string& result,
                         const std::string& bells, const std::string& shown) {
    const auto expected = Drawn(shown);
    std::string rang;
    EXPECT_EQ(Edit(keys, start, 8, rang), result) << keys;
    EXPECT_EQ(rang, bells) << keys;
    EXPECT_EQ(gScreen.pix, expected) << keys;
  }
};

TEST_F(OnScreen, EnterReturnsTheStartTextUnchanged) {
  ExpectEdit("ENTER", "Abc_9", "Abc_9", "", "Abc_9");
  EXPECT_EQ(GetX(), X0 + TextWidth("Abc_9"));
}

// A proportional font: the narrow and wide last letters must go without remains and without
// biting into the letters before them.
TEST_F(OnScreen, BackErasesExactlyTheLastCharactersBox) {
  for (const std::string last : {"W", "i", "M", "l", "m"}) {
    const std::string start = "AB" + last;
    auto expected = Drawn(start);
    const long before = Lit(expected);
    const int x = X0 + TextWidth("AB");
    ZeroBox(expected, x, Y0, x + TextWidth(last), Y0 + TextHeight(last));
    ASSERT_LT(Lit(expected), before) << last;
    std::string bells;
    EXPECT_EQ(Edit("BACK ENTER", start, 8, bells), "AB") << last;
    EXPECT_EQ(bells, "");
    EXPECT_EQ(gScreen.pix, expected) << last;
    EXPECT_EQ(GetX(), x);
    EXPECT_EQ(GetY(), Y0);
    ClearDevice();
  }
}

TEST_F(OnScreen, BackThenTypingContinuesWhereTheLetterWas) {
  std::string bells;
  EXPECT_EQ(Edit("W BACK i ENTER", "AB", 8, bells), "ABi");
  EXPECT_EQ(GetX(), X0 + TextWidth("ABi"));
}

TEST_F(OnScreen, CtrlXAndDeleteClearTheWholeField) {
  // The Delete key's 0 is refused with a beep, as every extended key's is.
  for (auto [keys, beeps] : {std::pair{"CTRL-X ENTER", ""}, std::pair{"DEL ENTER", "\a"}}) {
    auto expected = Drawn("NAME");
    ZeroBox(expected, X0, Y0, X0 + TextWidth("NAME"), Y0 + TextHeight("NAME"));
    std::string bells;
    EXPECT_EQ(Edit(keys, "NAME", 8, bells), "") << keys;
    EXPECT_EQ(bells, beeps) << keys;
    EXPECT_EQ(gScreen.pix, expected) << keys;
    EXPECT_EQ(GetX(), X0);
    ClearDevice();
  }
}

// Delete arrives as 0 and 83, the code of S: it must clear and leave no S; a typed S is a letter.
TEST_F(OnScreen, DeleteToldApartFromATypedS) {
  ClearDevice();
  OutTextXY(X0, Y0, "AB");
  SetFillStyle(EmptyFill, GetMaxColor());
  Bar(X0, Y0, Integer(X0 + TextWidth("AB")), Integer(Y0 + TextHeight("AB")));
  OutTextXY(X0, Y0, "S");
  const auto expected = gScreen.pix;
  ClearDevice();
  std::string bells;
  EXPECT_EQ(Edit("DEL S ENTER", "AB", 8, bells), "S");
  EXPECT_EQ(bells, "\a");
  EXPECT_EQ(gScreen.pix, expected);

  ClearDevice();
  ExpectEdit("S S ENTER", "AB", "ABSS", "", "ABSS");
}

TEST_F(OnScreen, FullFieldRefusesCharactersButNotTheControlKeys) {
  ExpectEdit("x S 1 _ BACK y ENTER", "ABCDEFGH", "ABCDEFGy", "\a\a\a\a", "ABCDEFGy");
  std::string bells;
  EXPECT_EQ(Edit("DEL ENTER", "ABCDEFGH", 8, bells), "");
  EXPECT_EQ(bells, "\a");
  EXPECT_EQ(Edit("CTRL-X ENTER", "ABCDEFGH", 8, bells), "");
  EXPECT_EQ(bells, "");
}

TEST_F(OnScreen, EmptyFieldRefusesBackCtrlXAndDelete) {
  std::string bells;
  EXPECT_EQ(Edit("BACK CTRL-X DEL ENTER", "", 8, bells), "");
  EXPECT_EQ(bells, "\a\a\a");
  EXPECT_EQ(Lit(gScreen.pix), 0);
  EXPECT_EQ(Edit("ENTER", "", 8, bells), "");
  EXPECT_EQ(bells, "");
}

TEST_F(OnScreen, OnlyTheSetIsTakenAndCaseIsKept) {
  ExpectEdit("! ESC . SPACE \xC3\xA4 a Z ENTER", "", "aZ", "\a\a\a\a\a", "aZ");
}

// Other extended keys reach the filter as two characters: the refused 0, then the scan code as
// the character of that code (Up is 72, an H).
TEST_F(OnScreen, OtherExtendedKeysPassTheirScanCode) {
  std::string bells;
  EXPECT_EQ(Edit("UP F1 ENTER", "", 8, bells), "H");
  EXPECT_EQ(bells, "\a\a\a");   // Up's 0; F1's 0 and its ';'
}

TEST_F(OnScreen, GetCharGFiltersAndEchoes) {
  StartScript("x DEL n J ENTER");
  MoveTo(X0, Y0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetCharG(JNSet(), false), 'n');   // x, Delete's 0 and 83 (S) refused
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "\a\a\a");
  EXPECT_EQ(Lit(gScreen.pix), 0);
  EXPECT_EQ(GetCharG(JNSet(), true), 'J');
  EXPECT_EQ(GetX(), X0 + TextWidth("J"));
  const auto pix = gScreen.pix;
  EXPECT_EQ(pix, Drawn("J"));   // Drawn clears the screen: the copy above is what counts
  MoveTo(X0, Y0);
  EXPECT_EQ(GetCharG(MakeCharSet({Enter}), true), Enter);   // accepted, but not printable: not drawn
  EXPECT_EQ(GetX(), X0);
}

TEST(GetCharG, ExtendedKeyComesAsTwoCharacters) {
  StartScript("DEL");
  testing::internal::CaptureStdout();
  EXPECT_EQ(GetCharG(MakeCharSet("S"), false), 'S');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a");
  KbdResetForTest();
}

TEST(KeyStatusTest, Table) {
  const struct {
    Byte state, taste, typ;
    bool result;
  } cases[] = {
      {LShift, LShift, 0, true},
      {LShift | Num | FShift, LShift, 0, true},   // lock keys on: still held
      {LShift | Num | FShift, LShift, 2, false},
      {RShift, LShift, 0, false},
      {RShift | LShift, RShift | LShift, 0, true},
      {RShift, RShift | LShift, 0, false},
      {0, 0, 0, true},
      {LShift, LShift, 2, true},
      {LShift | 128, LShift, 2, false},
      // type 1: Num Lock ignored, Scroll Lock must be on
      {LShift | Rollen, LShift, 1, true},
      {LShift | Rollen | Num, LShift, 1, true},
      {LShift, LShift, 1, false},
      {LShift | Num, LShift, 1, false},
      {LShift | Rollen | FShift, LShift, 1, false},
      {Rollen, 0, 1, true},
      {0, 240, 1, false},   // no 8-bit wrap of 0 - 16
      // type 3: some bit outside Taste
      {LShift, LShift, 3, false},
      {LShift | Num, LShift, 3, true},
      {0, 0, 3, false},
      {Alt, LShift | Strg, 3, true},
      {LShift, LShift, 4, false},
      {LShift, LShift, 255, false},
  };
  KbdResetForTest();
  unsetenv("ZOX_KEYS");
  KbdInit();
  for (const auto& c : cases) {
    KbdSetShiftState(c.state);
    EXPECT_EQ(KeyStatus(c.taste, c.typ), c.result)
        << "state " << int(c.state) << " taste " << int(c.taste) << " typ " << int(c.typ);
  }
  KbdResetForTest();
}

TEST(KeyStatusTest, FromTheScriptsShiftPrefix) {
  StartScript("LSHIFT+PGUP RSHIFT+x y");
  ReadCh();
  EXPECT_EQ(Ch, BildHoch);
  EXPECT_TRUE(KeyStatus(LShift, 0));
  EXPECT_FALSE(KeyStatus(RShift, 0));
  ReadCh();
  EXPECT_TRUE(KeyStatus(RShift, 0));
  ReadCh();
  EXPECT_FALSE(KeyStatus(RShift, 0) || KeyStatus(LShift, 0));
  KbdResetForTest();
}

TEST(ReadChTest, FoldsPlainKeysAndLiftsExtendedOnes) {
  StartScript("a DEL F1 Z \xC3\xA4 ESC z PGDN");
  const char expected[] = {'A', char(0x53 + 128), F1, 'Z', char(0x84), ESC, 'Z', BildRunter};
  for (char e : expected) {
    ReadCh();
    EXPECT_EQ(ChByte(), Byte(e));
  }
  KbdResetForTest();
}

TEST(BeepTest, BellAndLineEnd) {
  testing::internal::CaptureStdout();
  Beep();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\a\n");
}

TEST(Sets, NameAndAnswerSets) {
  const CharSet n = NameSet(), jn = JNSet();
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    bool name = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    EXPECT_EQ(n.test(c), name) << c;
    count += jn.test(c);
  }
  EXPECT_EQ(count, 4);
  EXPECT_TRUE(jn.test('J') && jn.test('N') && jn.test('j') && jn.test('n'));
}

TEST(UpCaseStrTest, OnlyAToZ) {
  EXPECT_EQ(UpCaseStr("robot_1.obt"), "ROBOT_1.OBT");
  EXPECT_EQ(UpCaseStr("az{`@[\x84\x94\x81\xE1"), "AZ{`@[\x84\x94\x81\xE1");
  EXPECT_EQ(UpCaseStr(""), "");
}

TEST(FileExistsTest, OpensForReadAndWrite) {
  TempDir dir;
  const std::string file = dir.Write("A.OBT", "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.path + "/MISSING.OBT"));
  EXPECT_FALSE(FileExists(dir.path));   // a directory
  EXPECT_FALSE(FileExists(""));
  if (geteuid() != 0) {   // root opens a read-only file for writing all the same
    chmod(file.c_str(), 0444);
    EXPECT_FALSE(FileExists(file));
  }
}

}  // namespace
