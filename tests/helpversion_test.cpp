// zox --help and zox --version through the real binary: the help without the wait, the version,
// exit code 0, and a file really named --help still opened as ./--help.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/zoxrun.h"

namespace {

const std::string kTriangle = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 4\n");

TEST(HelpVersion, HelpIsTheHelpOfNoParametersWithoutTheWait) {
  TempDir d;
  const RunResult plain = RunZox({}, d.path, "a");
  ASSERT_EQ(plain.exitCode, 0);
  const std::string prompt = Banner() + " weiter \n";
  ASSERT_EQ(plain.out.substr(0, prompt.size()), prompt);
  // An empty key script: any wait for a key would end with exit code 3.
  const RunResult help = RunZox({"--help"}, d.path, "");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, Banner() + plain.out.substr(prompt.size()));
  EXPECT_EQ(help.err, "");
}

TEST(HelpVersion, VersionAlone) {
  TempDir d;
  const RunResult r = RunZox({"--version"}, d.path, "");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "zox 2.1\n");
  EXPECT_EQ(r.err, "");
}

TEST(HelpVersion, AFileNamedHelpIsReachedAsDotSlash) {
  TempDir d;
  // zox --help once opened --help.OBT (parameter 1 without an extension finds .OBT and .RAW).
  d.Write("--help.OBT", kTriangle);
  const RunResult file = RunZox({"./--help"}, d.path, "ESC");
  EXPECT_EQ(file.exitCode, 0);
  EXPECT_EQ(file.out, Banner());
  EXPECT_EQ(file.err, "");
  // The word itself still asks for the help, whatever lies in the directory.
  const RunResult help = RunZox({"--help"}, d.path, "");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find(" Aufruf : ZOX"), std::string::npos);
}

// The tests of rights run the binary as a second user, and the checkout may lie in a folder only
// its owner may enter (a home, a mktemp folder): the second user still runs it, and it answers
// as it does for its owner.
TEST(HelpVersion, ASecondUserRunsTheBinaryOfAFolderClosedToOthers) {
  TestUser user;
  std::string why;
  if (!SecondUser(user, why)) GTEST_SKIP() << why;
  TempDir closed;   // 0700, as mkdtemp makes it
  ASSERT_EQ(chmod(closed.path.c_str(), 0700), 0);
  const std::string bin = closed.path + "/zox";
  std::filesystem::copy_file(ZoxBin(), bin);
  TempDir open;
  ASSERT_EQ(chown(open.path.c_str(), user.uid, user.gid), 0);
  ZoxChild c = StartProgram({bin, "--version"}, open.path, nullptr, {}, &user);
  const RunResult other = FinishZox(c, "", 60);
  EXPECT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(other.err, "");
  const RunResult owner = RunProgram({bin, "--version"}, open.path);
  EXPECT_EQ(owner.exitCode, 0);
  EXPECT_EQ(other.out, owner.out);
  EXPECT_NE(owner.out, "");
}

}  // namespace
