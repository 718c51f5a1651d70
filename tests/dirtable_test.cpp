// The directory table on real directories: which files become rows, how many, what each row
// holds, and the order the three sort types give, equal keys included (hand-traced from the
// partition sort: its exchange order is what users see).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/settings.h"
#include "model/dirtable.h"
#include "support/zoxrun.h"

namespace {

struct Table : ::testing::Test {
  void SetUp() override {
    AllocDirTable();
    OBTTyp = Alle;
    SortTyp = 1;
  }
  void TearDown() override { FreeDirTable(); }

  std::vector<std::string> Rows() const {
    std::vector<std::string> v;
    for (Word i = 1; i <= MaxDirNamen; ++i) v.push_back(OBTDir[i].Name);
    return v;
  }
  void Touch(const std::string& name, long long mtime, size_t size = 1) {
    std::string p = t.Write(name, std::string(size, 'x'));
    timespec ts[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
  }
  TempDir t;
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(Table, FreshTableIsBlank) {
  for (Word i = 0; i <= MaxNameDirArr; ++i) {
    EXPECT_EQ(OBTDir[i].Name, std::string(12, ' '));
    EXPECT_EQ(OBTDir[i].Kennung, std::string(20, ' '));
    EXPECT_EQ(OBTDir[i].Version, std::string(20, ' '));
    EXPECT_EQ(OBTDir[i].DEckAnz, 0x20202020);
    EXPECT_EQ(OBTDir[i].FGroesse, 0x20202020);
    EXPECT_FALSE(OBTDir[i].Mark);
  }
}

TEST_F(Table, OneFileNoSort) {
  setenv("TZ", "UTC0", 1);
  tzset();
  Touch("Robot.obt", 803223930, 321);   // 1995-06-15 13:45:30
  OBTDir[1].Kennung = "HM_OBT";
  OBTDir[1].PunktAnz = 42;
  OBTDir[1].Mark = true;
  MarkAnz = 1;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/ROBOT"));
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(MaxDirNamen, 1);
  EXPECT_EQ(MarkAnz, 0);
  const DirRec& r = OBTDir[1];
  EXPECT_EQ(r.Name, "Robot.obt");   // as the directory holds it
  EXPECT_EQ(uint32_t(r.FDatum), 0x1ECF6DAFu);
  EXPECT_EQ(r.FGroesse, 321);
  EXPECT_EQ(r.OBTTyp, OBT);
  EXPECT_FALSE(r.Mark);
  EXPECT_EQ(r.Kennung, "HM_OBT");   // the readers' fields stay
  EXPECT_EQ(r.PunktAnz, 42);
}

TEST_F(Table, NothingFound) {
  t.Write("A.TXT", "x");
  OBTDir[1].Mark = true;
  MarkAnz = 1;
  EXPECT_FALSE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MaxDirNamen, 0);
  EXPECT_EQ(MarkAnz, 0);
  EXPECT_FALSE(ReadOBTNamen(t.path + "/fehlt/*"));
  EXPECT_EQ(MaxDirNamen, 0);
}

TEST_F(Table, EqualStemsFollowTheExchangeOrder) {
  for (const char* n : {"B.OBT", "A.OBT", "A.RAW"}) t.Write(n, "x");
  // Found: B.OBT, A.OBT (OBT search, byte order), then A.RAW.
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"A.RAW", "A.OBT", "B.OBT"}));
  EXPECT_EQ(OBTDir[1].OBTTyp, RAW);
  EXPECT_EQ(OBTDir[2].OBTTyp, OBT);
}

