// An object as plain values, for export to other programs: every triangle with its corners at
// full precision and its material. The readers fill it in the same scan that fills the page
// store (model/mesh.h), so an exported RAW keeps the digits as written.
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

// The material of colour number colour (0..7, larger ones taken modulo 8) under the given name,
// in the RGB that `zox -M 1` draws that colour in.
MeshMaterial MeshColour(const std::string& name, uint8_t colour);
