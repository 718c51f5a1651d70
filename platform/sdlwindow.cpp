// The window: gScreen shown through its palette in an SDL2 window, scaled by whole factors without
// blur, its keys translated into PC key codes for the key buffer. The only file that includes SDL.
// Owns the window, renderer and texture; ZOX_DISPLAY=headless stands in with no window at all.
#include "platform/display.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"

namespace {

SDL_Window* gWin = nullptr;
SDL_Renderer* gRen = nullptr;
SDL_Texture* gTex = nullptr;
int gTexW = 0, gTexH = 0;
bool gOpen = false;
bool gInsert = false;               // the Insert toggle, bit 7 of the shift state
std::vector<uint32_t> gArgb;        // gScreen through the palette
std::vector<uint8_t> gShownPix;     // what the window shows now, to skip needless presents
uint8_t gShownPal[256][3];
bool gDirty = true;

// One table from the window's keys to the PC's: plain characters, or extended scan codes.
struct KeyMap {
  SDL_Keycode sym;
  bool extended;
  uint8_t code;
  bool keypad;   // a keypad key that navigates only with Num Lock off
};
const KeyMap kKeys[] = {
    {SDLK_RETURN, false, 13, false},   {SDLK_KP_ENTER, false, 13, false},
    {SDLK_BACKSPACE, false, 8, false}, {SDLK_TAB, false, 9, false},
    {SDLK_ESCAPE, false, 27, false},
    {SDLK_F1, true, 59, false},  {SDLK_F2, true, 60, false},  {SDLK_F3, true, 61, false},
    {SDLK_F4, true, 62, false},  {SDLK_F5, true, 63, false},  {SDLK_F6, true, 64, false},
    {SDLK_F7, true, 65, false},  {SDLK_F8, true, 66, false},  {SDLK_F9, true, 67, false},
    {SDLK_F10, true, 68, false},
    {SDLK_HOME, true, 71, false},     {SDLK_UP, true, 72, false},     {SDLK_PAGEUP, true, 73, false},
    {SDLK_LEFT, true, 75, false},     {SDLK_RIGHT, true, 77, false},  {SDLK_END, true, 79, false},
    {SDLK_DOWN, true, 80, false},     {SDLK_PAGEDOWN, true, 81, false},
    {SDLK_INSERT, true, 82, false},   {SDLK_DELETE, true, 83, false},
    {SDLK_KP_7, true, 71, true},      {SDLK_KP_8, true, 72, true},    {SDLK_KP_9, true, 73, true},
    {SDLK_KP_4, true, 75, true},      {SDLK_KP_6, true, 77, true},    {SDLK_KP_1, true, 79, true},
    {SDLK_KP_2, true, 80, true},      {SDLK_KP_3, true, 81, true},    {SDLK_KP_0, true, 82, true},
    {SDLK_KP_PERIOD, true, 83, true},
};

bool Headless() {
  const char* d = std::getenv("ZOX_DISPLAY");
  return d && std::strcmp(d, "headless") == 0;
}

uint8_t ShiftState() {
  SDL_Keymod m = SDL_GetModState();
  uint8_t s = 0;
  if (m & KMOD_RSHIFT) s |= 1;
  if (m & KMOD_LSHIFT) s |= 2;
  if (m & KMOD_CTRL) s |= 4;
  if (m & KMOD_ALT) s |= 8;
  if (m & KMOD_SCROLL) s |= 16;
  if (m & KMOD_NUM) s |= 32;
  if (m & KMOD_CAPS) s |= 64;
  if (gInsert) s |= 128;
  return s;
}

void OnKeyDown(const SDL_Keysym& k) {
  if ((k.mod & KMOD_CTRL) && k.sym == SDLK_x) {
    KbdPush(char(24));
    return;
  }
  for (const auto& e : kKeys) {
    if (e.sym != k.sym) continue;
    if (e.keypad && (k.mod & KMOD_NUM)) return;   // a digit, which comes as text
    if (e.extended) {
      if (e.code == 82) gInsert = !gInsert;
      KbdPushExtended(e.code);
    } else {
      KbdPush(char(e.code));
    }
    return;
  }
}

// Printable characters come as typed text; code page 437 has the umlauts and the sharp s.
void OnText(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  while (*s) {
    size_t n = *s < 0x80 ? 1 : (*s & 0xE0) == 0xC0 ? 2 : (*s & 0xF0) == 0xE0 ? 3 : 4;
    std::string one(reinterpret_cast<const char*>(s), strnlen(reinterpret_cast<const char*>(s), n));
    s += one.size();
    int c = Utf8CharToCp437(one);
    if (c >= 32 && c != 127) KbdPush(char(c));
  }
}

bool HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        gDirty = true;
      break;
    case SDL_KEYDOWN:
      OnKeyDown(e.key.keysym);
      break;
    case SDL_TEXTINPUT:
      OnText(e.text.text);
      break;
    default:
      break;
  }
  return true;
}

