// The window backend: gScreen shown through its palette in an SDL2 window at whole factors,
// letterboxed, its keys translated into PC key codes for the key buffer. The only file that
// includes SDL; SDL itself (libSDL2-2.0.so.0) is loaded when the first window opens, so a run
// without a window never loads it. Owns the library handle, the window, renderer and texture.
#include "platform/sdlwindow.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/display.h"
#include "platform/env.h"
#include "platform/framebuffer.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/windowfit.h"

namespace {

constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

// The SDL functions the window uses, resolved from the library at run time.
#define ZOX_SDL_FUNCTIONS(X)                                                                    \
  X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetError) X(GetCurrentVideoDriver) X(SetHint)    \
  X(GetDisplayUsableBounds) X(CreateWindow) X(DestroyWindow) X(GetWindowBordersSize)           \
  X(SetWindowSize) X(SetWindowPosition) X(SetWindowMinimumSize) X(ShowWindow) X(RaiseWindow)  \
  X(CreateRenderer) X(DestroyRenderer) X(GetRendererOutputSize) X(CreateTexture)               \
  X(DestroyTexture) X(UpdateTexture) X(SetRenderDrawColor) X(RenderClear) X(RenderCopy)        \
  X(RenderPresent) X(StartTextInput) X(GetModState) X(WaitEventTimeout) X(PollEvent)

struct SdlApi {
#define ZOX_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  ZOX_SDL_FUNCTIONS(ZOX_SDL_MEMBER)
#undef ZOX_SDL_MEMBER
};
SdlApi sdl;
bool gLoaded = false;

// Loads SDL once; false with the reason when the library or one of its functions is missing.
bool LoadSdl(std::string& why) {
  if (gLoaded) return true;
  void* lib = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    why = std::string("the window library cannot be loaded: ") + dlerror();
    return false;
  }
  SdlApi api;
#define ZOX_SDL_RESOLVE(name)                                                        \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(lib, "SDL_" #name));        \
  if (!api.name) {                                                                   \
    why = std::string("the window library ") + kSdlLibrary + " lacks SDL_" #name;   \
    return false;                                                                    \
  }
  ZOX_SDL_FUNCTIONS(ZOX_SDL_RESOLVE)
#undef ZOX_SDL_RESOLVE
  sdl = api;
  gLoaded = true;   // kept loaded: SDL is not made to be unloaded
  return true;
}

// While SDL looks for a display, standard error is closed to it: the display libraries print
// their own complaints (XDG_RUNTIME_DIR and the like) there, and the user is to see ZOX's only.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

SDL_Window* gWin = nullptr;
SDL_Renderer* gRen = nullptr;
SDL_Texture* gTex = nullptr;
int gTexW = 0, gTexH = 0;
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
    {SDLK_RETURN, false, KeyEnter, false},    {SDLK_KP_ENTER, false, KeyEnter, false},
    {SDLK_BACKSPACE, false, KeyBack, false},  {SDLK_TAB, false, KeyTab, false},
    {SDLK_ESCAPE, false, KeyEsc, false},
    {SDLK_F1, true, ScanF1, false},           {SDLK_F2, true, ScanF1 + 1, false},
    {SDLK_F3, true, ScanF1 + 2, false},       {SDLK_F4, true, ScanF1 + 3, false},
    {SDLK_F5, true, ScanF1 + 4, false},       {SDLK_F6, true, ScanF1 + 5, false},
    {SDLK_F7, true, ScanF1 + 6, false},       {SDLK_F8, true, ScanF1 + 7, false},
    {SDLK_F9, true, ScanF1 + 8, false},       {SDLK_F10, true, ScanF10, false},
    {SDLK_HOME, true, ScanHome, false},       {SDLK_UP, true, ScanUp, false},
    {SDLK_PAGEUP, true, ScanPgUp, false},     {SDLK_LEFT, true, ScanLeft, false},
    {SDLK_RIGHT, true, ScanRight, false},     {SDLK_END, true, ScanEnd, false},
    {SDLK_DOWN, true, ScanDown, false},       {SDLK_PAGEDOWN, true, ScanPgDn, false},
    {SDLK_INSERT, true, ScanIns, false},      {SDLK_DELETE, true, ScanDel, false},
    {SDLK_KP_7, true, ScanHome, true},        {SDLK_KP_8, true, ScanUp, true},
    {SDLK_KP_9, true, ScanPgUp, true},        {SDLK_KP_4, true, ScanLeft, true},
    {SDLK_KP_6, true, ScanRight, true},       {SDLK_KP_1, true, ScanEnd, true},
    {SDLK_KP_2, true, ScanDown, true},        {SDLK_KP_3, true, ScanPgDn, true},
    {SDLK_KP_0, true, ScanIns, true},         {SDLK_KP_PERIOD, true, ScanDel, true},
};

