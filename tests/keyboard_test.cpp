// The key buffer driven by real key scripts: every token kind, shift prefixes and when they end,
// snap tokens served at the right moment, exhaustion, the stdin source, and the exit path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/process.h"

namespace {

void StartScript(const char* script) {
  KbdResetForTest();
  setenv("ZOX_KEYS", script, 1);
  KbdInit();
}

std::string ReadN(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += KbdReadKey();
  return s;
}

std::string Ext(int scan) { return std::string{'\0', char(scan)}; }

struct TokenCase {
  const char* script;
  std::string keys;
};

TEST(KeyScript, EveryTokenKind) {
  const TokenCase cases[] = {
      {"a A + - 1 _", "aA+-1_"},
      {"ENTER enter Esc SPACE tab Back CTRL-X ctrl-x", "\r\r\x1b \t\b\x18\x18"},
      {"DEL", Ext(83)},       {"ins", Ext(82)},       {"HOME", Ext(71)},  {"End", Ext(79)},
      {"PGUP", Ext(73)},      {"pgdn", Ext(81)},      {"UP", Ext(72)},    {"DOWN", Ext(80)},
      {"LEFT", Ext(75)},      {"RIGHT", Ext(77)},     {"F1", Ext(59)},    {"f5", Ext(63)},
      {"F9", Ext(67)},        {"F10", Ext(68)},
      // Umlauts and sharp s written in UTF-8 arrive as their code page 437 bytes.
      {"\xC3\xA4 \xC3\xB6 \xC3\xBC \xC3\x84 \xC3\x96 \xC3\x9C \xC3\x9F", "\x84\x94\x81\x8E\x99\x9A\xE1"},
      {"  x\t\ny \r z  ", "xyz"},
  };
  for (const auto& c : cases) {
    StartScript(c.script);
    EXPECT_EQ(ReadN(c.keys.size()), c.keys) << c.script;
    KbdResetForTest();
  }
}

TEST(KeyScript, ShiftPrefixHoldsUntilTheNextKeyIsRead) {
  StartScript("LSHIFT+PGUP a rshift+b SHIFT+c Shift++ LSHIFT+RSHIFT+UP");
  EXPECT_EQ(KbdShiftState(), 0);
  EXPECT_EQ(KbdReadKey(), '\0');
  EXPECT_EQ(KbdShiftState(), 2);
  EXPECT_EQ(KbdReadKey(), char(73));
  EXPECT_EQ(KbdShiftState(), 2);   // still held while the program handles Page Up
  EXPECT_EQ(KbdReadKey(), 'a');
  EXPECT_EQ(KbdShiftState(), 0);
  EXPECT_EQ(KbdReadKey(), 'b');
  EXPECT_EQ(KbdShiftState(), 1);
  EXPECT_EQ(KbdReadKey(), 'c');
  EXPECT_EQ(KbdShiftState(), 2);
  EXPECT_EQ(KbdReadKey(), '+');
  EXPECT_EQ(KbdShiftState(), 2);
  EXPECT_EQ(ReadN(2), Ext(72));
  EXPECT_EQ(KbdShiftState(), 3);
}

TEST(KeyScript, OnlySourceWhenSet) {
  StartScript("q");
  KbdPush('z');
  KbdPushExtended(59);
  KbdSetShiftState(0xFF);
  EXPECT_EQ(KbdShiftState(), 0);
  EXPECT_EQ(KbdReadKey(), 'q');
  EXPECT_EXIT(KbdReadKey(), testing::ExitedWithCode(3), "ZOX_KEYS exhausted");
}

TEST(KeyScript, KeyPressedDoesNotConsume) {
  StartScript("x DEL");
  EXPECT_TRUE(KbdKeyPressed());
  EXPECT_TRUE(KbdKeyPressed());
  KbdWaitKey();
  EXPECT_EQ(KbdReadKey(), 'x');
  EXPECT_TRUE(KbdKeyPressed());
  EXPECT_EQ(KbdReadKey(), '\0');
  EXPECT_TRUE(KbdKeyPressed());   // the scan code of an extended key waits as well
  EXPECT_EQ(KbdReadKey(), char(83));
  EXPECT_FALSE(KbdKeyPressed());   // a test for a key at the end is no reason to stop yet
}

TEST(KeyScript, PollingAfterTheEndStopsTheProgram) {
  StartScript("");
  EXPECT_EXIT(for (;;) KbdKeyPressed(), testing::ExitedWithCode(3), "ZOX_KEYS exhausted");
}

TEST(KeyScript, ExhaustionEndsWithCode3) {
  StartScript("k");
  EXPECT_EQ(KbdReadKey(), 'k');
  EXPECT_EXIT(KbdReadKey(), testing::ExitedWithCode(3), "^ZOX_KEYS exhausted\n$");
  EXPECT_EXIT(KbdWaitKey(), testing::ExitedWithCode(3), "^ZOX_KEYS exhausted\n$");
}

std::vector<std::string> gSnaps;
void RecordSnap(const std::string& path) { gSnaps.push_back(path); }
void PrintSnap(const std::string& path) { std::fprintf(stderr, "snap %s\n", path.c_str()); }

TEST(KeyScript, SnapServedWhenTheNextKeyIsAskedFor) {
  StartScript("a snap:one.png b snap:two.png SNAP:three.png");
  gSnaps.clear();
  KbdSetSnapHandler(RecordSnap);
  EXPECT_EQ(KbdReadKey(), 'a');
  EXPECT_TRUE(gSnaps.empty());   // 'a' is still being handled
  EXPECT_TRUE(KbdKeyPressed());
  EXPECT_EQ(gSnaps, std::vector<std::string>{"one.png"});
  EXPECT_EQ(KbdReadKey(), 'b');
  EXPECT_EQ(gSnaps.size(), 1u);
  KbdSetSnapHandler(PrintSnap);
  EXPECT_EXIT(KbdReadKey(), testing::ExitedWithCode(3),
              "^snap two.png\nsnap three.png\nZOX_KEYS exhausted\n$");
}

TEST(KeyScript, SnapWithoutHandlerIsPassedOver) {
  StartScript("snap:x.png snap:y.png z");
  EXPECT_EQ(KbdReadKey(), 'z');
}

TEST(KeyScript, UnknownTokenEndsWithCode2) {
  for (const char* bad : {"a FOO b", "F11", "F0", "snap:", "SHIFT+", "LSHIFT+snap:x.png", "\xE2\x82\xAC"}) {
    KbdResetForTest();
    setenv("ZOX_KEYS", bad, 1);
    EXPECT_EXIT(KbdInit(), testing::ExitedWithCode(2), "ZOX_KEYS: unknown key token") << bad;
  }
}

// Without a script a non-terminal standard input gives its bytes as they are.
TEST(KeyStdin, BytesUndecodedThenExhausted) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const char data[] = "ab\x1b[A\x7f";
  ASSERT_EQ(write(p[1], data, sizeof data - 1), ssize_t(sizeof data - 1));
  close(p[1]);
  int saved = dup(0);
  dup2(p[0], 0);
  close(p[0]);
  KbdResetForTest();
  unsetenv("ZOX_KEYS");
  KbdInit();
  EXPECT_EQ(ReadN(6), std::string("ab\x1b[A\x7f"));
  EXPECT_FALSE(KbdKeyPressed());
  EXPECT_EXIT(KbdReadKey(), testing::ExitedWithCode(3), "^standard input ended\n$");
  dup2(saved, 0);
  close(saved);
  KbdResetForTest();
}

