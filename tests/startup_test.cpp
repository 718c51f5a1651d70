// Start-up and the command line, through the real binary: banner, help, the memory check,
// options and their messages, the split and the scan, graphics modes, exit codes.
#include <gtest/gtest.h>

#include "tests/support/zoxrun.h"

namespace {

const std::string kTriangle = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 4\n");

std::string HelpText() {
  return " weiter \n"
         " Aufruf : ZOX datei[.OBT][.RAW] [param]" + std::string(43, ' ') + "\n"
         "\n"
         " Es k\xC3\xB6nnen Jokerzeichen benutzt werden      ( *.OBT , ABC??.RAW , ST* )\n"
         "\n"
         " Parameter \n"
         " Ansicht    : Vorne = -V   Oben = -O   Rechts = -R   3D = -3  4 Seiten = -4 \n"
         " Grafikmode : -G n \n"
         " f\xC3\xBCr n        VGA 640x480 =0 / SVGA 640x480 =1  800x600 =2  1024x768 =3\n"
         " Farbmodus  : -M n\n"
         " f\xC3\xBCr n        Farbe =1  Mono =2\n"
         " Sortmodus  : -S n\n"
         " f\xC3\xBCr n        Name =1   Objektzeit =2   Objektgr\xC3\xB6\xC3\x9F" "e =3\n"
         " Fastmodus  : -F\n"
         " Invers Anzeige : - I\n"
         " EINZELANSICHT  : - E\n"
         "\n"
         " ZOX MASCH0.OBT -4     Objekt MASCH0 in 4 Seitenansicht zeigen \n"
         " ZOX * -4 -F           ALLE Objekte anzeigen, Einzelanzeige in 4 Seiten-\n"
         "                       ansicht und Fastmodus\n"
         "\n";
}

TEST(Startup, NoParametersShowsBannerAndHelpAfterAKey) {
  TempDir d;
  RunResult r = RunZox({}, d.path, "a");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, Banner() + HelpText());
}

TEST(Startup, HelpWaitingForAKeyThatNeverComesEndsWithExitCode3) {
  TempDir d;
  RunResult r = RunZox({}, d.path, "");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, Banner() + " weiter ");
  EXPECT_NE(r.err.find("ZOX_KEYS exhausted"), std::string::npos);
}

// Without a script the keys come from standard input, and its end is told as such.
TEST(Startup, HelpWaitingOnAnEndedStandardInputSaysSo) {
  TempDir d;
  RunResult r = RunZox({}, d.path, nullptr, {}, "");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_EQ(r.out, Banner() + " weiter ");
  EXPECT_EQ(r.err, "standard input ended\n");
}

TEST(Startup, NoExtendedMemoryDriver) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  RunResult r = RunZox({"ROBOT.OBT", "-M", "7"}, d.path, "ESC", {{"ZOX_XMS_KB", "0"}});
  EXPECT_EQ(r.exitCode, 1);
  // The memory message comes before any option message.
  EXPECT_EQ(r.out, Banner() + "Kein XMS vorhanden !\n");
}

struct OptionCase {
  std::vector<std::string> args;
  const char* keys;
  std::string out;   // after the banner
  int exitCode;
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, MessagesAndExitCodes) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  const OptionCase& c = GetParam();
  RunResult r = RunZox(c.args, d.path, c.keys);
  EXPECT_EQ(r.out, Banner() + c.out);
  EXPECT_EQ(r.exitCode, c.exitCode);
}

const std::string kFarb = " Falscher Farbmodus !  -M n  n=1..2\n";
const std::string kGraf = " Falscher Grafikmodus !  -G n  n=0..3\n";
const std::string kSort = " Falscher Sortmodus !  -S n  n=1..3\n";

INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    ::testing::Values(
        OptionCase{{"ROBOT.OBT", "-M", "3"}, "", kFarb, 2},
        OptionCase{{"ROBOT.OBT", "-M", "0"}, "", kFarb, 2},
        // -1 is 65535 as a Word, outside 1..2.
        OptionCase{{"ROBOT.OBT", "-M", "-1"}, "", kFarb, 2},
        OptionCase{{"ROBOT.OBT", "-M", "x"}, "a", HelpText() + kFarb, 2},
        OptionCase{{"ROBOT.OBT", "-M"}, "a", HelpText() + kFarb, 2},
        OptionCase{{"ROBOT.OBT", "-G", "4"}, "", kGraf, 2},
        OptionCase{{"ROBOT.OBT", "-G", "-1"}, "", kGraf, 2},
        OptionCase{{"ROBOT.OBT", "-S", "4"}, "", kSort, 2},
        OptionCase{{"ROBOT.OBT", "-s", "0"}, "", kSort, 2},
        // X repeats the letter S; the next number is missing: help, then the message.
        OptionCase{{"ROBOT.OBT", "-S", "2", "X"}, "a", HelpText() + kSort, 2},
        // Values beyond the Integer range are refused like any bad number.
        OptionCase{{"ROBOT.OBT", "-M", "65537"}, "a", HelpText() + kFarb, 2},
        // The last value wins.
        OptionCase{{"ROBOT.OBT", "-M", "1", "-M", "5"}, "", kFarb, 2},
        // -4 as parameter 1 is the file name; the pattern is no option.
        OptionCase{{"-4", "ROBOT.OBT"}, "", " Datei(n) nicht gefunden \n", 1},
        OptionCase{{"NOSUCH.OBT"}, "", " Datei(n) nicht gefunden \n", 1},
        OptionCase{{"ROBOT.RAW"}, "", " Datei(n) nicht gefunden \n", 1},
        OptionCase{{"nodir/*"}, "", " Datei(n) nicht gefunden \n", 1}));

// Runs to the first key of the view and takes a snapshot there.
Snapshot ViewSnapshot(const TempDir& d, std::vector<std::string> args, const std::string& keysAfter = "ESC",
                      std::map<std::string, std::string> env = {}) {
  std::string snap = d.path + "/shot.png";
  std::string keys = "snap:" + snap + " " + keysAfter;
  RunResult r = RunZox(args, d.path, keys.c_str(), env);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  return ReadSnapshot(snap);
}

TEST(Startup, GraphicsModesGiveTheirScreenSizes) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  struct { std::vector<std::string> args; int w, h; } cases[] = {
      {{"ROBOT.OBT"}, 640, 480},
      {{"ROBOT.OBT", "-G", "0"}, 640, 480},
      {{"ROBOT.OBT", "-G", "1"}, 640, 480},
      {{"ROBOT.OBT", "-G", "2"}, 800, 600},
      {{"ROBOT.OBT", "-G", "3"}, 1024, 768},
      {{"ROBOT.OBT", "-G", "$3"}, 1024, 768},
      // The number is always the next parameter: -G2 reads none, shows the help and stays in mode 0.
      {{"ROBOT.OBT", "-G2"}, 640, 480},
  };
  for (auto& c : cases) {
    std::string snap = d.path + "/end.png";
    RunResult r = RunZox(c.args, d.path, "ESC", {{"ZOX_SNAPSHOT", snap}});
    EXPECT_EQ(r.exitCode, 0) << c.args.back() << r.err;
    Snapshot s = ReadSnapshot(snap);
    ASSERT_TRUE(s.ok) << c.args.back();
    EXPECT_EQ(s.w, c.w) << c.args.back();
    EXPECT_EQ(s.h, c.h) << c.args.back();
  }
}

// 8-bit value of a 6-bit register value.
int V8(int v6) { return (v6 * 255 * 2 + 63) / (63 * 2); }

void ExpectRegister(const Snapshot& s, int i, int r6, int g6, int b6) {
  ASSERT_EQ(s.pal.size(), 768u);
  EXPECT_EQ(s.pal[i * 3 + 0], V8(r6)) << "register " << i;
  EXPECT_EQ(s.pal[i * 3 + 1], V8(g6)) << "register " << i;
  EXPECT_EQ(s.pal[i * 3 + 2], V8(b6)) << "register " << i;
}

TEST(Startup, PalettesOfTheModes) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  Snapshot vga = ViewSnapshot(d, {"ROBOT.OBT"});
  ExpectRegister(vga, 2, 0, 42, 0);
  ExpectRegister(vga, 6, 42, 21, 0);
  ExpectRegister(vga, 15, 63, 63, 63);

  Snapshot svga = ViewSnapshot(d, {"ROBOT.OBT", "-G", "1"});
  ExpectRegister(svga, 0, 0, 0, 0);
  ExpectRegister(svga, 2, 9, 63, 9);
  ExpectRegister(svga, 8, 13, 13, 13);
  ExpectRegister(svga, 15, 63, 63, 63);
  for (int i = 16; i < 256; ++i) ExpectRegister(svga, i, 0, 0, 0);

  Snapshot inverse = ViewSnapshot(d, {"ROBOT.OBT", "-G", "1", "-I"});
  ExpectRegister(inverse, 0, 63, 63, 63);
  ExpectRegister(inverse, 15, 0, 0, 0);

  // -I has no effect in mode 0; a later -G 0 brings the 16-colour driver back.
  Snapshot vgaInverse = ViewSnapshot(d, {"ROBOT.OBT", "-G", "2", "-I", "-G", "0"});
  EXPECT_EQ(vgaInverse.w, 640);
  ExpectRegister(vgaInverse, 0, 0, 0, 0);
  ExpectRegister(vgaInverse, 2, 0, 42, 0);
}

