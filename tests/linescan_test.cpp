// The line scanner: line ends of every system in both readers (CR LF, LF alone, CR alone, a mix of
// them and no final line end give the same object and the same line number for a faulty line; a
// UTF-8 byte-order mark is skipped), and its own steps on files whose lines and line ends straddle
// a refill of the 32000-byte buffer. Fixtures are written out byte by byte; faults go through the
// fatal path.
#include <gtest/gtest.h>

#include <string>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/textscan.h"
#include "tests/support/store_fixture.h"

namespace {

class LineEndTest : public StoreFixture {
 protected:
  DirRec& Load(const std::string& name, const std::string& bytes, OTyp typ) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    Row(name, bytes, typ);
    FastRead = false;
    ReadObjekt(1);
    return OBTDir[1];
  }
  std::string Fatal(const std::string& name, const std::string& bytes, OTyp typ) {
    OBTDir[1] = DirRec{};
    Row(name, bytes, typ);
    return FatalOutput([] {
      FastRead = false;
      ReadObjekt(1);
    });
  }
};

struct Style {
  const char* what;
  std::string obt, obtBad, raw, rawBad;
};

// The same objects in each style: an OBT of 3 points and 2 triangles whose line 9 is faulty in
// the bad variant (colour 9), and a RAW of a name line and 3 triangles whose line 4 is faulty.
const Style kStyles[] = {
    {"CR LF",
     "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n100 0 0\r\n0 100 0\r\n2\r\n0 1 2 1\r\n2 1 0 3\r\n",
     "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n100 0 0\r\n0 100 0\r\n2\r\n0 1 2 1\r\n2 1 0 9\r\n",
     "Kiste\r\n0 0 0 1 0 0 0 1 0\r\n0 0 0 0 1 0 0 0 1 tex\r\n1 1 1 2 2 2 3 3 3\r\n",
     "Kiste\r\n0 0 0 1 0 0 0 1 0\r\n0 0 0 0 1 0 0 0 1 tex\r\n1 1 1 2 2 2 3 3 x\r\n"},
    {"LF",
     "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1 2 1\n2 1 0 3\n",
     "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1 2 1\n2 1 0 9\n",
     "Kiste\n0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 0 0 1 tex\n1 1 1 2 2 2 3 3 3\n",
     "Kiste\n0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 0 0 1 tex\n1 1 1 2 2 2 3 3 x\n"},
    {"CR",
     "HM_OBT\r1.000000\r3\r0 0 0\r100 0 0\r0 100 0\r2\r0 1 2 1\r2 1 0 3\r",
     "HM_OBT\r1.000000\r3\r0 0 0\r100 0 0\r0 100 0\r2\r0 1 2 1\r2 1 0 9\r",
     "Kiste\r0 0 0 1 0 0 0 1 0\r0 0 0 0 1 0 0 0 1 tex\r1 1 1 2 2 2 3 3 3\r",
     "Kiste\r0 0 0 1 0 0 0 1 0\r0 0 0 0 1 0 0 0 1 tex\r1 1 1 2 2 2 3 3 x\r"},
    {"mixed",
     "HM_OBT\n1.000000\r\n3\r0 0 0\n100 0 0\r\n0 100 0\r2\n0 1 2 1\r\n2 1 0 3\r",
     "HM_OBT\n1.000000\r\n3\r0 0 0\n100 0 0\r\n0 100 0\r2\n0 1 2 1\r\n2 1 0 9\r",
     "Kiste\n0 0 0 1 0 0 0 1 0\r\n0 0 0 0 1 0 0 0 1 tex\r1 1 1 2 2 2 3 3 3\n",
     "Kiste\n0 0 0 1 0 0 0 1 0\r\n0 0 0 0 1 0 0 0 1 tex\r1 1 1 2 2 2 3 3 x\n"},
    {"no final line end",
     "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1 2 1\n2 1 0 3",
     "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n2\n0 1 2 1\n2 1 0 9",
     "Kiste\n0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 0 0 1 tex\n1 1 1 2 2 2 3 3 3",
     "Kiste\n0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 0 0 1 tex\n1 1 1 2 2 2 3 3 x"},
};

