// libFuzzer target of the RAW reader (quiet reading, fuzz/fuzz_load.h).
#include "fuzz/fuzz_load.h"

// Blanks before the first number change nothing else, so k of them move the lines onto the
// buffer's refill.
static void Blanks(FILE* out, size_t k) {
  for (size_t i = 0; i < k; ++i) std::fputc(' ', out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoad(data, size, "F.RAW", RAW, Blanks);
  return 0;
}
