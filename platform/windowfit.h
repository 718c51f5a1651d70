// Where the w x h screen goes in a window of a given size: the largest whole factor that fits
// (at least 1), centred, the rest of the window black. Pure arithmetic, so that the window
// backend and its tests share it.
#pragma once

struct WindowFit {
  int factor = 1;
  int x = 0, y = 0;   // top-left corner of the picture in the window, pixels
  int w = 0, h = 0;   // size of the picture in the window: the screen times factor
};

// A window smaller than the screen (which the backend does not allow) keeps factor 1 with the
// picture at the top-left corner, so that the status line and the text stay in view.
inline WindowFit FitScreenToWindow(int winW, int winH, int w, int h) {
  WindowFit f;
  if (w <= 0 || h <= 0) return f;
  int k = winW / w < winH / h ? winW / w : winH / h;
  f.factor = k < 1 ? 1 : k;
  f.w = w * f.factor;
  f.h = h * f.factor;
  f.x = winW > f.w ? (winW - f.w) / 2 : 0;
  f.y = winH > f.h ? (winH - f.h) / 2 : 0;
  return f;
}
