// The object writers in-process: the number formats on their own, then RAW2OBT and Konv2RAW on
// objects put into the page store (by the readers from temp files, or record by record where the
// exact store values matter), with the bytes of the written files and the file-system refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "state/settings.h"
#include "model/mesh.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "model/writers.h"
#include "model/xms.h"
#include "tests/support/store_fixture.h"
#include "tests/support/zoxrun.h"
#include "render/zoom.h"

namespace {

std::string Real0(int64_t num, int64_t den) {
  char b[40];
  return std::string(b, PutReal0(b, num, den));
}
std::string Real5(int64_t num, int64_t den) {
  char b[40];
  return std::string(b, PutReal5(b, num, den));
}

struct FormatCase {
  int64_t num, den;
  const char* text;
};

TEST(NumberFormat, WholeNumbersRoundHalvesAwayFromZeroAndKeepMinusZero) {
  const FormatCase cases[] = {
      {0, 1, "0"},           {7, 1, "7"},          {-7, 1, "-7"},
      {32767, 1, "32767"},   {-32768, 1, "-32768"},
      {1, 2, "1"},           {-1, 2, "-1"},        // exactly a half: away from zero
      {3, 2, "2"},           {5, 2, "3"},          {-5, 2, "-3"},   // not to even
      {1, 3, "0"},           {-1, 3, "-0"},        {-49, 100, "-0"},
      {-51, 100, "-1"},      {49, 100, "0"},
      {2147483647, 1, "2147483647"}, {-2147483647 - 1LL, 1, "-2147483648"},
      // 77 * 32767 / 33418 is 75.5 exactly; the binary quotient 77 / (33418 / 32767) is just below.
      {77LL * 32767, 33418, "76"},  {-77LL * 32767, 33418, "-76"},
      {20000LL * 32767, 80000, "8192"}, {80000LL * 32767, 80000, "32767"},
  };
  for (const auto& c : cases) EXPECT_EQ(Real0(c.num, c.den), c.text) << c.num << " / " << c.den;
}

TEST(NumberFormat, FiveDecimals) {
  const FormatCase cases[] = {
      {100, 100, "1.00000"},      {0, 100, "0.00000"},        {0, -100, "-0.00000"},
      {-50, 100, "-0.50000"},     {50, -100, "-0.50000"},     {-50, -100, "0.50000"},
      {-5, 100, "-0.05000"},      {250, 100, "2.50000"},      {32767, 100, "327.67000"},
      {-32768, -100, "327.68000"}, {-32768, 100, "-327.68000"},
      {1, 8, "0.12500"},          {2675, 1000, "2.67500"},    // exact, whatever binary makes of them
      {1, 200000, "0.00001"},     {-1, 200000, "-0.00001"},   // a half at the fifth decimal
      {1, 300000, "0.00000"},     {-1, 300000, "-0.00000"},
      {199999, 200000, "1.00000"}, {123456789, 100, "1234567.89000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Real5(c.num, c.den), c.text) << c.num << " / " << c.den;
}

TEST(NumberFormat, Integers) {
  char b[24];
  for (int64_t v : {0LL, 5LL, -5LL, 60000LL, -2147483648LL, 9223372036854775807LL})
    EXPECT_EQ(std::string(b, PutInt(b, v)), std::to_string(v));
}

// Objects put into the fresh store of each test, by the readers or record by record.
class Writers : public StoreFixture {
 protected:
  // Reads a file written into the directory into the store, as the conversion does.
  void Load(const std::string& name, const std::string& bytes) {
    FreeHandle();
    MaxDirNamen = 1;
    Row(name, bytes, name.substr(name.size() - 4) == ".OBT" ? OBT : RAW);
    if (OBTDir[1].OBTTyp == OBT)
      ReadOBT(1);
    else
      ReadRAW(1, Konvertieren);
  }
  // Puts RAW points into the store record by record, pages as the RAW reader fills them.
  void StoreRaw(const std::vector<RAWRec>& pts, double zoom) {
    FreeHandle();
    Longint page = 0, slot = 0;
    for (const RAWRec& r : pts) {
      if (slot == RAWPunktMaxFrame) {
        PPageAnz = page;
        StorePunktPage(page++);
        slot = 0;
      }
      RRec[slot++] = r;
    }
    PPageAnz = page;
    StorePunktPage(page);
    PPageAnz = page + 1;
    PunktAnz = PunktAnzOBT = Longint(pts.size());
    DEckAnz = DEckAnzObt = PunktAnz / 3;
    ZoomReal = zoom;
  }
  std::string WriteObt(const std::string& ziel = "ZIEL") {
    std::string err;
    EXPECT_TRUE(RAW2OBT(ziel, err)) << err;
    return dir.Read(Cap(ziel, 8) + ".OBT");
  }
  std::string WriteRaw(const std::string& ziel = "ZIEL") {
    std::string err;
    EXPECT_TRUE(Konv2RAW(ziel, err)) << err;
    return dir.Read(Cap(ziel, 8) + ".RAW");
  }
};

TEST_F(Writers, OneRawTriangleBecomesThisObtFile) {
  Load("ONE.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n3\n0 0 0\n10000 0 0\n0 10000 0\n1\n0 1 2 0\n"));
}

TEST_F(Writers, LargestCoordinateEightIsScaledTo32767) {
  // Store 80000 is the largest magnitude: ZoomReal = 80000 / 32767; 2 becomes 8191.75, so 8192.
  Load("EIGHT.RAW", Dos("8 2 0 -2 0 -8 0 0 0.5\n"));
  // 5000 * 32767 / 80000 = 2047.9375.
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n3\n32767 8192 0\n-8192 0 -32767\n0 0 2048\n1\n0 1 2 0\n"));
}

TEST_F(Writers, ScaledHalvesAndMinusZero) {
  // M = 33418 (largest), ZoomReal = 33418 / 32767: 77 -> 75.5 -> 76, -1 -> -0.98 -> -1,
  // -16 -> -15.69 -> -16; with M = 65534 (ZoomReal 2) -1 is -0.5 exactly -> -1 and 1 -> 1.
  StoreRaw({{33418, 77, -77, 0}, {-1, 1, 0, 0}, {-16, 16, -33418, 0}}, 33418.0 / 32767.0);
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n3\n32767 76 -76\n-1 1 0\n-16 16 -32767\n1\n0 1 2 0\n"));
  StoreRaw({{65534, -1, 1, 0}, {0, 0, 0, 0}, {-65534, 3, -3, 0}}, 65534.0 / 32767.0);
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n3\n32767 -1 1\n0 0 0\n-32767 2 -2\n1\n0 1 2 0\n"));
  // Far above 32767: 1 divided by 100000 / 32767 is 0.33 and -1 gives -0.33, written -0.
  StoreRaw({{100000, 1, -1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 100000.0 / 32767.0);
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n3\n32767 0 -0\n0 0 0\n0 0 0\n1\n0 1 2 0\n"));
}

TEST_F(Writers, ColoursAboveSevenBecomeZeroAndTheThirdPointGivesTheColour) {
  std::vector<RAWRec> pts;
  for (Byte c : {Byte(0), Byte(7), Byte(8), Byte(99), Byte(3)})
    for (int k = 0; k < 3; ++k) pts.push_back({k, 0, 0, c});
  pts[2].Farbe = 5;   // only the third corner counts
  pts[0].Farbe = 6;
  StoreRaw(pts, 1.0);
  std::string out = WriteObt();
  EXPECT_NE(out.find(Dos("5\n0 1 2 5\n3 4 5 7\n6 7 8 0\n9 10 11 0\n12 13 14 3\n")), std::string::npos) << out;
}

TEST_F(Writers, TextureNamesGiveColoursInOrderOfFirstAppearance) {
  Load("TEX.RAW", Dos("0 0 0 1 0 0 0 1 0 qx_Textur5\n0 0 0 2 0 0 0 2 0 qx_Textur2\n"
                      "0 0 0 3 0 0 0 3 0 qx_Textur5\n0 0 0 4 0 0 0 4 0\n"));
  std::string out = WriteObt();
  EXPECT_NE(out.find(Dos("4\n0 1 2 0\n3 4 5 1\n6 7 8 0\n9 10 11 0\n")), std::string::npos) << out;
}

TEST_F(Writers, PointsAcrossSeveralPagesKeepTheirNumbers) {
  // 4962 points fill page 0 exactly; three more start page 1. Each point holds its own number.
  std::vector<RAWRec> pts;
  for (Longint i = 0; i < 4965; ++i) pts.push_back({i, -i, i % 7, Byte(i / 3 % 8)});
  StoreRaw(pts, 1.0);
  std::string want = "HM_OBT\n1.000000\n4965\n";
  for (Longint i = 0; i < 4965; ++i)
    want += std::to_string(i) + " " + std::to_string(-i) + " " + std::to_string(i % 7) + "\n";
  want += "1655\n";
  for (Longint t = 0; t < 1655; ++t)
    want += std::to_string(3 * t) + " " + std::to_string(3 * t + 1) + " " + std::to_string(3 * t + 2) + " " +
            std::to_string(t % 8) + "\n";
  EXPECT_EQ(WriteObt(), Dos(want));
}

TEST_F(Writers, AnEmptyRawFileGivesAnObjectWithoutPoints) {
  Load("EMPTY.RAW", "");
  EXPECT_EQ(WriteObt(), Dos("HM_OBT\n1.000000\n0\n0\n"));
}

TEST_F(Writers, TheTargetNameIsCutToEightCharacters) {
  Load("ONE.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
  std::string err;
  ASSERT_TRUE(RAW2OBT("LANGERNAME", err)) << err;
  EXPECT_TRUE(dir.Exists("LANGERNA.OBT"));
  EXPECT_FALSE(dir.Exists("LANGERNAME.OBT"));
  ASSERT_TRUE(RAW2OBT("", err)) << err;   // an empty name: the extension alone
  EXPECT_TRUE(dir.Exists(".OBT"));
}

TEST_F(Writers, ObtTriangleWithColourThreeBecomesThisRawLine) {
  // File Z -50 is store Z 50; it is written back as -0.5. Store Z 0 is written as minus zero.
  Load("TRI.OBT", Dos("HM_OBT\n1.000000\n3\n100 0 -50\n0 250 0\n-5 0 0\n1\n0 1 2 3\n"));
  EXPECT_EQ(WriteRaw(), Dos("1.00000 0.00000 -0.50000 0.00000 2.50000 -0.00000 -0.05000 0.00000 -0.00000 qx_Textur3\n"));
}

TEST_F(Writers, RawLinesFollowTheTrianglesAndShareThePoints) {
  Load("SHARE.OBT", Dos("HM_OBT\n1.000000\n4\n-32768 32767 1\n12345 -99 -32767\n0 0 50\n7 8 9\n"
                        "3\n0 1 2 7\n2 1 0 0\n3 3 0 5\n"));
  const std::string p0 = "-327.68000 327.67000 0.01000 ", p1 = "123.45000 -0.99000 -327.67000 ",
                    p2 = "0.00000 0.00000 0.50000 ", p3 = "0.07000 0.08000 0.09000 ";
  EXPECT_EQ(WriteRaw(), Dos(p0 + p1 + p2 + "qx_Textur7\n" + p2 + p1 + p0 + "qx_Textur0\n" + p3 + p3 + p0 +
                            "qx_Textur5\n"));
}

TEST_F(Writers, AnObtObjectWithoutTrianglesGivesAnEmptyRawFile) {
  Load("NOTRI.OBT", Dos("HM_OBT\n1.000000\n2\n1 2 3\n4 5 6\n0\n"));
  EXPECT_EQ(WriteRaw(), "");
  EXPECT_TRUE(dir.Exists("ZIEL.RAW"));
}

TEST_F(Writers, PointsBeyondTheFirstPageAreFetchedFromTheirPage) {
  // 8065 points: point 8064 is the first of page 1.
  std::string obt = "HM_OBT\n1.000000\n8065\n";
  for (int i = 0; i < 8065; ++i) obt += std::to_string(i % 3000) + " " + std::to_string(-(i / 3000)) + " 0\n";
  obt += "2\n8064 0 8063 1\n1 8064 2 2\n";
  Load("BIG.OBT", Dos(obt));
  auto pt = [](int i) {
    char b[64];
    char* p = PutReal5(b, i % 3000, 100);
    *p++ = ' ';
    p = PutReal5(p, -(i / 3000), 100);
    *p++ = ' ';
    return std::string(b, p) + "-0.00000 ";
  };
  EXPECT_EQ(WriteRaw(), Dos(pt(8064) + pt(0) + pt(8063) + "qx_Textur1\n" + pt(1) + pt(8064) + pt(2) + "qx_Textur2\n"));
}

// The file system refuses: the writer says so, leaves no temporary file and no changed target.
TEST_F(Writers, ATargetThatIsADirectoryIsRefusedAndLeftAlone) {
  Load("ONE.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
  std::filesystem::create_directory(dir.path + "/ONE.OBT");
  dir.Write("ONE.OBT/inside", "keep");
  std::string err;
  EXPECT_FALSE(RAW2OBT("ONE", err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(dir.Read("ONE.OBT/inside"), "keep");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"ONE.OBT", "ONE.RAW"}));
}

TEST_F(Writers, AReadOnlyTargetStaysAsItWas) {
  // Refused for every user, root included: the read-only attribute of DOS is honoured.
  Load("TRI.OBT", Dos("HM_OBT\n1.000000\n3\n1 0 0\n0 1 0\n0 0 1\n1\n0 1 2 3\n"));
  std::string old = dir.Write("TRI.RAW", "old contents");
  std::filesystem::permissions(old, std::filesystem::perms::owner_read);
  std::string err;
  EXPECT_FALSE(Konv2RAW("TRI", err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(dir.Read("TRI.RAW"), "old contents");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"TRI.OBT", "TRI.RAW"}));
}

TEST_F(Writers, AWritableTargetIsReplacedWhole) {
  Load("TRI.OBT", Dos("HM_OBT\n1.000000\n3\n1 0 0\n0 1 0\n0 0 1\n1\n0 1 2 3\n"));
  dir.Write("TRI.RAW", std::string(100000, 'x'));
  EXPECT_EQ(WriteRaw("TRI"), Dos("0.01000 0.00000 -0.00000 0.00000 0.01000 -0.00000 0.00000 0.00000 0.01000 qx_Textur3\n"));
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"TRI.OBT", "TRI.RAW"}));
}

TEST_F(Writers, AMissingDirectoryIsRefused) {
  Load("ONE.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
  OBTPath = dir.path + "/gone/";
  std::string err;
  EXPECT_FALSE(RAW2OBT("ONE", err));
  EXPECT_FALSE(err.empty());
}

// A page that cannot be moved is fatal, with the message of the page kind; nothing is left behind.
TEST_F(Writers, FailedPageMovesAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Load("ONE.RAW", Dos("0 0 0 1 0 0 0 1 0\n"));
  Word h = PHandleArr[0];
  FreeExtMem(h);   // the handle is no longer valid
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::string err;
        RAW2OBT("ONE", err);
      },
      ::testing::ExitedWithCode(1), "Move Real PRec");
  PPageAnz = 0;
  Load("TRI.OBT", Dos("HM_OBT\n1.000000\n3\n1 0 0\n0 1 0\n0 0 1\n1\n0 1 2 3\n"));
  FreeExtMem(DHandleArr[0]);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        std::string err;
        Konv2RAW("TRI", err);
      },
      ::testing::ExitedWithCode(1), "Move Real DRec");
  DPageAnz = 0;   // its one page is gone already; the point page goes with TearDown
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"ONE.RAW", "TRI.OBT"}));
}

}  // namespace