TEST_F(LineEndTest, EveryStyleReadsTheSameObject) {
  for (const Style& s : kStyles) {
    DirRec& o = Load("T.OBT", s.obt, OBT);
    EXPECT_EQ(o.OBTTyp, OBT) << s.what;
    EXPECT_EQ(o.Version, "1.000000") << s.what;
    EXPECT_EQ(o.PunktAnz, 3) << s.what;
    EXPECT_EQ(o.DEckAnz, 2) << s.what;
    EXPECT_EQ(Xmax, 100) << s.what;
    EXPECT_EQ(Ymax, 100) << s.what;
    LoadDEckPage(0, "Move Real DRec");
    EXPECT_EQ(Word(DRec[1].DPunkt1), 2) << s.what;
    EXPECT_EQ(DRec[1].Farbe, 3) << s.what;

    DirRec& r = Load("T.RAW", s.raw, RAW);
    EXPECT_EQ(r.OBTTyp, RAW) << s.what;
    EXPECT_EQ(r.DEckAnz, 3) << s.what;
    EXPECT_EQ(PunktAnz, 9) << s.what;
    LoadPunktPage(0, "Move Real PRec");
    EXPECT_EQ(RRec[0].Farbe, 1) << s.what;   // after the name line
    EXPECT_EQ(Longint(RRec[8].X), 30000) << s.what;
    EXPECT_EQ(Longint(RRec[8].Z), -30000) << s.what;
  }
}

TEST_F(LineEndTest, AFaultyLineIsNamedByItsNumberInEveryStyle) {
  for (const Style& s : kStyles) {
    EXPECT_EQ(Fatal("T.OBT", s.obtBad, OBT), "Fehler in  Zeilennr:     9\nEnde\n") << s.what;
    EXPECT_EQ(Fatal("T.RAW", s.rawBad, RAW), "Konvert Fehler in Zeilennr: " + std::string(9, ' ') + "4\nEnde\n") << s.what;
  }
}

// Thousands of lines whose ends cycle through the styles, so that the buffer refills between a CR
// and its LF and inside every kind of line end; the last line is faulty.
TEST_F(LineEndTest, MixedLineEndsAcrossBufferRefills) {
  const char* ends[] = {"\r\n", "\n", "\r", "\r\n", "\r\n", "\n"};
  const int n = 6000;
  std::string pts, tris, raw;
  for (int i = 0; i < n; ++i) {
    pts += std::to_string(i % 1000) + " " + std::to_string(i % 7) + " 0" + ends[i % 6];
    tris += "0 1 2 " + std::to_string(i % 8) + ends[(i + 3) % 6];
    raw += "0.5 0 0 1.25 0 0 0 " + std::to_string(i % 100) + " 0" + ends[i % 6];
  }
  const std::string head = "HM_OBT\r\n1.000000\n" + std::to_string(n) + "\r";
  DirRec& o = Load("T.OBT", head + pts + std::to_string(n) + "\n" + tris, OBT);
  EXPECT_EQ(o.OBTTyp, OBT);
  EXPECT_EQ(o.DEckAnz, n);
  EXPECT_EQ(Xmax, 999);
  DirRec& r = Load("T.RAW", raw, RAW);
  EXPECT_EQ(r.OBTTyp, RAW);
  EXPECT_EQ(r.DEckAnz, n);
  EXPECT_EQ(Ymax, 32767);   // 990000 fitted to the view

  const std::string line = std::to_string(2 * n + 5);
  EXPECT_EQ(Fatal("T.OBT", head + pts + std::to_string(n + 1) + "\n" + tris + "0 1 2 8\n", OBT),
            "Fehler in  Zeilennr: " + std::string(5 - line.size(), ' ') + line + "\nEnde\n");
  EXPECT_EQ(Fatal("T.RAW", raw + "1 2 x\n", RAW), "Konvert Fehler in Zeilennr: " + std::string(6, ' ') + "6001\nEnde\n");
}

