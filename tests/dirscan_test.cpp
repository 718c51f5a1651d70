// The directory scan on real directories: a file dated 1980, the first DOS year, keeps its date
// and sorts by it; a directory named like an object sorts by size as size 0; a dangling symbolic
// link named like an object is a row that the list shows as unreadable. Packed dates are worked
// out by hand. Leans on ReadOBTNamen in this process and on the real binary for the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/settings.h"
#include "browser/dirtable.h"
#include "tests/browser_util.h"
#include "tests/support/zoxrun.h"

namespace {

using Names = std::vector<std::string>;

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

TEST_F(DirScan, FilesOf1980KeepTheirDatesAndSortByThem) {
  struct File {
    const char* name;
    long long when;    // UTC
    uint32_t packed;   // years since 1980 << 25 | month << 21 | day << 16 | hour << 11 | min << 5 | sec / 2
  };
  const File files[] = {
      {"A.OBT", 350021106, 0x024320A3},   // 1981-02-03 04:05:06: date 1<<9|2<<5|3, time 4<<11|5<<5|3
      {"B.OBT", 329920496, 0x00CF645C},   // 1980-06-15 12:34:56: date 6<<5|15, time 12<<11|34<<5|28
      {"C.OBT", 315532802, 0x00210001},   // 1980-01-01 00:00:02
      {"D.RAW", 315532800, 0x00210000},   // 1980-01-01 00:00:00, the first moment DOS can stamp
  };
  for (const File& f : files) Dated(f.name, f.when);
  SortTyp = 2;
  ASSERT_TRUE(ReadOBTNamen(t.path + "/*"));
  EXPECT_EQ(Rows(), (Names{"D.RAW", "C.OBT", "B.OBT", "A.OBT"}));
  for (Word i = 1; i <= MaxDirNamen; ++i)
    for (const File& f : files)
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
