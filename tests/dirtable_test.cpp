// The directory table on real directories: which files become rows, how many, what each row
// holds, and the order the three sort types give, equal keys included (hand-traced from the
// partition sort: its exchange order is what users see).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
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
  // Ten rows, as the DOS table had; more come with the first scan that needs them.
  EXPECT_EQ(DirZeilen(), 10);
  for (Word i = 0; i <= DirZeilen(); ++i) {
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

TEST_F(Table, TwelveObtAndThreeRawAreAllRows) {
  for (int i = 12; i >= 1; --i) {
    char n[16];
    std::snprintf(n, sizeof n, "O%02d.OBT", i);
    t.Write(n, "x");
  }
  for (const char* n : {"A1.RAW", "A2.RAW", "A3.RAW"}) t.Write(n, "x");
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MaxDirNamen, 15);
  EXPECT_EQ(DirAusgelassen, 0);
  EXPECT_EQ(Rows(), (V{"A1.RAW", "A2.RAW", "A3.RAW", "O01.OBT", "O02.OBT", "O03.OBT", "O04.OBT", "O05.OBT",
                       "O06.OBT", "O07.OBT", "O08.OBT", "O09.OBT", "O10.OBT", "O11.OBT", "O12.OBT"}));
  // The table grew by the rows it needed; a fresh row above the old ten was blank before.
  EXPECT_GE(DirZeilen(), 15);
  OBTTyp = RAW;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"A1.RAW", "A2.RAW", "A3.RAW"}));
  // Rows above the new count keep what they held.
  EXPECT_EQ(OBTDir[4].Name, "O01.OBT");
  EXPECT_EQ(OBTDir[15].Name, "O12.OBT");
  OBTTyp = OBT;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/O1?"));
  EXPECT_EQ(Rows(), (V{"O10.OBT", "O11.OBT", "O12.OBT"}));
}

// Many names of one fixture: hard links cost no space, so a directory can pass the capacity.
void Links(const TempDir& t, const std::string& fixture, const std::vector<std::string>& names) {
  const std::string src = t.path + "/" + fixture;
  for (const std::string& n : names) ASSERT_EQ(link(src.c_str(), (t.path + "/" + n).c_str()), 0) << n;
}

std::string NumberedName(const char* fmt, int i) {
  char n[32];
  std::snprintf(n, sizeof n, fmt, i);
  return n;
}

TEST_F(Table, BeyondTheCapacityTheFirstFoundAreKept) {
  // 32767 .OBT names, then two .RAW names: the .OBT search fills the table; both .RAW names are
  // left out and counted.
  t.Write("fixture", "x");
  std::vector<std::string> names;
  for (int i = 0; i < 32767; ++i) names.push_back(NumberedName("N%05d.OBT", i));
  names.push_back("A.RAW");
  names.push_back("B.RAW");
  Links(t, "fixture", names);
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MaxDirNamen, 32767);
  EXPECT_EQ(DirAusgelassen, 2);
  EXPECT_EQ(OBTDir[1].Name, "N00000.OBT");
  EXPECT_EQ(OBTDir[32767].Name, "N32766.OBT");
  EXPECT_EQ(OBTDir[32767].OBTTyp, OBT);
  // One more .OBT name: it sorts into the middle of the names but was found last, so it is the
  // one left out of the .OBT search, with the two .RAW names.
  Links(t, "fixture", {"N20000a.OBT"});
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(DirAusgelassen, 3);
  EXPECT_EQ(OBTDir[32767].Name, "N32765.OBT");
  // Fewer matches again: nothing left out.
  OBTTyp = RAW;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(MaxDirNamen, 2);
  EXPECT_EQ(DirAusgelassen, 0);
}

