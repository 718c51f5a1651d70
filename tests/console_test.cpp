// The text console: code page 437 to UTF-8 and back, writing, clearing only on a terminal, and
// the delay that returns at once headless.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "platform/console.h"

namespace {

TEST(Cp437, TextsOfTheProgram) {
  const struct {
    std::string cp437, utf8;
  } cases[] = {
      {"f\x81r", "f\xC3\xBCr"},                                   // für
      {"Objektgr\x94\xE1" "e", "Objektgr\xC3\xB6\xC3\x9F" "e"},   // Objektgröße
      {"\x84\x94\x81\x8E\x99\x9A\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F"},
      {"\xDB", "\xE2\x96\x88"},                                   // full block
      {"\xC4\xB3", "\xE2\x94\x80\xE2\x94\x82"},                   // box lines
      {"\xE3\xF8\xFF", "\xCF\x80\xC2\xB0\xC2\xA0"},               // pi, degree, no-break space
      {std::string("\x00\x07\x0D\x0A\x1B\x7F", 6), std::string("\x00\x07\x0D\x0A\x1B\x7F", 6)},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
}

TEST(Cp437, EveryHighByteIsOneDistinctCharacterThatMapsBack) {
  std::set<std::string> seen;
  for (int b = 128; b < 256; ++b) {
    std::string u = Cp437ToUtf8(std::string(1, char(b)));
    ASSERT_GE(u.size(), 2u) << b;
    EXPECT_TRUE(seen.insert(u).second) << b;
    EXPECT_EQ(Utf8CharToCp437(u), b);
  }
}

// Names from the file system on the screen: a letter code page 437 has is its byte, anything
// else one '?' (a character it lacks, or a byte that is no part of well-formed UTF-8).
TEST(Cp437, NamesInUtf8BecomeCodePage437WithOneReplacementEach) {
  struct {
    std::string utf8, cp437;
  } cases[] = {
      {"ROBOT.OBT", "ROBOT.OBT"},
      {"M\xC3\xBCllhaus.OBT", "M\x81llhaus.OBT"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA9", "\x84\x94\x81\x8E\x99\x9A\xE1\x82"},
      {"\xCF\x80r\xC2\xB2", "\xE3r\xFD"},                       // Greek pi and a superscript two
      {"\xE2\x82\xAC.RAW", "?.RAW"},                              // the euro sign: not there
      {"\xE6\x97\xA5\xE6\x9C\xAC.OBT", "??.OBT"},                   // one each, not one a byte
      {"\xF0\x9F\x8F\xA0.OBT", "?.OBT"},                          // four bytes, one character
      {"M\xFCllhaus.OBT", "M?llhaus.OBT"},                          // Latin-1, no UTF-8
      {"a\xC3", "a?"},                                              // cut short at the end
      {"a\xC3z", "a?z"},                                            // a lead byte without its follower
      {"\xC0\xAF", "??"},                                           // an overlong slash
      {"\xED\xA0\x80", "???"},                                      // a surrogate
      {"\xBC", "?"},                                                // a follower alone
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
  // Every character the code page has comes back as its byte.
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(std::string(1, char(b)))), std::string(1, char(b))) << b;
  }
}

TEST(Cp437, FromUtf8RefusesWhatIsNotOneKnownCharacter) {
  EXPECT_EQ(Utf8CharToCp437("a"), 'a');
  EXPECT_EQ(Utf8CharToCp437(""), -1);
  EXPECT_EQ(Utf8CharToCp437("ab"), -1);
  EXPECT_EQ(Utf8CharToCp437("\xE2\x82\xAC"), -1);   // euro sign: not in code page 437
  EXPECT_EQ(Utf8CharToCp437("\xC3"), -1);           // cut short
  EXPECT_EQ(Utf8CharToCp437("\xC3\xA4x"), -1);
}

TEST(Console, WritesUtf8AndNoClearSequenceOffATerminal) {
  testing::internal::CaptureStdout();
  ConClrScr();
  ConWrite(" Datei(n) nicht gefunden ");
  ConWriteLn("f\x81r");
  ConWriteLn();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Datei(n) nicht gefunden f\xC3\xBCr\n\n");
}

TEST(Console, DelayReturnsAtOnceHeadless) {
  // An hour's delay in a child of its own, given a bound of 20 seconds: a delay that waits is
  // killed at the bound and fails the test.
  setenv("ZOX_DISPLAY", "headless", 1);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ConDelay(3600u * 1000u);
    _exit(0);
  }
  int st = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  EXPECT_TRUE(ended) << "an hour's delay still waited after " << took.count() << " ms";
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}

}  // namespace
