// Welding: the corners of one object's triangles as a list of distinct positions and three
// position numbers per triangle. Plain function over a MeshObject; leans on model/meshdata.h only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "model/meshdata.h"

// A position is kept as the first corner that used it (3 * triangle + corner), so that the list
// costs 4 bytes a position and the coordinates stay in the object's own, often packed, form.
// Refers to the object it was made from, which must outlive it.
struct IndexedObject {
  const MeshObject* object = nullptr;
  std::vector<uint32_t> firstUse;   // in order of first use
  std::vector<uint32_t> corners;    // 3 per triangle, into firstUse

  size_t size() const { return firstUse.size(); }
  std::array<double, 3> Position(size_t i) const { return object->triangles.Corner(firstUse[i] / 3, int(firstUse[i] % 3)); }
  uint16_t Material(size_t i) const { return object->triangles.Material(firstUse[i] / 3); }
};

// Where the triangles' numbers go in corners when not one triangle after another: by groups of
// materials, the triangles of one group in their order from the group's start.
struct CornerGroups {
  std::vector<uint32_t> groupOf;   // by material; a material beyond it is in the last entry's group
  std::vector<size_t> start;       // each group's first place in corners
};

// With merge, corners at exactly equal positions (0 and -0 counting as equal) share one position;
// without, every corner gets its own. Positions are numbered in the order the corners first use them.
// keyOfMaterial, when given, keeps corners apart whose triangles' materials have different keys
// (a material beyond it has key 0); a position's material is then one of that key.
// groups, when given, places the corners' numbers by the triangles' groups.
IndexedObject IndexObject(const MeshObject& object, bool merge, const std::vector<uint32_t>* keyOfMaterial = nullptr,
                          const CornerGroups* groups = nullptr);
