// The one reader of the environment. Owns nothing; leans on the C library.
#include "platform/env.h"

#include <cstdlib>

const char* EnvValue(const char* name) { return std::getenv(name); }

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}
