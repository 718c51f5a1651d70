// The part both reader fuzz targets share: the input becomes the file of row 1 in a directory of
// its own, loaded in quiet reading the way the browser's previews read, so that a faulty file
// marks the row instead of ending the process, and then through LoadMesh with and without the
// wide registers, which must read the same; a RAW file also with and without the threads that
// read plain lines ahead, which must leave the same store.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/rawparallel.h"
#include "model/readraw.h"
#include "model/widelines.h"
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

inline bool FuzzSameMesh(const Mesh& a, const Mesh& b) {
  if (a.materials.size() != b.materials.size() || a.objects.size() != b.objects.size()) return false;
  for (size_t i = 0; i < a.materials.size(); ++i)
    if (a.materials[i].name != b.materials[i].name || a.materials[i].r != b.materials[i].r ||
        a.materials[i].g != b.materials[i].g || a.materials[i].b != b.materials[i].b)
      return false;
  for (size_t i = 0; i < a.objects.size(); ++i) {
    const MeshObject &x = a.objects[i], &y = b.objects[i];
    if (x.name != y.name || x.triangles.size() != y.triangles.size()) return false;
    for (size_t k = 0; k < x.triangles.size(); ++k)
      if (x.triangles[k].material != y.triangles[k].material ||
          std::memcmp(x.triangles[k].v, y.triangles[k].v, sizeof x.triangles[k].v) != 0)
        return false;
  }
  return true;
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
  if (typ == RAW) {
    // Chunks of a few lines, so that every line of the input lies at a chunk edge somewhere.
    std::string store[2];
    for (int weg = 0; weg < 2; ++weg) {
      ParallelRaw = ParallelRawSettings{};
      ParallelRaw.on = weg == 1;
      ParallelRaw.minSize = 0;
      ParallelRaw.chunk = 40 + size % 150;
      ParallelRaw.threads = 2;
      OBTDir[1].OBTTyp = typ;
      FastRead = true;
      ReadObjekt(1);
      const Longint b[8] = {PunktAnz, DEckAnz, Xmin, Xmax, Ymin, Ymax, Zmin, Zmax};
      store[weg].assign(reinterpret_cast<const char*>(b), sizeof b);
      store[weg] += char(OBTDir[1].OBTTyp);
      if (OBTDir[1].OBTTyp != Fehler)
        for (Longint m = 0; m < PunktAnz; ++m) {
          if (m % RAWPunktMaxFrame == 0) LoadPunktPage(m / RAWPunktMaxFrame, "Move Real PRec");
          store[weg].append(reinterpret_cast<const char*>(&RRec[m % RAWPunktMaxFrame]), sizeof(RAWRec));
        }
      FreeHandle();
    }
    ParallelRaw = ParallelRawSettings{};
    if (store[0] != store[1]) __builtin_trap();
  }
  // Read once with the processor's wide registers and once without: the two must agree to the bit.
  const bool wide = WideLinesOn;
  Mesh mesh[2];
  std::string fault[2];
  Longint line[2] = {0, 0};
  for (int weg = 0; weg < 2; ++weg) {
    WideLinesOn = weg == 0 && wide;
    LoadMesh(OBTPath + name, typ, &mesh[weg], fault[weg], line[weg]);
    FreeHandle();
  }
  WideLinesOn = wide;
  if (fault[0] != fault[1] || line[0] != line[1] || !FuzzSameMesh(mesh[0], mesh[1])) __builtin_trap();
}
