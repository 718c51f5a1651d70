// The text console: code page 437 text written to standard output as UTF-8, the clear sequence
// for a terminal, and the delay. Leans on the code page table (platform/cp437.h) and on the key
// buffer to keep the window alive while waiting.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

#include "platform/display.h"
#include "platform/keyboard.h"

void ConClrScr() {
  if (isatty(STDOUT_FILENO)) {
    std::fputs("\x1b[H\x1b[2J", stdout);
    std::fflush(stdout);
  }
}

void ConWrite(const std::string& cp437) {
  std::string u = Cp437ToUtf8(cp437);
  std::fwrite(u.data(), 1, u.size(), stdout);
}

void ConWriteLn(const std::string& cp437) {
  ConWrite(cp437);
  std::fputc('\n', stdout);
}

void ConDelay(unsigned ms) {
  if (DisplayHeadless()) return;
  std::fflush(stdout);
  KbdIdle(ms);
}
