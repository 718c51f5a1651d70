// An object as plain values, for export to other programs: every triangle with its corners at
// full precision and its material. Filled by the same scan that fills the page store, so an
// exported RAW keeps the digits as written while the viewer draws in fixed point.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/types.h"

// r g b: the colour `zox -M 1` draws the triangle in, 8 bits each.
struct MeshMaterial {
  std::string name;   // OBT: "colour0".."colour7"; RAW: the texture name as written
  uint8_t r = 0, g = 0, b = 0;
};
struct MeshTriangle {
  double v[3][3];     // corners, each x y z, as in the source (OBT integers, RAW reals as written)
  uint16_t material;  // index into Mesh::materials
};
struct MeshObject {
  std::string name;   // OBT: the file's stem; RAW: the name line that starts it (or the stem)
  std::vector<MeshTriangle> triangles;
};
struct Mesh {
  OTyp typ = Alle;    // OBT or RAW
  std::vector<MeshMaterial> materials;
  std::vector<MeshObject> objects;
};

// Reads the OBT or RAW file at path (typ OBT or RAW) into the page store as the viewer reads it,
// and in the same scan into mesh. True: the page store holds the object (the caller releases it
// with FreeHandle) and mesh holds it too. False: nothing is held; fault is a short English text
// ("not a number", "no HM_OBT identification", ...) and line the 1-based line of the fault, or 0.
bool LoadMesh(const std::string& path, OTyp typ, Mesh& mesh, std::string& fault, Longint& line);
