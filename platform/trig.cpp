// The maths library through dlopen, so that it is no part of the start-up: its loading and its
// indirect functions cost about 350 KB of mapped code and 0.2 ms at every start.
#include "platform/trig.h"

#include <dlfcn.h>

#include <string>

#include "platform/console.h"
#include "platform/process.h"

namespace {

using Function = double (*)(double);
Function gSin = nullptr, gCos = nullptr;

void Load() {
  void* lib = dlopen("libm.so.6", RTLD_NOW | RTLD_LOCAL);
  if (lib) {
    gSin = reinterpret_cast<Function>(dlsym(lib, "sin"));
    gCos = reinterpret_cast<Function>(dlsym(lib, "cos"));
  }
  if (!gSin || !gCos) {
    const char* why = dlerror();
    ConWriteLn(std::string("the maths library cannot be loaded: ") + (why ? why : "no sin or cos"));
    ZoxExit(1);
  }
}

}  // namespace

void SinCos(double x, double& s, double& c) {
  if (x == 0) {   // +0 and -0 alike; sin keeps the sign, as the library's does
    s = x;
    c = 1;
    return;
  }
  if (!gSin) Load();
  s = gSin(x);
  c = gCos(x);
}
