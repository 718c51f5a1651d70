// libFuzzer target of the RAW reader: each input is written to a file and loaded as a directory
// row in quiet reading, the way the browser's previews read, so that a faulty file marks the row
// instead of ending the process.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/settings.h"
#include "browser/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/xms.h"

static std::string Dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/zoxfuzz-XXXXXX";
    setenv("ZOX_DISPLAY", "headless", 1);
    AllocFrames();
    XmsReset();
    AllocDirTable();
    return std::string(mkdtemp(tmpl)) + "/";
  }();
  return dir;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OBTPath = Dir();
  FILE* out = std::fopen((OBTPath + "F.RAW").c_str(), "wb");
  if (!out) return 0;
  // With a first byte of 1, the rest follows blanks enough that its lines straddle the refill
  // of the 32000-byte buffer (blanks before the first number change nothing else).
  if (size >= 3 && data[0] == 1) {
    size_t k = 31700 + (data[1] | data[2] << 8) % 300;
    for (size_t i = 0; i < k; ++i) std::fputc(' ', out);
    data += 3;
    size -= 3;
  }
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  OBTDir[1] = DirRec{};
  OBTDir[1].Name = "F.RAW";
  OBTDir[1].OBTTyp = RAW;
  FastRead = true;
  ReadObjekt(1);
  FreeHandle();
  return 0;
}
