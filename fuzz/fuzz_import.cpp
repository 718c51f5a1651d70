// libFuzzer target of the import path: the first byte chooses the format (binary STL and PLY by
// our own readers, the rest by the library), the rest is the file, read as the browser's
// previews read it and then through LoadMesh, whose mesh must be what the store holds.
#include "fuzz/fuzz_load.h"
#include "viewer/einzel.h"
#include "model/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"F.stl", "F.ply", "F.obj", "F.off", "F.gltf", "F.glb"};
  const char* name = kNames[data[0] % 6];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  // Our own readers straight on the bytes.
  Mesh own;
  std::string why;
  if (data[0] % 6 == 0 && ReadBinaryStl(bytes, "F", own, why) == own.objects.empty()) __builtin_trap();
  if (data[0] % 6 == 1 && ReadPly(bytes, "F", own, why) == own.objects.empty()) __builtin_trap();

  OBTPath = FuzzDir();
  FILE* out = std::fopen((OBTPath + name).c_str(), "wb");
  if (!out) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  OBTDir[1] = DirRec{};
  OBTDir[1].Name = name;
  OBTDir[1].OBTTyp = RAW;
  FastRead = true;
  ReadObjekt(1);
  const bool shown = OBTDir[1].OBTTyp != Fehler;
  const Longint stored = shown ? DEckAnz : 0;
  FreeHandle();
  Mesh mesh;
  std::string fault;
  Longint line = 0;
  const bool loaded = LoadMesh(OBTPath + name, RAW, &mesh, fault, line);
  FreeHandle();
  size_t triangles = 0;
  for (const MeshObject& o : mesh.objects) triangles += o.triangles.size();
  if (loaded != shown || loaded == !fault.empty() || (loaded && triangles != size_t(stored))) __builtin_trap();
  return 0;
}