TEST_F(Table, ProperBeginningSortsFirstAndTheExtensionTakesNoPart) {
  for (const char* n : {"A-1.OBT", "A.OBT", "AB.RAW", "a.OBT", "Z.RAW", "\x81" "ber.OBT"}) t.Write(n, "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  // Byte order of the stems: "A" < "A-1" < "AB" < "Z" < "a" < "\x81ber".
  EXPECT_EQ(Rows(), (V{"A.OBT", "A-1.OBT", "AB.RAW", "Z.RAW", "a.OBT", "\x81" "ber.OBT"}));
}

TEST_F(Table, TwelveObtAndThreeRawKeepTheFirstTenObt) {
  for (int i = 12; i >= 1; --i) {
    char n[16];
    std::snprintf(n, sizeof n, "O%02d.OBT", i);
    t.Write(n, "x");
  }
  for (const char* n : {"A1.RAW", "A2.RAW", "A3.RAW"}) t.Write(n, "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MaxDirNamen, 10);
  EXPECT_EQ(Rows(), (V{"O01.OBT", "O02.OBT", "O03.OBT", "O04.OBT", "O05.OBT", "O06.OBT", "O07.OBT",
                       "O08.OBT", "O09.OBT", "O10.OBT"}));
  OBTTyp = RAW;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"A1.RAW", "A2.RAW", "A3.RAW"}));
  // Rows above the new count keep what they held.
  EXPECT_EQ(OBTDir[4].Name, "O04.OBT");
  OBTTyp = OBT;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/O1?"));
  EXPECT_EQ(Rows(), (V{"O10.OBT", "O11.OBT", "O12.OBT"}));
}

TEST_F(Table, SortByTime) {
  SortTyp = 2;
  Touch("P.OBT", 803223930);    // 1995
  Touch("Q.OBT", 631152000);    // 1990
  Touch("R.RAW", 2556144000);   // 2051: the date's top bit makes the Longint negative
  Touch("S.OBT", 946684800);    // 2000
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_LT(OBTDir[1].FDatum, 0);
  EXPECT_EQ(Rows(), (V{"R.RAW", "Q.OBT", "P.OBT", "S.OBT"}));
}

TEST_F(Table, EqualTimesAndSizesFollowTheExchangeOrder) {
  // Found P, Q, R, S with equal keys: the first partition exchanges 1-4 and 2-3, the two halves
  // exchange again, giving R, S, P, Q.
  for (const char* n : {"P.OBT", "Q.OBT", "R.OBT", "S.RAW"}) Touch(n, 803223930, 77);
  for (Word art : {Word(2), Word(3)}) {
    SortTyp = art;
    EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
    EXPECT_EQ(Rows(), (V{"R.OBT", "S.RAW", "P.OBT", "Q.OBT"})) << art;
  }
  // Three equal keys: one exchange of the outer rows.
  t.Write("S.RAW", std::string(500, 'x'));
  SortTyp = 3;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"R.OBT", "Q.OBT", "P.OBT", "S.RAW"}));
}

TEST_F(Table, SortBySize) {
  SortTyp = 3;
  t.Write("A.OBT", std::string(300, 'x'));
  t.Write("B.OBT", std::string(10, 'x'));
  t.Write("C.RAW", std::string(200, 'x'));
  t.Write("D.RAW", "");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"D.RAW", "B.OBT", "C.RAW", "A.OBT"}));
  EXPECT_EQ(OBTDir[1].FGroesse, 0);
  EXPECT_EQ(OBTDir[4].FGroesse, 300);
}

TEST_F(Table, DirectoriesHiddenFilesAndLongNames) {
  ASSERT_EQ(mkdir((t.path + "/Ordner.OBT").c_str(), 0755), 0);
  t.Write(".versteckt.RAW", "x");
  t.Write("ein sehr langer Name.OBT", "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{".versteckt.RAW", "Ordner.OBT", "ein sehr langer Name.OBT"}));
  EXPECT_EQ(OBTDir[2].OBTTyp, OBT);
}

TEST_F(Table, RescanClearsMarks) {
  for (const char* n : {"A.OBT", "B.OBT", "C.RAW"}) t.Write(n, "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  for (Word i = 1; i <= MaxDirNamen; ++i) OBTDir[i].Mark = true;
  MarkAnz = 3;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MarkAnz, 0);
  for (Word i = 1; i <= MaxDirNamen; ++i) EXPECT_FALSE(OBTDir[i].Mark) << i;
}

TEST_F(Table, PathWithSpacesAndTheCurrentDirectory) {
  ASSERT_EQ(mkdir((t.path + "/mit Leer").c_str(), 0755), 0);
  t.Write("mit Leer/X Y.OBT", "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/mit Leer/*"));
  EXPECT_EQ(Rows(), V{"X Y.OBT"});
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir((t.path + "/mit Leer").c_str()), 0);
  bool found = ReadOBTNamen("x y");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(Rows(), V{"X Y.OBT"});
}
