// Welding: the corners of one object's triangles as a list of distinct positions and three
// position numbers per triangle. Plain function over a MeshObject; leans on model/meshdata.h only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/meshdata.h"

struct IndexedObject {
  std::vector<std::array<double, 3>> positions;   // in order of first use
  std::vector<uint32_t> corners;                  // 3 per triangle, into positions
  std::vector<uint32_t> keys;                     // with keyOfMaterial: the key of each position
};

// With merge, corners at exactly equal positions (0 and -0 counting as equal) share one position;
// without, every corner gets its own. Positions are numbered in the order the corners first use them.
// keyOfMaterial, when given, keeps corners apart whose triangles' materials have different keys
// (a material beyond it has key 0).
IndexedObject IndexObject(const MeshObject& object, bool merge, const std::vector<uint32_t>* keyOfMaterial = nullptr);