bool PumpEvents(int timeout_ms) {
  DisplayRefresh();
  SDL_Event e;
  bool alive = true;
  if (timeout_ms > 0 ? SDL_WaitEventTimeout(&e, timeout_ms) : SDL_PollEvent(&e)) {
    alive = HandleEvent(e);
    while (alive && SDL_PollEvent(&e)) alive = HandleEvent(e);
  }
  KbdSetShiftState(ShiftState());
  if (gDirty) DisplayRefresh();
  return alive;
}

// The largest whole factor at which a w x h screen, with the window's frame, fits the desktop.
int FitFactor(int w, int h, int frameW, int frameH) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
  int f = std::min((r.w - frameW) / w, (r.h - frameH) / h);
  return std::max(f, 1);
}

}  // namespace

bool DisplayOpen(int w, int h) {
  if (gOpen) DisplayClose();
  if (Headless()) {
    gOpen = true;
    return true;
  }
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  bool userDriver = asked && *asked;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* drv = SDL_GetCurrentVideoDriver();
  // SDL's stand-ins for a missing display show nothing to anyone.
  if (!userDriver && drv && (std::strcmp(drv, "offscreen") == 0 || std::strcmp(drv, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int f = FitFactor(w, h, 0, 0);
  gWin = SDL_CreateWindow("ZOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * f, h * f,
                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!gWin) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(gWin, &top, &left, &bottom, &right) == 0) {
    int g = FitFactor(w, h, left + right, top + bottom);
    if (g != f) {
      f = g;
      SDL_SetWindowSize(gWin, w * f, h * f);
      SDL_SetWindowPosition(gWin, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  gRen = SDL_CreateRenderer(gWin, -1, 0);
  if (!gRen) {
    DisplayClose();
    return false;
  }
  SDL_RenderSetLogicalSize(gRen, w, h);
  SDL_ShowWindow(gWin);
  SDL_RaiseWindow(gWin);
  SDL_StartTextInput();
  gOpen = true;
  gDirty = true;
  KbdSetPump(PumpEvents);
  DisplayRefresh();
  return true;
}

void DisplayClose() {
  gOpen = false;
  if (!gWin) return;
  KbdSetPump(nullptr);
  if (gTex) SDL_DestroyTexture(gTex);
  if (gRen) SDL_DestroyRenderer(gRen);
  if (gWin) SDL_DestroyWindow(gWin);
  gTex = nullptr;
  gRen = nullptr;
  gWin = nullptr;
  gTexW = gTexH = 0;
  gShownPix.clear();
  SDL_Quit();   // the video subsystem is all of SDL the program uses
}

void DisplayRefresh() {
  if (!gRen) return;
  const Screen& s = gScreen;
  if (s.w <= 0 || s.h <= 0 || s.pix.size() < size_t(s.w) * size_t(s.h)) return;
  if (!gDirty && gShownPix == s.pix && std::memcmp(gShownPal, s.pal, sizeof gShownPal) == 0) return;
  if (!gTex || gTexW != s.w || gTexH != s.h) {
    if (gTex) SDL_DestroyTexture(gTex);
    gTex = SDL_CreateTexture(gRen, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.w, s.h);
    if (!gTex) return;
    gTexW = s.w;
    gTexH = s.h;
    SDL_RenderSetLogicalSize(gRen, s.w, s.h);
  }
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = 0xFF000000u | uint32_t(s.pal[i][0]) << 16 | uint32_t(s.pal[i][1]) << 8 | s.pal[i][2];
  gArgb.resize(size_t(s.w) * s.h);
  for (size_t i = 0; i < gArgb.size(); ++i) gArgb[i] = lut[s.pix[i]];
  SDL_UpdateTexture(gTex, nullptr, gArgb.data(), s.w * 4);
  SDL_SetRenderDrawColor(gRen, 0, 0, 0, 255);
  SDL_RenderClear(gRen);
  SDL_RenderCopy(gRen, gTex, nullptr, nullptr);
  SDL_RenderPresent(gRen);
  gShownPix = s.pix;
  std::memcpy(gShownPal, s.pal, sizeof gShownPal);
  gDirty = false;
}

bool DisplayHeadless() { return Headless(); }
