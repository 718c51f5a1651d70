// The value form of an object for export (Mesh and its parts) and the material of a colour
// number: plain values that the readers fill while LoadMesh (model/mesh.h) drives them, apart
// from it so that the readers need not include their caller.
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
inline MeshMaterial MeshColour(const std::string& name, uint8_t colour) {
  // What -M 1 draws colours 0..7 in: VGA colours 4 2 1 14 15 5 7 8 (the colour roles of the
  // colour mode) of the standard palette of -G 0, 6-bit values shown as v * 255 / 63.
  static constexpr uint8_t kRgb[8][3] = {{170, 0, 0},     {0, 170, 0},     {0, 0, 170},     {255, 255, 85},
                                         {255, 255, 255}, {170, 0, 170},   {170, 170, 170}, {85, 85, 85}};
  const uint8_t* c = kRgb[colour % 8];
  return {name, c[0], c[1], c[2]};
}
