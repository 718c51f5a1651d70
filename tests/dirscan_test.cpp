// The directory scan and sort on real directories: equal sort keys on tables of six to ten rows
// in the order of a model of the partition-exchange sort written here; a file dated 1980, the
// first DOS year, keeps its date and sorts by it; a directory named like an object sorts by size
// as size 0; a dangling symbolic link named like an object is a row the list shows as unreadable.
// Leans on ReadOBTNamen in this process and on the real binary for the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "model/dirtable.h"
#include "tests/support/browser_fixtures.h"
#include "tests/support/zoxrun.h"

namespace {

using Names = std::vector<std::string>;

struct File {
  std::string name;
  long long key;   // sort type 2: seconds since 1980-01-01 (even); 3: size in bytes; 1: unused
};

// The sort as laid out, on 1-based rows of (name, key) pairs; keys compare as numbers or as name
// stems (the name without its last four characters).
void Model(std::vector<File>& row, int l, int r, int art) {
  auto less = [&](const File& a, const File& b) {
    if (art == 1) return a.name.substr(0, a.name.size() - 4) < b.name.substr(0, b.name.size() - 4);
    return a.key < b.key;
  };
  int i = l, j = r;
  const File pivot = row[size_t((l + r) / 2)];
  do {
    while (less(row[size_t(i)], pivot)) ++i;
    while (less(pivot, row[size_t(j)])) --j;
    if (i <= j) {
      std::swap(row[size_t(i)], row[size_t(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) Model(row, l, j, art);
  if (i < r) Model(row, i, r, art);
}

std::vector<std::string> Expected(std::vector<File> files, int art) {
  auto ext = [](const File& f) { return f.name.substr(f.name.size() - 4); };
  std::vector<File> found{File{}};
  for (const char* e : {".OBT", ".RAW"}) {
    std::vector<File> part;
    for (const File& f : files)
      if (ext(f) == e) part.push_back(f);
    std::sort(part.begin(), part.end(), [](const File& a, const File& b) { return a.name < b.name; });
    found.insert(found.end(), part.begin(), part.end());
  }
  Model(found, 1, int(found.size()) - 1, art);
  std::vector<std::string> names;
  for (size_t k = 1; k < found.size(); ++k) names.push_back(found[k].name);
  return names;
}

struct DirScan : ::testing::Test {
  TempDir t;
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    AllocDirTable();
    OBTTyp = Alle;
  }
  void TearDown() override {
    FreeDirTable();
    SortTyp = 1;
    unsetenv("TZ");
    tzset();
  }
  void Dated(const std::string& name, long long when, size_t size = 1) {
    const std::string p = t.Write(name, std::string(size, 'x'));
    timespec ts[2] = {{time_t(when), 0}, {time_t(when), 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
  }
  Names Rows() const {
    Names v;
    for (Word i = 1; i <= MaxDirNamen; ++i) v.push_back(OBTDir[i].Name);
    return v;
  }
};

TEST_F(DirScan, EqualKeysFollowTheExchangeOrder) {
  struct Case {
    int art;
    std::vector<File> files;
  };
  const std::vector<Case> cases = {
      // equal dates
      {2, {{"A.OBT", 100}, {"B.OBT", 100}, {"C.OBT", 100}, {"D.OBT", 100}, {"E.RAW", 100}, {"F.RAW", 100}}},
      {2, {{"A.OBT", 400}, {"B.OBT", 200}, {"C.OBT", 400}, {"D.RAW", 200}, {"E.RAW", 400}, {"F.RAW", 200},
           {"G.RAW", 400}}},
      {2, {{"K.OBT", 86400}, {"L.OBT", 2}, {"M.OBT", 86400}, {"N.OBT", 86400}, {"O.OBT", 2}, {"P.RAW", 86400},
           {"Q.RAW", 2}, {"R.RAW", 86400}}},
      // equal sizes
      {3, {{"A.OBT", 7}, {"B.OBT", 7}, {"C.OBT", 7}, {"D.OBT", 7}, {"E.OBT", 7}, {"F.OBT", 7}, {"G.RAW", 7},
           {"H.RAW", 7}, {"I.RAW", 7}}},
      {3, {{"A.OBT", 30}, {"B.OBT", 10}, {"C.OBT", 20}, {"D.OBT", 10}, {"E.OBT", 30}, {"F.RAW", 20},
           {"G.RAW", 10}, {"H.RAW", 30}, {"I.RAW", 20}, {"J.RAW", 10}}},
      {3, {{"A.OBT", 5}, {"B.OBT", 5}, {"C.OBT", 1}, {"D.RAW", 5}, {"E.RAW", 5}, {"F.RAW", 5}}},
      // one stem as OBT and as RAW
      {1, {{"A.OBT", 0}, {"B.OBT", 0}, {"C.OBT", 0}, {"A.RAW", 0}, {"B.RAW", 0}, {"C.RAW", 0}}},
      {1, {{"ROBOT.OBT", 0}, {"HAUS.OBT", 0}, {"AUTO.OBT", 0}, {"ZUG.OBT", 0}, {"ROBOT.RAW", 0},
           {"AUTO.RAW", 0}, {"ZUG.RAW", 0}, {"BAUM.RAW", 0}}},
      {1, {{"X.OBT", 0}, {"Y.OBT", 0}, {"X1.OBT", 0}, {"X.RAW", 0}, {"Y.RAW", 0}, {"X1.RAW", 0}, {"W.RAW", 0},
           {"Y1.RAW", 0}, {"X0.RAW", 0}, {"A.RAW", 0}}},
  };
  const long long y1980 = 315532800;   // 1980-01-01 00:00:00 UTC
  bool someUnstable = false;
  for (const Case& c : cases) {
    TempDir d;   // a directory of its own for each case
    for (const File& f : c.files) {
      const std::string p = d.Write(f.name, std::string(c.art == 3 ? size_t(f.key) : 1, 'x'));
      const long long when = c.art == 2 ? y1980 + f.key : y1980 + 1000000;
      timespec ts[2] = {{time_t(when), 0}, {time_t(when), 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    }
    SortTyp = Word(c.art);
    ASSERT_TRUE(ReadOBTNamen(d.path + "/*"));
    std::vector<std::string> got;
    for (Word i = 1; i <= MaxDirNamen; ++i) got.push_back(OBTDir[i].Name);
    const std::vector<std::string> want = Expected(c.files, c.art);
    EXPECT_EQ(got, want) << "sort type " << c.art << ", " << c.files.size() << " rows";
    // The model must not be a stable sort in disguise: some case moves equal keys.
    std::vector<File> stable = c.files;
    std::stable_sort(stable.begin(), stable.end(), [&](const File& a, const File& b) {
      auto ea = a.name.substr(a.name.size() - 4), eb = b.name.substr(b.name.size() - 4);
      return ea != eb ? ea < eb : a.name < b.name;
    });
    std::stable_sort(stable.begin(), stable.end(), [&](const File& a, const File& b) {
      if (c.art == 1) return a.name.substr(0, a.name.size() - 4) < b.name.substr(0, b.name.size() - 4);
      return a.key < b.key;
    });
    std::vector<std::string> stableNames;
    for (const File& f : stable) stableNames.push_back(f.name);
    someUnstable = someUnstable || stableNames != want;
  }
  EXPECT_TRUE(someUnstable);
}

TEST_F(DirScan, FilesOf1980KeepTheirDatesAndSortByThem) {
  struct Stamp {
    const char* name;
    long long when;    // UTC
    uint32_t packed;   // years since 1980 << 25 | month << 21 | day << 16 | hour << 11 | min << 5 | sec / 2
  };
  const Stamp files[] = {
      {"A.OBT", 350021106, 0x024320A3},   // 1981-02-03 04:05:06: date 1<<9|2<<5|3, time 4<<11|5<<5|3
      {"B.OBT", 329920496, 0x00CF645C},   // 1980-06-15 12:34:56: date 6<<5|15, time 12<<11|34<<5|28
      {"C.OBT", 315532802, 0x00210001},   // 1980-01-01 00:00:02
      {"D.RAW", 315532800, 0x00210000},   // 1980-01-01 00:00:00, the first moment DOS can stamp
  };
  for (const Stamp& f : files) Dated(f.name, f.when);
  SortTyp = 2;
  ASSERT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (Names{"D.RAW", "C.OBT", "B.OBT", "A.OBT"}));
  for (Word i = 1; i <= MaxDirNamen; ++i)
    for (const Stamp& f : files)
      if (OBTDir[i].Name == f.name) {
        EXPECT_EQ(uint32_t(OBTDir[i].FDatum), f.packed) << f.name;
      }
}

TEST_F(DirScan, ADirectoryNamedLikeAnObjectHasSizeZero) {
  Dated("A.OBT", 400000000, 5000);
  Dated("B.OBT", 400000000, 7);
  ASSERT_EQ(mkdir((t.path + "/C.OBT").c_str(), 0755), 0);
  t.Write("C.OBT/inhalt.txt", std::string(9000, 'x'));
  Dated("D.RAW", 400000000, 1);
  SortTyp = 3;
  ASSERT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (Names{"C.OBT", "D.RAW", "B.OBT", "A.OBT"}));
  EXPECT_EQ(OBTDir[1].FGroesse, 0);
  EXPECT_EQ(OBTDir[1].OBTTyp, OBT);
}

TEST_F(DirScan, ADanglingLinkNamedLikeAnObjectIsARow) {
  t.Write("A.OBT", FlatObt());
  ASSERT_EQ(symlink("nirgends.OBT", (t.path + "/E.OBT").c_str()), 0);
  ASSERT_EQ(symlink("fehlt", (t.path + "/B.RAW").c_str()), 0);
  SortTyp = 1;
  ASSERT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (Names{"A.OBT", "B.RAW", "E.OBT"}));
  EXPECT_EQ(OBTDir[2].OBTTyp, RAW);
  EXPECT_EQ(OBTDir[3].OBTTyp, OBT);
}

TEST(DirScanList, LinksAndDirectoriesShowAsUnreadableRows) {
  // A.OBT, B.RAW (a dangling link), C.OBT (a directory), E.OBT (a dangling link), F.OBT: each
  // is a row; the three that cannot be read show their names without counts and cannot be opened.
  TempDir t;
  t.Write("A.OBT", FlatObt());
  t.Write("F.OBT", FlatObt());
  ASSERT_EQ(symlink("fehlt", (t.path + "/B.RAW").c_str()), 0);
  ASSERT_EQ(mkdir((t.path + "/C.OBT").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nirgends.OBT", (t.path + "/E.OBT").c_str()), 0);
  const std::string shot = t.path + "/s.png";
  RunResult r = RunZox({"*"}, t.path, ("snap:" + shot + " 2 3 4 ESC").c_str());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Beeps(r), 3);
  Snapshot s = ReadSnapshot(shot);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(Cells(s), "oFFFo....");
}

}  // namespace
