// The window seam: where the picture goes in a window of any size (whole factors, letterboxed),
// what a start without a display tells the user, and that a run without a window never loads the
// window library (SDL), neither in the zox binary run headless nor in a program built from the core.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/windowfit.h"
#include "tests/support/zoxrun.h"

namespace {

const std::string kTriangle = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 100 0\n1\n0 1 2 4\n");

struct FitCase {
  int winW, winH, w, h;
  int factor, x, y;
};

TEST(WindowFit, WholeFactorsCentredAtEveryWindowSize) {
  // Expected by hand: factor = min(winW / w, winH / h), at least 1; the rest split on both sides.
  const FitCase cases[] = {
      {640, 480, 640, 480, 1, 0, 0},         // exactly the picture
      {1280, 960, 640, 480, 2, 0, 0},        // exactly twice
      {934, 700, 640, 480, 1, 147, 110},     // 1.46 times: stays 1, letterboxed
      {1331, 998, 640, 480, 2, 25, 19},      // 2.08 times
      {1408, 1056, 640, 480, 2, 64, 48},     // 2.2 times
      {1920, 1080, 640, 480, 2, 320, 60},    // a maximised full-HD window: height decides
      {1920, 1080, 800, 600, 1, 560, 240},
      {3840, 2160, 1024, 768, 2, 896, 312},
      {2000, 481, 640, 480, 1, 680, 0},      // a wide strip: height decides
      {600, 400, 640, 480, 1, 0, 0},         // smaller than the picture: top-left, never below 1
  };
  for (const auto& c : cases) {
    WindowFit f = FitScreenToWindow(c.winW, c.winH, c.w, c.h);
    SCOPED_TRACE(std::to_string(c.winW) + "x" + std::to_string(c.winH));
    EXPECT_EQ(f.factor, c.factor);
    EXPECT_EQ(f.w, c.w * c.factor);
    EXPECT_EQ(f.h, c.h * c.factor);
    EXPECT_EQ(f.x, c.x);
    EXPECT_EQ(f.y, c.y);
  }
}

const std::map<std::string, std::string> kNoDisplay = {
    {"ZOX_DISPLAY", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
    {"XDG_RUNTIME_DIR", ""}};

TEST(Window, WithoutADisplayTheUserSeesZoxsMessageOnly) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  for (const char* mode : {"0", "2"}) {
    RunResult r = RunZox({"ROBOT.OBT", "-G", mode}, d.path, "ESC", kNoDisplay);
    SCOPED_TRACE(mode);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.find("XDG_RUNTIME_DIR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("zox: no display found"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("xvfb-run -a"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ZOX_DISPLAY=headless"), std::string::npos) << r.err;
    // The system's own text still ends standard output.
    const std::string want = std::string(mode) == "0" ? "  kein VGA erkannt\n" : "  kein SVGA erkannt\n";
    ASSERT_GE(r.out.size(), want.size());
    EXPECT_EQ(r.out.substr(r.out.size() - want.size()), want);
  }
}

// The window itself, on a virtual X display when the machine has one (xvfb-run): SDL is loaded,
// the window opens, and the picture drawn is the headless one, pixel for pixel.
TEST(Window, AWindowOnAVirtualDisplayShowsTheHeadlessPicture) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  const std::string wrapper = d.Write("zox-on-xvfb",
      "#!/bin/sh\nexec xvfb-run -a -s '-screen 0 1280x1024x24' '" + ZoxBin() + "' \"$@\"\n");
  ASSERT_EQ(std::system(("chmod +x '" + wrapper + "'").c_str()), 0);
  RunResult headless = RunZox({"ROBOT.OBT", "-G", "1"}, d.path, "snap:h.png ESC");
  const std::string real = ZoxBin();
  setenv("ZOX_BIN", wrapper.c_str(), 1);
  RunResult window = RunZox({"ROBOT.OBT", "-G", "1"}, d.path, "snap:w.png ESC",
                            {{"ZOX_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}, {"WAYLAND_DISPLAY", ""},
                             {"ASAN_OPTIONS", "detect_leaks=0"}});
  setenv("ZOX_BIN", real.c_str(), 1);
  ASSERT_EQ(headless.exitCode, 0) << headless.err;
  ASSERT_EQ(window.exitCode, 0) << window.out << window.err;
  Snapshot h = ReadSnapshot(d.path + "/h.png"), w = ReadSnapshot(d.path + "/w.png");
  ASSERT_TRUE(h.ok && w.ok);
  EXPECT_EQ(w.pix, h.pix);
  EXPECT_GT(h.Count(0), 0);
}

TEST(Window, AHeadlessRunLoadsNoWindowLibrary) {
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  // The dynamic loader names every library it loads on standard error.
  RunResult r = RunZox({"ROBOT.OBT"}, d.path, "ESC", {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(r.exitCode, 0);
  ASSERT_NE(r.err.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing to check";
  EXPECT_EQ(r.err.find("libSDL2"), std::string::npos);
  EXPECT_EQ(r.err.find("libX11"), std::string::npos);
}

TEST(Window, TheMathsLibraryIsLoadedOnlyToTurnTheObject) {
#ifndef ZOX_MATHS_LOADED_TO_TURN
  GTEST_SKIP() << "this build loads the maths library at start";
#endif
  TempDir d;
  d.Write("ROBOT.OBT", kTriangle);
  RunResult plain = RunZox({"ROBOT.OBT"}, d.path, "ESC", {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(plain.exitCode, 0);
  ASSERT_NE(plain.err.find("libc.so"), std::string::npos) << "LD_DEBUG gave nothing to check";
  EXPECT_EQ(plain.err.find("libm.so"), std::string::npos);
  // Rotation mode, turned about X: the sines come from the library, loaded there.
  RunResult turned = RunZox({"ROBOT.OBT"}, d.path, "F9 7 ESC", {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(turned.exitCode, 0) << turned.err;
  EXPECT_NE(turned.err.find("libm.so"), std::string::npos);
}

TEST(Window, AProgramBuiltFromTheCoreHasNoWindowLibrary) {
  // This test program links the core and not the window backend.
  std::ifstream maps("/proc/self/maps");
  std::stringstream all;
  all << maps.rdbuf();
  ASSERT_NE(all.str().find("libc.so"), std::string::npos);
  EXPECT_EQ(all.str().find("libSDL2"), std::string::npos);
}

}  // namespace
