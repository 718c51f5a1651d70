// Presents gScreen: an SDL2 window scaled by the largest whole factor that fits the desktop, or
// nothing at all with ZOX_DISPLAY=headless. The window's keys go into the key buffer.
#pragma once

// Opens the window (or the headless stand-in) for a w x h screen. False when no window can be
// opened: no display, or SDL's offscreen/dummy driver that the user did not ask for.
bool DisplayOpen(int w, int h);
void DisplayClose();
// Brings the window up to date with gScreen; nothing when headless.
void DisplayRefresh();
bool DisplayHeadless();
