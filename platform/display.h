// Presents gScreen: through the window backend (an SDL2 window, platform/sdlwindow.h, which only
// a program with a window links in and which loads SDL when a window opens), or nothing at all
// with ZOX_DISPLAY=headless. The window's keys go into the key buffer.
#pragma once
#include <string>

// What a window backend does; the program that has one sets it before graphics starts.
struct WindowBackend {
  // Opens a window for a w x h screen; false, with the reason for the user in why, when none opens.
  bool (*open)(int w, int h, std::string& why);
  void (*close)();
  void (*refresh)();
};
void DisplaySetBackend(const WindowBackend* backend);

// Opens the window (or the headless stand-in) for a w x h screen. False when no window can be
// opened: no display, SDL's offscreen/dummy driver that the user did not ask for, no window
// library, or no window backend in this program. DisplayFailure then says why.
bool DisplayOpen(int w, int h);
void DisplayClose();
// Brings the window up to date with gScreen; nothing when headless.
void DisplayRefresh();
bool DisplayHeadless();
// Why the last DisplayOpen failed, one line for the user; empty after a success.
const std::string& DisplayFailure();