TEST(Startup, HelpKeyStaysInTheBufferForTheView) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  // -G without a number shows the help; the ESC that leaves it is the view's first key.
  RunResult r = RunZox({"ROBOT.OBT", "-G"}, d.path, "ESC");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, Banner() + HelpText());
}

TEST(Startup, OptionLettersThatDoNothing) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  Snapshot plain = ViewSnapshot(d, {"ROBOT.OBT"});
  ASSERT_TRUE(plain.ok);
  // x-4 takes "-" as its letter, /4 has no "-", -Q is not an option: all leave the view as it is.
  for (auto args : std::vector<std::vector<std::string>>{
           {"ROBOT.OBT", "x-4"}, {"ROBOT.OBT", "/4"}, {"ROBOT.OBT", "-Q"}, {"ROBOT.OBT", "-"}}) {
    Snapshot s = ViewSnapshot(d, args);
    EXPECT_EQ(s.pix, plain.pix) << args[1];
  }
  // -4 followed by Y: Y repeats the 4, the same four-side view as -4 alone.
  Snapshot four = ViewSnapshot(d, {"ROBOT.OBT", "-4"});
  Snapshot fourY = ViewSnapshot(d, {"ROBOT.OBT", "-4", "Y"});
  EXPECT_NE(four.pix, plain.pix);
  EXPECT_EQ(fourY.pix, four.pix);
}

TEST(Startup, ExtensionIsFoldedAndPathsWithSpacesWork) {
  TempDir d;
  d.Write("my objects/MASCH0.OBT", kTriangle);
  Snapshot a = ViewSnapshot(d, {"my objects/masch0.obt"});
  Snapshot b = ViewSnapshot(d, {"my objects/MASCH0.OBT"});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.pix, b.pix);
  // Lower-case names on disk are found by an upper-case pattern.
  d.Write("lower/robot.obt", kTriangle);
  Snapshot c = ViewSnapshot(d, {"lower/ROBOT.OBT"});
  ASSERT_TRUE(c.ok);
}

TEST(Startup, StemWithBothTypesAndEinzelShowsTheFirstRowAfterSorting) {
  TempDir d;
  d.Write("MASCH0.OBT", kTriangle);
  // A different object under the RAW name, so the two pictures differ.
  d.Write("MASCH0.RAW", Dos("0 0 0 1 0 0 0 1 0\n0 0 0 0 0 1 1 0 0\n"));
  // Equal keys: the sort's exchange puts the RAW row first.
  Snapshot einzel = ViewSnapshot(d, {"MASCH0", "-E"});
  Snapshot raw = ViewSnapshot(d, {"MASCH0.RAW"});
  Snapshot obt = ViewSnapshot(d, {"MASCH0.OBT"});
  ASSERT_TRUE(einzel.ok && raw.ok && obt.ok);
  EXPECT_NE(raw.pix, obt.pix);
  EXPECT_EQ(einzel.pix, raw.pix);
}

TEST(Startup, NoWindowIsAFailedGraphicsStart) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  std::map<std::string, std::string> noDisplay = {
      {"ZOX_DISPLAY", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
  RunResult vga = RunZox({"ROBOT.OBT"}, d.path, "ESC", noDisplay);
  EXPECT_EQ(vga.exitCode, 1);
  ASSERT_GE(vga.out.size(), Banner().size());
  std::string tail = vga.out.substr(Banner().size());
  EXPECT_TRUE(tail.size() > 20 && tail.substr(tail.size() - 19) == "  kein VGA erkannt\n") << tail;

  RunResult svga = RunZox({"ROBOT.OBT", "-G", "2"}, d.path, "ESC", noDisplay);
  EXPECT_EQ(svga.exitCode, 1);
  std::string t2 = svga.out.substr(Banner().size());
  EXPECT_TRUE(t2.size() > 20 && t2.substr(t2.size() - 20) == "  kein SVGA erkannt\n") << t2;
}

}  // namespace