uint8_t ShiftState() {
  SDL_Keymod m = sdl.GetModState();
  uint8_t s = 0;
  if (m & KMOD_RSHIFT) s |= RShift;
  if (m & KMOD_LSHIFT) s |= LShift;
  if (m & KMOD_CTRL) s |= Strg;
  if (m & KMOD_ALT) s |= Alt;
  if (m & KMOD_SCROLL) s |= Rollen;
  if (m & KMOD_NUM) s |= Num;
  if (m & KMOD_CAPS) s |= FShift;
  if (gInsert) s |= InsertOn;
  return s;
}

void OnKeyDown(const SDL_Keysym& k) {
  if ((k.mod & KMOD_CTRL) && k.sym == SDLK_x) {
    KbdPush(char(KeyCtrlX));
    return;
  }
  for (const auto& e : kKeys) {
    if (e.sym != k.sym) continue;
    if (e.keypad && (k.mod & KMOD_NUM)) return;   // a digit, which comes as text
    if (e.extended) {
      if (e.code == ScanIns) gInsert = !gInsert;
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

void Refresh();

// The last time the window showed a new picture.
std::chrono::steady_clock::time_point gShownAt;
// A program busy with keys that wait in the buffer (a held key) asks every frame; it is shown at
// most at the display's rate, so that presenting does not slow the frames down. A program that
// waits is shown what it drew at once.
constexpr std::chrono::milliseconds kFrameTime(15);

bool PumpEvents(int timeout_ms) {
  if (timeout_ms > 0 || std::chrono::steady_clock::now() - gShownAt >= kFrameTime) Refresh();
  SDL_Event e;
  bool alive = true;
  if (timeout_ms > 0 ? sdl.WaitEventTimeout(&e, timeout_ms) : sdl.PollEvent(&e)) {
    alive = HandleEvent(e);
    while (alive && sdl.PollEvent(&e)) alive = HandleEvent(e);
  }
  KbdSetShiftState(ShiftState());
  if (gDirty) Refresh();
  return alive;
}

// The largest whole factor at which a w x h screen, with the window's frame, fits the desktop.
int FitFactor(int w, int h, int frameW, int frameH) {
  SDL_Rect r;
  if (sdl.GetDisplayUsableBounds(0, &r) != 0) return 1;
  int f = std::min((r.w - frameW) / w, (r.h - frameH) / h);
  return std::max(f, 1);
}

void Close() {
  if (!gWin) return;
  KbdSetPump(nullptr);
  if (gTex) sdl.DestroyTexture(gTex);
  if (gRen) sdl.DestroyRenderer(gRen);
  sdl.DestroyWindow(gWin);
  gTex = nullptr;
  gRen = nullptr;
  gWin = nullptr;
  gTexW = gTexH = 0;
  gShownPix.clear();
  sdl.Quit();   // the video subsystem is all of SDL the program uses
}

bool Open(int w, int h, std::string& why) {
  const std::string hint = "; run it under xvfb-run -a, or with ZOX_DISPLAY=headless and ZOX_KEYS";
  if (!LoadSdl(why)) {
    why += hint;
    return false;
  }
  bool userDriver = EnvSet("SDL_VIDEODRIVER");
  int initResult;
  {
    QuietStderr quiet;
    initResult = sdl.InitSubSystem(SDL_INIT_VIDEO);
  }
  if (initResult != 0) {
    why = std::string("no display found (") + sdl.GetError() + ")" + hint;
    return false;
  }
  const char* drv = sdl.GetCurrentVideoDriver();
  // SDL's stand-ins for a missing display show nothing to anyone.
  if (!userDriver && drv && (std::strcmp(drv, "offscreen") == 0 || std::strcmp(drv, "dummy") == 0)) {
    why = !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")
              ? std::string("no display found (DISPLAY and WAYLAND_DISPLAY are not set)") + hint
              : std::string("no display found (SDL found only its ") + drv + " driver)" + hint;
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int f = FitFactor(w, h, 0, 0);
  gWin = sdl.CreateWindow("ZOX", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * f, h * f,
                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  if (!gWin) {
    why = std::string("the window cannot be opened (") + sdl.GetError() + ")";
    sdl.QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // Smaller than the picture at factor 1, the window would cut off rows and the status line.
  sdl.SetWindowMinimumSize(gWin, w, h);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (sdl.GetWindowBordersSize(gWin, &top, &left, &bottom, &right) == 0) {
    int g = FitFactor(w, h, left + right, top + bottom);
    if (g != f) {
      f = g;
      sdl.SetWindowSize(gWin, w * f, h * f);
      sdl.SetWindowPosition(gWin, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
  }
  gRen = sdl.CreateRenderer(gWin, -1, 0);
  if (!gRen) {
    why = std::string("the window cannot draw (") + sdl.GetError() + ")";
    Close();
    return false;
  }
  sdl.ShowWindow(gWin);
  sdl.RaiseWindow(gWin);
  sdl.StartTextInput();
  gDirty = true;
  KbdSetPump(PumpEvents);
  Refresh();
  return true;
}

void Refresh() {
  if (!gRen) return;
  const Screen& s = gScreen;
  if (s.w <= 0 || s.h <= 0 || s.pix.size() < size_t(s.w) * size_t(s.h)) return;
  if (!gDirty && gShownPix == s.pix && std::memcmp(gShownPal, s.pal, sizeof gShownPal) == 0) return;
  if (!gTex || gTexW != s.w || gTexH != s.h) {
    if (gTex) sdl.DestroyTexture(gTex);
    gTex = sdl.CreateTexture(gRen, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s.w, s.h);
    if (!gTex) return;
    gTexW = s.w;
    gTexH = s.h;
    sdl.SetWindowMinimumSize(gWin, s.w, s.h);
  }
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i)
    lut[i] = 0xFF000000u | uint32_t(s.pal[i][0]) << 16 | uint32_t(s.pal[i][1]) << 8 | s.pal[i][2];
  gArgb.resize(size_t(s.w) * s.h);
  const uint8_t* const px = s.pix.data();
  for (size_t i = 0; i < gArgb.size(); ++i) gArgb[i] = lut[px[i]];
  sdl.UpdateTexture(gTex, nullptr, gArgb.data(), s.w * 4);
  int outW = s.w, outH = s.h;
  sdl.GetRendererOutputSize(gRen, &outW, &outH);
  const WindowFit fit = FitScreenToWindow(outW, outH, s.w, s.h);
  const SDL_Rect dst = {fit.x, fit.y, fit.w, fit.h};
  sdl.SetRenderDrawColor(gRen, 0, 0, 0, 255);
  sdl.RenderClear(gRen);
  sdl.RenderCopy(gRen, gTex, nullptr, &dst);
  sdl.RenderPresent(gRen);
  gShownAt = std::chrono::steady_clock::now();
  gShownPix.assign(s.pix.begin(), s.pix.end());
  std::memcpy(gShownPal, s.pal, sizeof gShownPal);
  gDirty = false;
}

const WindowBackend kSdlWindow = {Open, Close, Refresh};

}  // namespace

const WindowBackend* SdlWindowBackend() { return &kSdlWindow; }