TEST_F(LineEndTest, ByteOrderMarkIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  DirRec& o = Load("T.OBT", bom + "HM_OBT\n1.000000\n3\n0 0 0\n1 0 0\n0 1 0\n1\n0 1 2 5\n", OBT);
  EXPECT_EQ(o.OBTTyp, OBT);
  EXPECT_EQ(o.Kennung, "HM_OBT");
  EXPECT_EQ(o.DEckAnz, 1);

  // A data line right after the mark: no name line, so the colour stays 0.
  DirRec& r = Load("T.RAW", bom + "1 0 0 0 1 0 0 0 1\n", RAW);
  EXPECT_EQ(r.OBTTyp, RAW);
  EXPECT_EQ(r.DEckAnz, 1);
  LoadPunktPage(0, "Move Real PRec");
  EXPECT_EQ(RRec[0].Farbe, 0);
  EXPECT_EQ(Longint(RRec[0].X), 10000);

  // Only the mark, only name lines, only blank lines: empty objects, as without a mark.
  for (const std::string& bytes : {bom, bom + "Name\nAnderer\n", bom + "\n\r\n\r  \n"}) {
    DirRec& e = Load("T.RAW", bytes, RAW);
    EXPECT_EQ(e.OBTTyp, RAW);
    EXPECT_EQ(e.DEckAnz, 0);
  }
  // A mark that is cut short is text, as before.
  EXPECT_EQ(Fatal("T.OBT", "\xEF\xBBHM_OBT\n1\n0\n0\n", OBT), "Kein \"Highlight f\xC3\xBCr Windows\" Objekt\nEnde\n");
}

// The scanner's steps one by one where the buffer is refilled: a CR as its last byte and the LF
// after the refill are one line end, a line longer than the buffer is read whole (and cut to what
// is asked), a number split by the refill reads whole, and Ctrl-Z ends the file.
TEST_F(LineEndTest, ScannerStepsAcrossARefill) {
  const std::string a(31999, 'a');   // with its CR, exactly one buffer
  const std::string longLine(40000, 'b');
  const std::string text = a + "\r\n" + longLine + "\r\nrest of it\r\n" + std::string(23982, ' ') + "-12345 $1F\r\n" +
                           "\n\r\r\n  7 8\x1A" "9 9\r\n";
  ASSERT_TRUE(ScanOpen(dir.Write("S.TXT", text)));
  std::string s;
  EXPECT_EQ(ScanReadLine(s, 0), a.size());
  EXPECT_EQ(s, "");
  EXPECT_EQ(ScanZeile, 2);
  // The LF after the refill was the line end's: no empty line between.
  EXPECT_FALSE(ScanPeekLine(s, 300));   // the buffer ends before the long line does
  EXPECT_EQ(s, std::string(300, 'b'));
  EXPECT_EQ(ScanReadLine(s, 255), longLine.size());
  EXPECT_EQ(s, std::string(255, 'b'));
  EXPECT_EQ(ScanZeile, 3);
  EXPECT_TRUE(ScanPeekLine(s, 300));
  EXPECT_EQ(s, "rest of it");
  char out[8];
  EXPECT_EQ(ScanRest(out, 4), 4u);   // taken: the rest goes on after them
  EXPECT_EQ(std::string(out, 4), "rest");
  EXPECT_EQ(ScanRest(out, 8), 6u);
  EXPECT_EQ(std::string(out, 6), " of it");
  ScanSkipLine();
  EXPECT_EQ(ScanZeile, 4);
  // 23982 blanks after 31999 + 2 + 40000 + 2 + 12 bytes: the refill at 96000 falls after -12.
  Longint v = 0;
  EXPECT_EQ(ScanRefills, 3);
  EXPECT_TRUE(ScanLong(v));
  EXPECT_EQ(v, -12345);
  EXPECT_EQ(ScanRefills, 4);
  EXPECT_TRUE(ScanLong(v));
  EXPECT_EQ(v, 31);
  // LF, CR, CR LF after the line's own end: line 8; then 7 and 8, and Ctrl-Z ends the file.
  EXPECT_TRUE(ScanSkipBlanks());
  EXPECT_EQ(ScanZeile, 8);
  EXPECT_TRUE(ScanLong(v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(ScanLong(v));
  EXPECT_EQ(v, 8);
  EXPECT_FALSE(ScanSkipBlanks());
  v = 5;
  EXPECT_TRUE(ScanLong(v));   // at the end of the file a number reads as 0
  EXPECT_EQ(v, 0);
  f.Close();
}

}  // namespace
