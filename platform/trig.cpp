// The maths library through dlopen, so that it is no part of the start-up: its loading and its
// indirect functions cost about 350 KB of mapped code and 0.2 ms at every start.
#include "platform/trig.h"

#include <dlfcn.h>

#include <string>

#include "platform/console.h"
#include "platform/process.h"

namespace {

void* gMaths = nullptr;

// The function of that name in the maths library, loaded at the first one asked for.
template <typename F>
F Maths(const char* name) {
  if (!gMaths) gMaths = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  void* f = gMaths ? dlsym(gMaths, name) : nullptr;
  if (!f) {
    const char* why = dlerror();
    ConWriteLn(std::string("the maths library cannot be loaded: ") + (why ? why : name));
    ZoxExit(1);
  }
  return reinterpret_cast<F>(f);
}

using Function = double (*)(double);
Function gSin = nullptr, gCos = nullptr;

}  // namespace

void SinCos(double x, double& s, double& c) {
  if (x == 0) {   // +0 and -0 alike; sin keeps the sign, as the library's does
    s = x;
    c = 1;
    return;
  }
  if (!gSin) {
    gSin = Maths<Function>("sin");
    gCos = Maths<Function>("cos");
  }
  s = gSin(x);
  c = gCos(x);
}

// Where a link with --wrap sends the maths functions that the static library cannot give a
// position-independent program (they pick their code by the processor at load time): zoxconv's
// pow (libpng's number texts and gamma) and floor (libpng's number texts).
extern "C" double __wrap_pow(double x, double y) {
  static const auto f = Maths<double (*)(double, double)>("pow");
  return f(x, y);
}
extern "C" double __wrap_floor(double x) {
  static const auto f = Maths<Function>("floor");
  return f(x);
}