TEST_F(Table, LongListsSortByEachKey) {
  // 300 names; sizes and times rising with the name, falling with it, and in a zigzag. Every key
  // is distinct, so the result is the plain ascending order of the key, worked out here.
  const int n = 300;
  struct Art { Word sortTyp; int (*key)(int); };
  const Art arten[] = {
      {2, [](int i) { return i; }},
      {2, [](int i) { return 300 - i; }},
      {3, [](int i) { return i; }},
      {3, [](int i) { return 300 - i; }},
      {3, [](int i) { return i % 2 ? i : 1000 - i; }},
  };
  for (const Art& a : arten) {
    TempDir d;
    std::vector<std::pair<int, std::string>> expect;
    for (int i = 0; i < n; ++i) {
      const std::string name = NumberedName(i % 3 ? "R%03d.OBT" : "R%03d.RAW", i);
      const std::string p = d.Write(name, std::string(size_t(a.sortTyp == 3 ? a.key(i) : 1), 'x'));
      if (a.sortTyp == 2) {
        const time_t tm = time_t(631152000 + 86400LL * a.key(i));
        timespec ts[2] = {{tm, 0}, {tm, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
      }
      expect.push_back({a.key(i), name});
    }
    std::sort(expect.begin(), expect.end());
    V want;
    for (auto& e : expect) want.push_back(e.second);
    SortTyp = a.sortTyp;
    EXPECT_TRUE(ReadOBTNamen(d.path + "/*"));
    EXPECT_EQ(Rows(), want) << a.sortTyp;
  }
  // By name: the .OBT rows are found first, the .RAW rows after them, and sort into one order.
  SortTyp = 1;
  TempDir d;
  V want;
  for (int i = n - 1; i >= 0; --i) d.Write(NumberedName(i % 3 ? "R%03d.OBT" : "R%03d.RAW", i), "x");
  for (int i = 0; i < n; ++i) want.push_back(NumberedName(i % 3 ? "R%03d.OBT" : "R%03d.RAW", i));
  EXPECT_TRUE(ReadOBTNamen(d.path + "/*"));
  EXPECT_EQ(Rows(), want);
}

// The partition sort as the original steps it, on (key, name) rows 1..n of v (v[0] unused).
template <class K>
void StepSort(std::vector<std::pair<K, std::string>>& v, int l, int r) {
  int i = l, j = r;
  const K x = v[size_t((l + r) / 2)].first;
  do {
    while (v[size_t(i)].first < x) ++i;
    while (x < v[size_t(j)].first) --j;
    if (i <= j) {
      std::swap(v[size_t(i)], v[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) StepSort(v, l, j);
  if (i < r) StepSort(v, i, r);
}

TEST_F(Table, EqualKeysInLongListsFollowTheStepByStepSort) {
  // Directories with many equal keys, sorted by the scan and by the sort stepped here from the
  // found order (the .OBT names in byte order, then the .RAW names).
  struct Fall {
    const char* what;
    Word sortTyp;
    int n;
    int (*size)(int);   // file size of name i
  };
  const Fall faelle[] = {
      {"four sizes", 3, 200, [](int i) { return (i * 7) % 4; }},
      {"two sizes in runs", 3, 300, [](int i) { return i < 150 ? 1 : 0; }},
      {"sizes falling with ties", 3, 240, [](int i) { return (240 - i) / 3; }},
      {"every stem twice", 1, 400, nullptr},
  };
  for (const Fall& f : faelle) {
    TempDir d;
    std::vector<std::string> obt, raw;
    std::map<std::string, int> groesse;
    for (int i = 0; i < f.n; ++i) {
      std::string name;
      if (f.size) name = NumberedName(i % 3 ? "S%03d.OBT" : "S%03d.RAW", i);
      else name = NumberedName(i % 2 ? "S%03d.RAW" : "S%03d.OBT", i / 2);
      const int sz = f.size ? f.size(i) : 1;
      groesse[name] = sz;
      d.Write(name, std::string(size_t(sz), 'x'));
    }
    for (auto& [name, sz] : groesse) (name.substr(name.size() - 3) == "OBT" ? obt : raw).push_back(name);
    std::vector<std::pair<std::string, std::string>> byName(1);
    std::vector<std::pair<int, std::string>> bySize(1);
    for (auto* part : {&obt, &raw})
      for (const std::string& name : *part) {
        byName.push_back({name.substr(0, name.size() - 4), name});
        bySize.push_back({groesse[name], name});
      }
    // The stable order of the keys, which the exchanges do not keep: the case must tell them apart.
    V stabil;
    {
      auto b = byName;
      auto z = bySize;
      if (f.sortTyp == 1) {
        std::stable_sort(b.begin() + 1, b.end(), [](auto& x, auto& y) { return x.first < y.first; });
        for (size_t k = 1; k < b.size(); ++k) stabil.push_back(b[k].second);
      } else {
        std::stable_sort(z.begin() + 1, z.end(), [](auto& x, auto& y) { return x.first < y.first; });
        for (size_t k = 1; k < z.size(); ++k) stabil.push_back(z[k].second);
      }
    }
    V want;
    if (f.sortTyp == 1) {
      StepSort(byName, 1, int(byName.size()) - 1);
      for (size_t k = 1; k < byName.size(); ++k) want.push_back(byName[k].second);
    } else {
      StepSort(bySize, 1, int(bySize.size()) - 1);
      for (size_t k = 1; k < bySize.size(); ++k) want.push_back(bySize[k].second);
    }
    SortTyp = f.sortTyp;
    EXPECT_TRUE(ReadOBTNamen(d.path + "/*"));
    EXPECT_NE(want, stabil) << f.what;
    EXPECT_EQ(Rows(), want) << f.what;
  }
}

TEST_F(Table, ManyEqualKeysFollowTheExchangeOrder) {
  // Eight equal sizes, found A..H, traced by hand: the first partition (pivot row 4) exchanges
  // 1-8, 2-7, 3-6, 4-5: H G F E D C B A, and leaves 1..4 and 5..8. Rows 1..4 exchange 1-4, 2-3:
  // E F G H, then 1..2 and 3..4 each exchange once: F E H G. Rows 5..8 likewise: B A D C.
  for (const char* nm : {"A.OBT", "B.OBT", "C.OBT", "D.OBT", "E.OBT", "F.OBT", "G.OBT", "H.OBT"}) t.Write(nm, "xx");
  SortTyp = 3;
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"F.OBT", "E.OBT", "H.OBT", "G.OBT", "B.OBT", "A.OBT", "D.OBT", "C.OBT"}));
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

TEST_F(Table, TheScanReadsNoObject) {
  // A FIFO under an object's name would block whoever opened it, and a file without read
  // permission could not be read: the scan lists both from the directory alone.
  ASSERT_EQ(mkfifo((t.path + "/ROHR.OBT").c_str(), 0644), 0);
  t.Write("ZU.RAW", std::string(123, 'x'));
  ASSERT_EQ(chmod((t.path + "/ZU.RAW").c_str(), 0), 0);
  EXPECT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (V{"ROHR.OBT", "ZU.RAW"}));
  EXPECT_EQ(OBTDir[2].FGroesse, 123);
  EXPECT_EQ(OBTDir[1].Kennung, std::string(20, ' '));   // nothing read into the rows
  EXPECT_EQ(OBTDir[2].PunktAnz, 0x20202020);
}
