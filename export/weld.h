// Welding: the corners of one object's triangles as a list of distinct positions and three
// position numbers per triangle. Plain function over a MeshObject; leans on model/meshdata.h only.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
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

// Welding as the triangles come, for an output made while its file is read: the numbers
// IndexObject gives the same triangles, with keys each triangle's key (merge as there). A vertex
// holds its first corner's coordinates, sign of zero and all, and its key. The last few triangles
// wait in a queue while their slots are asked for ahead: Close numbers them.
class CornerWelder {
 public:
  // expected: about how many vertices to make room for at once.
  CornerWelder(bool merge, size_t expected);
  ~CornerWelder();
  CornerWelder(CornerWelder&&) noexcept;
  CornerWelder& operator=(CornerWelder&&) noexcept;

  // A triangle's nine coordinates (x y z of each corner) and its key: three numbers for Corners().
  void Add(const double* corners, uint32_t key);
  // Numbers the triangles waiting and gives the table back: no triangle comes after.
  void Close();

  struct Vertex {
    double p[3];
  };
  const std::vector<Vertex>& Vertices() const { return vertices_; }
  uint32_t Key(size_t vertex) const { return keys_[vertex]; }
  const std::vector<uint32_t>& Corners() const { return corners_; }   // 3 per triangle

 private:
  struct Waiting {
    double p[9];
    uint64_t h[3];
    uint32_t key;
  };
  static constexpr size_t kAhead = 8;
  void Flush();
  void Number(const Waiting& w);
  void Make(size_t cap);
  void Grow();

  bool merge_;
  std::vector<Vertex> vertices_;
  std::vector<uint32_t> keys_;   // apart: 24 bytes a vertex with it, not 32
  std::vector<uint32_t> corners_;
  class Table;
  std::unique_ptr<Table> table_;
  Waiting waiting_[kAhead];
  size_t first_ = 0, count_ = 0;   // the queue in waiting_
};
