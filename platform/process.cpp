// The one way out of the program: flushes the console, runs the exit hook once (graphics close
// with its snapshot), gives the terminal its mode back and exits with the code.
// Owns the hook; leans on the key buffer for the terminal mode.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

#include "platform/keyboard.h"

namespace {
ExitHook gHook = nullptr;
bool gHookRan = false;
}  // namespace

void SetExitHook(ExitHook hook) { gHook = hook; }

void ZoxExit(int code) {
  std::fflush(stdout);
  // Taken first, so that a hook which itself ends the program does not run twice.
  if (gHook && !gHookRan) {
    gHookRan = true;
    gHook();
  }
  KbdRestoreTerminal();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
