// The part both reader fuzz targets share: the input becomes the file of row 1 in a directory of
// its own, loaded in quiet reading the way the browser's previews read, so that a faulty file
// marks the row instead of ending the process, and then once more through LoadMesh.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/xms.h"

inline std::string FuzzDir() {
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

// With a first byte of 1, the next two choose a length k of 31700..31999 and padding(out, k)
// writes what goes before the rest of the input, so that the rest straddles the refill of the
// 32000-byte buffer.
inline void FuzzLoad(const uint8_t* data, size_t size, const char* name, OTyp typ, void (*padding)(FILE*, size_t)) {
  OBTPath = FuzzDir();
  FILE* out = std::fopen((OBTPath + name).c_str(), "wb");
  if (!out) return;
  if (size >= 3 && data[0] == 1) {
    padding(out, 31700 + (data[1] | data[2] << 8) % 300);
    data += 3;
    size -= 3;
  }
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  OBTDir[1] = DirRec{};
  OBTDir[1].Name = name;
  OBTDir[1].OBTTyp = typ;
  FastRead = true;
  ReadObjekt(1);
  FreeHandle();
  Mesh mesh;
  std::string fault;
  Longint line;
  LoadMesh(OBTPath + name, typ, &mesh, fault, line);
  FreeHandle();
}
