// The whole-file write on real files, with unnamed files and with the named temporary file of a
// file system that makes none: what the directory shows while a file is written, when the name
// appears, rights, and what stays after a refusal or a drop.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/wholefile.h"
#include "support/zoxrun.h"

namespace {

struct Unnamed {
  explicit Unnamed(bool allow) { WholeFileAllowUnnamed(allow); }
  ~Unnamed() { WholeFileAllowUnnamed(true); }
};

int Temporaries(const TempDir& d) {
  int n = 0;
  for (const std::string& e : d.List()) n += e.rfind(".zox-", 0) == 0;
  return n;
}

mode_t ModeOf(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

TEST(WholeFile, NamedOnlyWhenWholeEitherWay) {
  for (const bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    TempDir d;
    const std::string target = d.path + "/a\\b.OBT";   // a backslash is a letter of the name
    WholeFile f;
    ASSERT_EQ(f.Open(target, false, false), 0);
    ASSERT_EQ(f.Write("12345", 5), 0);
    // While it is written: no target, and a temporary name only where no unnamed file is made.
    EXPECT_FALSE(d.Exists("a\\b.OBT")) << unnamed;
    EXPECT_EQ(Temporaries(d), unnamed ? 0 : 1) << unnamed;
    ASSERT_EQ(f.Finish(), 0);
    EXPECT_FALSE(d.Exists("a\\b.OBT")) << unnamed;
    ASSERT_EQ(f.Commit(), 0);
    EXPECT_EQ(d.Read("a\\b.OBT"), "12345") << unnamed;
    EXPECT_EQ(d.List(), std::vector<std::string>{"a\\b.OBT"}) << unnamed;
  }
}

TEST(WholeFile, ANameTakenMeanwhileStaysAndNothingIsLeft) {
  for (const bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    TempDir d;
    WholeFile f;
    ASSERT_EQ(f.Open(d.path + "/T.RAW", false, false), 0);
    f.Write("new", 3);
    d.Write("T.RAW", "theirs");
    EXPECT_EQ(f.Commit(), EEXIST) << unnamed;
    EXPECT_EQ(d.Read("T.RAW"), "theirs");
    EXPECT_EQ(d.List(), std::vector<std::string>{"T.RAW"}) << unnamed;
    // With leave to replace, what took the name is replaced.
    ASSERT_EQ(f.Open(d.path + "/U.RAW", true, false), 0);
    f.Write("mine", 4);
    d.Write("U.RAW", "theirs");
    EXPECT_EQ(f.Commit(), 0) << unnamed;
    EXPECT_EQ(d.Read("U.RAW"), "mine") << unnamed;
    // Dropped before its commit: nothing of it stays; late: nothing was ever made.
    ASSERT_EQ(f.Open(d.path + "/V.RAW", true, false), 0);
    f.Write("x", 1);
    f.Discard();
    ASSERT_EQ(f.Open(d.path + "/W.RAW", true, true), 0);
    EXPECT_EQ(Temporaries(d), 0);
    f.Discard();
    EXPECT_EQ(d.List(), (std::vector<std::string>{"T.RAW", "U.RAW"})) << unnamed;
  }
}

// Files that land together: their bytes started first, each synced on a thread of its own, then
// named one after another, each whole; a late file not made yet is made and synced by Finish.
TEST(WholeFile, SyncedOnThreadsThenNamedWhole) {
  for (const bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    TempDir d;
    d.Write("F3", "old");
    std::vector<WholeFile> files(6);
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string bytes = "file " + std::to_string(i) + std::string(i * 3000, 'x');
      ASSERT_EQ(files[i].Open(d.path + "/F" + std::to_string(i), true, i == 5), 0);
      if (i == 5) continue;   // late, and nothing written yet
      ASSERT_EQ(files[i].Write(bytes.data(), bytes.size()), 0);
      ASSERT_EQ(files[i].WriteAt(0, "F", 1), 0);   // a count put in front at the end
      EXPECT_EQ(files[i].Size(), bytes.size()) << i;
      EXPECT_EQ(files[i].StartSync(), 0) << i;
    }
    std::vector<std::thread> syncs;
    for (WholeFile& f : files) syncs.emplace_back([&f] { f.Sync(); });
    for (std::thread& t : syncs) t.join();
    EXPECT_FALSE(d.Exists("F0")) << unnamed;
    EXPECT_EQ(d.Read("F3"), "old") << unnamed;
    for (size_t i = 0; i < files.size(); ++i) ASSERT_EQ(files[i].Commit(), 0) << unnamed << i;
    for (size_t i = 0; i < 5; ++i)
      EXPECT_EQ(d.Read("F" + std::to_string(i)), "File " + std::to_string(i) + std::string(i * 3000, 'x')) << i;
    EXPECT_EQ(d.Read("F5"), "");
    EXPECT_EQ(Temporaries(d), 0) << unnamed;
    EXPECT_EQ(d.List().size(), 6u) << unnamed;
  }
}

TEST(WholeFile, RightsOfNewAndReplacedFiles) {
  const mode_t mask = umask(027);
  for (const bool unnamed : {true, false}) {
    Unnamed mode(unnamed);
    TempDir d;
    WholeFile f;
    ASSERT_EQ(f.Open(d.path + "/N.OBT", false, true), 0);
    f.Write("n", 1);
    ASSERT_EQ(f.Commit(), 0);
    EXPECT_EQ(ModeOf(d.path + "/N.OBT"), mode_t(0640)) << unnamed;
    const std::string old = d.Write("R.OBT", "old");
    chmod(old.c_str(), 0604);
    ASSERT_EQ(f.Open(old, true, false), 0);
    f.Write("r", 1);
    ASSERT_EQ(f.Commit(), 0);
    EXPECT_EQ(ModeOf(old), mode_t(0604)) << unnamed;
    EXPECT_EQ(d.Read("R.OBT"), "r");
    // A file the bits forbid, and a directory, are refused before anything is made.
    chmod(old.c_str(), 0444);
    EXPECT_EQ(f.Open(old, true, false), EACCES) << unnamed;
    ASSERT_EQ(mkdir((d.path + "/D.OBT").c_str(), 0755), 0);
    EXPECT_EQ(f.Open(d.path + "/D.OBT", true, false), EISDIR) << unnamed;
    EXPECT_EQ(d.List(), (std::vector<std::string>{"D.OBT", "N.OBT", "R.OBT"})) << unnamed;
  }
  umask(mask);
}

// A system that can link no unnamed file: the first one, written already, lands whole through a
// named copy with a new file's rights; from then on files are named while they are written.
TEST(WholeFile, AnUnnamedFileThatCannotBeLinkedLandsThroughACopy) {
  struct Refused {
    Refused() { WholeFileRefuseLinks(true); }
    ~Refused() { WholeFileRefuseLinks(false); }
  } refused;
  const mode_t mask = umask(027);
  TempDir d;
  const std::string big(200000, 'x');   // more than one piece of the copy
  WholeFile f;
  ASSERT_EQ(f.Open(d.path + "/A.OBT", false, false), 0);
  ASSERT_EQ(f.Write(big.data(), big.size()), 0);
  EXPECT_EQ(Temporaries(d), 0);
  ASSERT_EQ(f.Commit(), 0);
  EXPECT_EQ(d.Read("A.OBT"), big);
  EXPECT_EQ(ModeOf(d.path + "/A.OBT"), mode_t(0640));
  ASSERT_EQ(f.Open(d.path + "/B.OBT", false, false), 0);
  ASSERT_EQ(f.Write("b", 1), 0);
  EXPECT_EQ(Temporaries(d), 1);
  // Without leave to replace, a name taken meanwhile stays.
  d.Write("B.OBT", "theirs");
  EXPECT_EQ(f.Commit(), EEXIST);
  EXPECT_EQ(d.Read("B.OBT"), "theirs");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "B.OBT"}));
  umask(mask);
  // A replacement the same way, first and later, keeps the old file's rights.
  for (const bool first : {true, false}) {
    WholeFileRefuseLinks(true);
    if (!first) {
      ASSERT_EQ(f.Open(d.path + "/C.OBT", false, false), 0);
      f.Write("c", 1);
      ASSERT_EQ(f.Commit(), 0);
    }
    const std::string old = d.Write("R.OBT", "old");
    chmod(old.c_str(), 0604);
    ASSERT_EQ(f.Open(old, true, false), 0);
    ASSERT_EQ(f.Write(big.data(), big.size()), 0);
    ASSERT_EQ(f.Commit(), 0) << first;
    EXPECT_EQ(d.Read("R.OBT"), big) << first;
    EXPECT_EQ(ModeOf(old), mode_t(0604)) << first;
    EXPECT_EQ(Temporaries(d), 0) << first;
  }
}
