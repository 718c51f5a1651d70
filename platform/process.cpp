// The one way out of the program: flushes the console, runs the exit hook once (graphics close
// with its snapshot), gives the terminal its mode back and exits with the code.
// Owns the exit hook and graphics' close hook; leans on the terminal for its mode.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

#include "platform/terminal.h"

namespace {
ExitHook gHook = nullptr;
bool gHookRan = false;
ExitHook gCloseGraph = nullptr;
}  // namespace

void SetExitHook(ExitHook hook) { gHook = hook; }

void SetCloseGraphHook(ExitHook hook) { gCloseGraph = hook; }

void RunCloseGraphHook() {
  if (gCloseGraph) gCloseGraph();
}

void ZoxExit(int code) {
  std::fflush(stdout);
  // Taken first, so that a hook which itself ends the program does not run twice.
  if (gHook && !gHookRan) {
    gHookRan = true;
    gHook();
  }
  TermRestore();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}
