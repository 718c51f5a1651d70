// Welding: the corners of one object's triangles as a list of distinct positions and three
// position numbers per triangle. Plain function over a MeshObject; leans on model/mesh.h only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/mesh.h"

struct IndexedObject {
  std::vector<std::array<double, 3>> positions;   // in order of first use
  std::vector<uint32_t> corners;                  // 3 per triangle, into positions
};

// With merge, corners at exactly equal positions (0 and -0 counting as equal) share one position;
// without, every corner gets its own. Positions are numbered in the order the corners first use them.
IndexedObject IndexObject(const MeshObject& object, bool merge);
