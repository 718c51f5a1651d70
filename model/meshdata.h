// An object as plain values, for export to other programs: every triangle with its corners at
// full precision and its material. The readers fill it in the same scan that fills the page
// store (model/mesh.h), so an exported RAW keeps the digits as written.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// The triangles of an object, as a vector of MeshTriangle, or packed: each coordinate a 32-bit
// multiple of a power of ten that gives back exactly the same double (as short decimals from a
// text file do), in half the room. A value that cannot be packed so unpacks the whole list; the
// values read back are the ones put in, bit for bit, either way. Reading (const) hands out
// triangles by value; changing access unpacks first.
class TriangleList {
 public:
  TriangleList() = default;
  TriangleList(std::initializer_list<MeshTriangle> l) : plain_(l) {}

  size_t size() const { return packed_ ? packedList_.size() : plain_.size(); }
  bool empty() const { return size() == 0; }
  MeshTriangle operator[](size_t i) const { return packed_ ? Unpack(packedList_[i]) : plain_[i]; }
  // One corner of triangle i, and its material: what a look-up needs, without the other corners.
  std::array<double, 3> Corner(size_t i, int k) const {
    if (!packed_) return {plain_[i].v[k][0], plain_[i].v[k][1], plain_[i].v[k][2]};
    const int32_t* p = &packedList_[i].v[3 * k];
    return {Value(p[0]), Value(p[1]), Value(p[2])};
  }
  // A packed corner's multiples, minus zero as 0: equal exactly when the corners' positions are.
  std::array<int32_t, 3> PackedCorner(size_t i, int k) const {
    const int32_t* p = &packedList_[i].v[3 * k];
    auto fold = [](int32_t n) { return n == kMinusZero ? 0 : n; };
    return {fold(p[0]), fold(p[1]), fold(p[2])};
  }
  uint16_t Material(size_t i) const { return packed_ ? packedList_[i].material : plain_[i].material; }
  MeshTriangle& operator[](size_t i) {
    Plain();
    return plain_[i];
  }
  void push_back(const MeshTriangle& t);
  void resize(size_t n) {
    Plain();
    plain_.resize(n);
  }
  void reserve(size_t n) { packed_ ? packedList_.reserve(n) : plain_.reserve(n); }
  size_t capacity() const { return packed_ ? packedList_.capacity() : plain_.capacity(); }
  void shrink_to_fit() { packed_ ? packedList_.shrink_to_fit() : plain_.shrink_to_fit(); }
  // The room reserved, for memory hints.
  const void* Storage() const;
  size_t StorageBytes() const;
  // The memory of the room reserved beyond the triangles goes back to the system (the room stays):
  // for a list that is filled.
  void ReleaseSpare();

  // The largest magnitude of any coordinate (std::max over them, so a NaN is passed over); 0 when empty.
  double Largest() const;

  // An empty list packs what is put into it from now on, as long as every value allows.
  void PackExactly();
  bool Packed() const { return packed_; }

  class ConstIterator {
   public:
    ConstIterator(const TriangleList* l, size_t i) : l_(l), i_(i) {}
    MeshTriangle operator*() const { return (*l_)[i_]; }
    ConstIterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const ConstIterator& o) const { return i_ != o.i_; }
    bool operator==(const ConstIterator& o) const { return i_ == o.i_; }

   private:
    const TriangleList* l_;
    size_t i_;
  };
  ConstIterator begin() const { return {this, 0}; }
  ConstIterator end() const { return {this, size()}; }
  std::vector<MeshTriangle>::iterator begin() {
    Plain();
    return plain_.begin();
  }
  std::vector<MeshTriangle>::iterator end() {
    Plain();
    return plain_.end();
  }

 private:
  struct PackedTriangle {
    int32_t v[9];
    uint16_t material;
  };
  static constexpr int32_t kMinusZero = INT32_MIN;   // -0.0, which no multiple gives
  double Value(int32_t n) const { return n == kMinusZero ? -0.0 : double(n) / scale_; }
  MeshTriangle Unpack(const PackedTriangle& p) const {
    MeshTriangle t;
    double* out = &t.v[0][0];
    for (int i = 0; i < 9; ++i) out[i] = Value(p.v[i]);
    t.material = p.material;
    return t;
  }
  bool Encode(double r, int32_t& n) const;
  bool Rescale(double r);
  void Plain();

  bool packed_ = false;
  std::vector<MeshTriangle> plain_;
  std::vector<PackedTriangle> packedList_;
  int power_ = 0;              // packed values are multiples of 10^-power_
  double scale_ = 1;           // 10^power_
  int64_t largest_ = 0;        // the largest magnitude packed
};

struct MeshObject {
  std::string name;   // OBT: the file's stem; RAW: the name line that starts it (or the stem)
  TriangleList triangles;
};
struct Mesh {
  OTyp typ = Alle;    // OBT or RAW
  std::vector<MeshMaterial> materials;
  std::vector<MeshObject> objects;
};

// The material of colour number colour (0..7, larger ones taken modulo 8) under the given name,
// in the RGB that `zox -M 1` draws that colour in.
MeshMaterial MeshColour(const std::string& name, uint8_t colour);
