// libFuzzer target of the OBT reader (quiet reading, fuzz/fuzz_load.h).
#include "fuzz/fuzz_load.h"

// An identification line and a version line of k characters, so that the numbers after them
// straddle the buffer's refill.
static void Kopf(FILE* out, size_t k) {
  std::fputs("HM_OBT\r\n", out);
  for (size_t i = 0; i < k; ++i) std::fputc('v', out);
  std::fputs("\r\n", out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzLoad(data, size, "F.OBT", OBT, Kopf);
  return 0;
}
