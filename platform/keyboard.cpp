// The key buffer and its sources: the ZOX_KEYS script, the window's event pump, the terminal in
// raw mode, or plain standard input. Owns the buffer, the shift-state byte, the script and the
// registered pump and snap handler; leans on keyscript.cpp and terminal.cpp.
#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/keyscript.h"
#include "platform/process.h"
#include "platform/terminal.h"

namespace {

enum class Source { Unset, Script, Live };

Source gSource = Source::Unset;
std::deque<char> gBuf;
uint8_t gShift = 0;
std::vector<KeyScriptItem> gScript;
size_t gNext = 0;
bool gScanNext = false;    // the 0 of an extended key was read: its scan code is the front
bool gStdinEof = false;
bool gUsedUp = false;      // the last Fill found the source at its end
unsigned gIdlePolls = 0;   // KbdKeyPressed calls in a row that found the source used up
KbdSnapHandler gSnap = nullptr;
KbdPump gPump = nullptr;

// The BIOS buffer's 16 words hold 15 keys, an extended key (0 and its scan code) being one.
constexpr size_t kLiveKeyLimit = 15;

// Keys waiting in the buffer, counted as the BIOS counts them.
size_t KeysWaiting() {
  size_t n = 0;
  for (size_t i = gScanNext ? 1 : 0; i < gBuf.size(); i += gBuf[i] == '\0' ? 2 : 1) ++n;
  return n;
}

// A live key: into the buffer while it has room, else dropped with a beep, as the BIOS did (kept
// from DOS: the key buffer holds 15 keys), so that a held key never leaves the program more than
// a buffer behind. The script is the only source when it is set: window and terminal keys are
// dropped.
void PushLive(const char* key, size_t len) {
  if (gSource == Source::Script) return;
  if (KeysWaiting() >= kLiveKeyLimit) {
    std::fputc('\a', stdout);
    return;
  }
  gBuf.insert(gBuf.end(), key, key + len);
}

// A program that keeps polling KbdKeyPressed after the source ran out is waiting for a key that
// will never come; after this many empty polls it ends like a read would.
constexpr unsigned kIdlePollLimit = 1000;

// Names the source that ran out, so that a run fed on standard input is not told about ZOX_KEYS.
[[noreturn]] void Exhausted() {
  ZoxCheckSignal();   // a signal that came with the end of input ends the run as that signal
  std::fflush(stdout);
  std::fputs(gSource == Source::Script ? "ZOX_KEYS exhausted\n" : "standard input ended\n", stderr);
  ZoxExit(3);
}

void Pump(int timeout_ms) {
  if (gPump && !gPump(timeout_ms)) ZoxExit(0);   // the window was closed: an orderly end
}

// Moves the script forward until a key is in the buffer; snap tokens met on the way are served.
// False when the script is used up.
bool FillFromScript() {
  Pump(0);   // keeps a window (if any) up to date; its keys are not taken
  while (gBuf.empty()) {
    if (gNext >= gScript.size()) return false;
    const KeyScriptItem& it = gScript[gNext++];
    if (it.snap) {
      if (gSnap) gSnap(it.path);
      continue;
    }
    for (char c : it.keys) gBuf.push_back(c);
    gShift = it.shift;
  }
  return true;
}

// Plain standard input: a byte, no decoding. timeout_ms -1 waits.
bool ReadStdinByte(int timeout_ms) {
  if (gStdinEof) return false;
  if (timeout_ms >= 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return true;
  }
  char c;
  ssize_t n;
  for (;;) {
    n = read(STDIN_FILENO, &c, 1);
    if (n >= 0 || errno != EINTR) break;
    ZoxCheckSignal();   // a terminating signal interrupted the wait
  }
  if (n <= 0) {
    gStdinEof = true;
    return false;
  }
  gBuf.push_back(c);
  return true;
}

// Gets keys from the source into the buffer; wait: until one is there. False when no key is
// there (then gUsedUp tells whether the source has ended).
bool FillFrom(bool wait) {
  if (!gBuf.empty()) {
    if (gSource == Source::Script || gPump) Pump(0);
    return true;
  }
  if (gSource == Source::Script) {
    if (FillFromScript()) return true;
    gUsedUp = true;
    return false;
  }
  if (wait) std::fflush(stdout);
  do {
    ZoxCheckSignal();
    if (gPump) {
      Pump(wait ? 50 : 0);
    } else if (TermIsTerminal()) {
      std::string keys;
      if (!TermRead(wait ? -1 : 0, keys)) {
        gUsedUp = true;
        return false;
      }
      for (char c : keys) gBuf.push_back(c);
    } else if (!ReadStdinByte(wait ? -1 : 0)) {
      gUsedUp = true;
      return false;
    }
  } while (wait && gBuf.empty());
  return !gBuf.empty();
}

bool Fill(bool wait) {
  KbdInit();
  ZoxCheckSignal();
  gUsedUp = false;
  return FillFrom(wait);
}

}  // namespace

void KbdInit() {
  if (gSource != Source::Unset) return;
  const char* keys = EnvValue("ZOX_KEYS");
  if (!keys) {
    gSource = Source::Live;
    return;
  }
  gSource = Source::Script;
  std::string err;
  if (!ParseKeyScript(keys, gScript, err)) {
    std::fprintf(stderr, "ZOX_KEYS: %s\n", err.c_str());
    ZoxExit(2);
  }
}

bool KbdKeyPressed() {
  if (Fill(false)) {
    gIdlePolls = 0;
    return true;
  }
  if (!gUsedUp) gIdlePolls = 0;
  else if (++gIdlePolls >= kIdlePollLimit) Exhausted();
  return false;
}

void KbdWaitKey() {
  if (!Fill(true)) Exhausted();
}

char KbdReadKey() {
  KbdWaitKey();
  char c = gBuf.front();
  gBuf.pop_front();
  gScanNext = !gScanNext && c == '\0';
  return c;
}

uint8_t KbdShiftState() { return gShift; }

void KbdPush(char c) { PushLive(&c, 1); }

void KbdPushExtended(uint8_t scan) {
  const char key[2] = {'\0', char(scan)};
  PushLive(key, 2);
}

void KbdSetShiftState(uint8_t state) {
  if (gSource != Source::Script) gShift = state;
}

void KbdSetSnapHandler(KbdSnapHandler handler) { gSnap = handler; }

void KbdSetPump(KbdPump pump) {
  gPump = pump;
  if (pump) TermRestore();   // the window takes the keys; the terminal is the user's again
}

void KbdIdle(unsigned ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    ZoxCheckSignal();
    if (gPump) Pump(int(left < 20 ? left : 20));
    else std::this_thread::sleep_for(std::chrono::milliseconds(left < 50 ? left : 50));
  }
}


void KbdResetForTest() {
  gSource = Source::Unset;
  gBuf.clear();
  gScanNext = false;
  gShift = 0;
  gScript.clear();
  gNext = 0;
  gStdinEof = false;
  gIdlePolls = 0;
  gSnap = nullptr;
  gPump = nullptr;
}