TEST(KeyStdin, WindowSideFeedsTheBuffer) {
  KbdResetForTest();
  unsetenv("ZOX_KEYS");
  KbdInit();
  KbdPush('m');
  KbdPushExtended(80);
  KbdSetShiftState(0x42);
  EXPECT_EQ(ReadN(3), std::string("m") + Ext(80));
  EXPECT_EQ(KbdShiftState(), 0x42);
  KbdResetForTest();
}

// The window's keys fill a buffer of 15, as the PC's: each one beyond is dropped with a beep, an
// extended key takes one place, and a key read (an extended one as soon as its 0 is read) frees
// its place.
TEST(KeyWindow, FifteenKeysWaitAndTheSixteenthBeeps) {
  struct Case {
    const char* what;
    int plain, extended;   // pushed: plain keys 'a', 'b', ... then extended keys 59, 60, ...
    int readFirst;         // characters read after the pushes, before one more plain key 'Z'
    std::string kept;      // what the buffer then gives
    int beeps;
  };
  auto ext = [](int from, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Ext(from + i);
    return s;
  };
  const Case cases[] = {
      {"fourteen and one more", 14, 0, 0, "abcdefghijklmn" "Z", 0},
      {"fifteen, then one beyond", 15, 0, 0, "abcdefghijklmno", 1},
      {"twenty", 20, 0, 0, "abcdefghijklmno", 6},
      {"extended keys count once", 0, 15, 0, ext(59, 15), 1},
      {"mixed", 10, 5, 0, "abcdefghij" + ext(59, 5), 1},
      {"a read key frees its place", 15, 0, 1, "bcdefghijklmno" "Z", 0},
      {"the 0 of an extended key frees it", 0, 15, 1, std::string(1, char(59)) + ext(60, 14) + "Z", 0},
      {"its scan code is no second place", 0, 15, 2, ext(60, 14) + "Z", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KbdResetForTest();
    unsetenv("ZOX_KEYS");
    KbdInit();
    testing::internal::CaptureStdout();
    for (int i = 0; i < c.plain; ++i) KbdPush(char('a' + i));
    for (int i = 0; i < c.extended; ++i) KbdPushExtended(uint8_t(59 + i));
    for (int i = 0; i < c.readFirst; ++i) KbdReadKey();
    KbdPush('Z');
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(size_t(c.beeps), '\a'));
    EXPECT_EQ(ReadN(c.kept.size()), c.kept);
    EXPECT_FALSE(KbdKeyPressed());
  }
  KbdResetForTest();
}

int gHookRuns = 0;
void HookOnce() {
  ++gHookRuns;
  std::fprintf(stderr, "hook %d\n", gHookRuns);
  ZoxExit(9);   // a hook that itself ends the program must not run again
}

TEST(Process, HookRunsOnceAndCodeIsKept) {
  SetExitHook(HookOnce);
  EXPECT_EXIT(ZoxExit(5), testing::ExitedWithCode(9), "^hook 1\n$");
  SetExitHook(nullptr);
  EXPECT_EXIT(ZoxExit(4), testing::ExitedWithCode(4), "^$");
}

}  // namespace
