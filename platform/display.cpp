// The display seam: headless or the window backend the program set. Owns the choice and the
// reason of the last failed open; leans on the environment and on nothing of SDL, so that a
// headless run and a program without a window never load the window library.
#include "platform/display.h"

#include <cstring>

#include "platform/env.h"

namespace {
const WindowBackend* gBackend = nullptr;
bool gWindowOpen = false;
std::string gFailure;
}  // namespace

void DisplaySetBackend(const WindowBackend* backend) { gBackend = backend; }

bool DisplayHeadless() {
  const char* d = EnvValue("ZOX_DISPLAY");
  return d && std::strcmp(d, "headless") == 0;
}

bool DisplayOpen(int w, int h) {
  DisplayClose();
  gFailure.clear();
  if (DisplayHeadless()) return true;
  if (!gBackend) {
    gFailure = "no window in this program; set ZOX_DISPLAY=headless";
    return false;
  }
  gWindowOpen = gBackend->open(w, h, gFailure);
  return gWindowOpen;
}

void DisplayClose() {
  if (!gWindowOpen) return;
  gWindowOpen = false;
  gBackend->close();
}

void DisplayRefresh() {
  if (gWindowOpen) gBackend->refresh();
}

const std::string& DisplayFailure() { return gFailure; }
