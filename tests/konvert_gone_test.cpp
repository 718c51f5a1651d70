// The conversion menu when marked objects have gone since the list was read, or a directory or a
// FIFO took their place: each is told in the message window, and the others are converted. The
// run is fed its keys on standard input, so that the objects change while it waits for the "J".
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/zoxrun.h"

namespace {

constexpr int kBound = 30;   // seconds

bool WriteAll(int fd, const std::string& bytes) {
  return write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

// Waits (bounded) until the program has taken every byte written to its standard input.
bool Taken(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBound);
  for (;;) {
    int left = 0;
    if (ioctl(fd, FIONREAD, &left) != 0) return false;
    if (left == 0) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

TEST(KonvertGone, AnObjectThatCannotBeReadIsToldAndTheOthersConvert) {
  TempDir d;
  const std::string obt = Dos("HM_OBT\n1.000000\n3\n0 0 0\n10000 0 0\n0 10000 0\n1\n0 1 2 0\n");
  for (const char* n : {"H01", "H02", "H03", "H04", "H05", "H06"}) d.Write(std::string(n) + ".OBT", obt);
  ZoxChild child = StartZox({"*.OBT"}, d.path);
  // File mode, every object marked, the menu, F2 (to RAW): then the question waits for its answer.
  ASSERT_TRUE(WriteAll(child.in, std::string("\t+") + '\0' + "\x3E" + '\0' + "\x3C"));
  ASSERT_TRUE(Taken(child.in));
  std::filesystem::remove(d.path + "/H02.OBT");
  std::filesystem::remove(d.path + "/H03.OBT");
  std::filesystem::create_directory(d.path + "/H03.OBT");
  std::filesystem::remove(d.path + "/H04.OBT");
  ASSERT_EQ(mkfifo((d.path + "/H04.OBT").c_str(), 0644), 0);
  ASSERT_TRUE(WriteAll(child.in, "J\x1b"));
  RunResult r = FinishZox(child, "", kBound);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Datei nicht lesbar"), std::string::npos) << r.out;   // in the window, not as an end
  EXPECT_EQ(r.out.find("Ende"), std::string::npos) << r.out;
  int beeps = 0;
  for (char c : r.out) beeps += c == '\a';
  EXPECT_EQ(beeps, 3) << "one for each object that could not be read";
  const std::string raw = d.Read("H01.RAW");
  EXPECT_FALSE(raw.empty());
  for (const char* n : {"H05.RAW", "H06.RAW"}) EXPECT_EQ(d.Read(n), raw) << n;
  for (const char* n : {"H02.RAW", "H03.RAW", "H04.RAW"}) EXPECT_FALSE(d.Exists(n)) << n;
}
