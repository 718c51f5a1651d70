// Welding of exactly equal positions with an open-addressing hash table over the corners' bits:
// one pass over the corners, memory proportional to them. Leans on export/weld.h.
#include "export/weld.h"

#include <bit>

namespace {

uint64_t Bits(double v) {
  if (v == 0) v = 0;   // -0 and 0 are the same position
  return std::bit_cast<uint64_t>(v);
}

// Every bit of x moves every bit of the result. Coordinates that are whole numbers or binary
// fractions have long runs of zero low bits, which a plain multiply would leave in the slot index.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One mix over the three, each turned by its own amount so that swapped coordinates differ.
uint64_t Hash(const std::array<uint64_t, 3>& k) { return Mix(k[0] ^ std::rotl(k[1], 21) ^ std::rotl(k[2], 42)); }

}  // namespace

IndexedObject IndexObject(const MeshObject& object, bool merge, const std::vector<uint32_t>* keyOfMaterial) {
  IndexedObject out;
  const size_t n = object.triangles.size() * 3;
  out.corners.reserve(n);
  auto keyOf = [&](const MeshTriangle& t) -> uint32_t {
    return t.material < keyOfMaterial->size() ? (*keyOfMaterial)[t.material] : 0;
  };
  if (!merge) {
    out.positions.reserve(n);
    for (const MeshTriangle& t : object.triangles)
      for (const auto& v : t.v) {
        out.corners.push_back(uint32_t(out.positions.size()));
        out.positions.push_back({v[0], v[1], v[2]});
        if (keyOfMaterial) out.keys.push_back(keyOf(t));
      }
    return out;
  }
  // Room for a position per corner, the most there can be: room never filled is never touched,
  // and the list never moves as it grows. The table grows with the positions found, not with the
  // corners: welded meshes have about half a position a triangle, and a small table stays in cache.
  out.positions.reserve(n);
  if (keyOfMaterial) out.keys.reserve(n);
  auto slotHash = [&](const std::array<double, 3>& p, uint32_t key) {
    const uint64_t h = Hash({Bits(p[0]), Bits(p[1]), Bits(p[2])});
    return keyOfMaterial ? Mix(h + key) : h;   // the same position in two colours: two slots
  };
  size_t cap = 1024;
  std::vector<uint32_t> slots(cap, UINT32_MAX);   // position numbers
  auto grow = [&] {
    cap <<= 1;
    slots.assign(cap, UINT32_MAX);
    for (uint32_t i = 0; i < out.positions.size(); ++i) {
      size_t s = slotHash(out.positions[i], keyOfMaterial ? out.keys[i] : 0) & (cap - 1);
      while (slots[s] != UINT32_MAX) s = (s + 1) & (cap - 1);
      slots[s] = i;
    }
  };
  for (const MeshTriangle& t : object.triangles) {
    const uint32_t key = keyOfMaterial ? keyOf(t) : 0;
    for (const auto& v : t.v) {
      const std::array<double, 3> p{v[0], v[1], v[2]};
      size_t s = slotHash(p, key) & (cap - 1);
      // == on doubles: 0 and -0 are equal, as the hash over folded bits has it
      while (slots[s] != UINT32_MAX &&
             (out.positions[slots[s]] != p || (keyOfMaterial && out.keys[slots[s]] != key)))
        s = (s + 1) & (cap - 1);
      uint32_t number = slots[s];
      if (number == UINT32_MAX) {
        number = slots[s] = uint32_t(out.positions.size());
        out.positions.push_back(p);
        if (keyOfMaterial) out.keys.push_back(key);
        if (out.positions.size() * 3 > cap * 2) grow();   // at most two thirds full
      }
      out.corners.push_back(number);
    }
  }
  return out;
}
