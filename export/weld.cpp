// Welding of exactly equal positions with an open-addressing hash table over the corners' bits:
// one pass over the corners, memory proportional to them. Leans on export/weld.h.
#include "export/weld.h"

#include <algorithm>
#include <bit>

namespace {

uint64_t Bits(double v) {
  if (v == 0) v = 0;   // -0 and 0 are the same position
  return std::bit_cast<uint64_t>(v);
}
uint64_t Bits(int32_t v) { return uint32_t(v); }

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
template <typename T>
uint64_t Hash(const std::array<T, 3>& p) { return Mix(Bits(p[0]) ^ std::rotl(Bits(p[1]), 21) ^ std::rotl(Bits(p[2]), 42)); }

// Welds the corners as cornerOf(triangle, k) gives them: arrays that are equal exactly when the
// positions are.
template <typename CornerOf>
void Weld(IndexedObject& out, const std::vector<uint32_t>* keyOfMaterial, CornerOf cornerOf) {
  const TriangleList& triangles = out.object->triangles;
  const size_t n = triangles.size() * 3;
  using Corner = decltype(cornerOf(size_t(0), 0));
  auto keyOf = [&](uint16_t material) -> uint32_t {
    return keyOfMaterial && material < keyOfMaterial->size() ? (*keyOfMaterial)[material] : 0;
  };
  auto slotHash = [&](const Corner& p, uint32_t key) {
    const uint64_t h = Hash(p);
    return keyOfMaterial ? Mix(h + key) : h;   // the same position in two colours: two slots
  };
  // A slot holds a position number and the upper half of its hash: a probe that meets another
  // position is told apart in the table, without a look at the position far away in memory.
  // The table starts at room for a position every two triangles, as a closed surface has.
  constexpr uint64_t kEmpty = UINT64_MAX;
  size_t cap = 1024;
  while (cap < n / 4) cap <<= 1;
  std::vector<uint64_t> slots(cap, kEmpty);
  auto positionOf = [&](size_t i) { return cornerOf(out.firstUse[i] / 3, int(out.firstUse[i] % 3)); };
  // Slots are met at random: each is asked for a few corners ahead, while the ones before are placed.
  constexpr size_t kAhead = 8;
  auto grow = [&] {
    cap <<= 1;
    slots = std::vector<uint64_t>();   // the old table goes before the new one is made
    slots.assign(cap, kEmpty);
    const size_t count = out.size();
    uint64_t ahead[kAhead];
    auto hashOf = [&](size_t i) { return slotHash(positionOf(i), keyOf(out.Material(i))); };
    for (size_t i = 0; i < std::min(kAhead, count); ++i) __builtin_prefetch(&slots[(ahead[i] = hashOf(i)) & (cap - 1)]);
    for (size_t i = 0; i < count; ++i) {
      const uint64_t h = ahead[i % kAhead];
      if (i + kAhead < count) __builtin_prefetch(&slots[(ahead[i % kAhead] = hashOf(i + kAhead)) & (cap - 1)]);
      size_t s = h & (cap - 1);
      while (slots[s] != kEmpty) s = (s + 1) & (cap - 1);
      slots[s] = (h >> 32) << 32 | i;
    }
  };
  struct Corners {
    Corner p[3];
    uint64_t h[3];
    uint32_t key;
  };
  const size_t count = triangles.size();
  Corners ahead[kAhead];
  auto fetch = [&](size_t i, Corners& c) {
    c.key = keyOf(triangles.Material(i));
    for (int k = 0; k < 3; ++k) {
      c.p[k] = cornerOf(i, k);
      c.h[k] = slotHash(c.p[k], c.key);
      __builtin_prefetch(&slots[c.h[k] & (cap - 1)]);
    }
  };
  for (size_t i = 0; i < std::min(kAhead, count); ++i) fetch(i, ahead[i]);
  for (size_t i = 0; i < count; ++i) {
    const Corners c = ahead[i % kAhead];
    if (i + kAhead < count) fetch(i + kAhead, ahead[i % kAhead]);
    for (int k = 0; k < 3; ++k) {
      const Corner& p = c.p[k];
      const uint64_t tag = (c.h[k] >> 32) << 32;
      size_t s = c.h[k] & (cap - 1);
      for (; slots[s] != kEmpty; s = (s + 1) & (cap - 1)) {
        if ((slots[s] & ~uint64_t(UINT32_MAX)) != tag) continue;
        const uint32_t at = uint32_t(slots[s]);
        if (positionOf(at) == p && (!keyOfMaterial || keyOf(out.Material(at)) == c.key)) break;
      }
      uint32_t number;
      if (slots[s] != kEmpty) {
        number = uint32_t(slots[s]);
      } else {
        number = uint32_t(out.size());
        slots[s] = tag | number;
        out.firstUse.push_back(uint32_t(3 * i + size_t(k)));
        if (out.size() * 3 > cap * 2) grow();   // at most two thirds full
      }
      out.corners.push_back(number);
    }
  }
}

}  // namespace

IndexedObject IndexObject(const MeshObject& object, bool merge, const std::vector<uint32_t>* keyOfMaterial) {
  IndexedObject out;
  out.object = &object;
  const TriangleList& triangles = object.triangles;
  const size_t n = triangles.size() * 3;
  // Room for a position per corner, the most there can be: room never filled is never touched,
  // and the list never moves as it grows. The table grows with the positions found, not with the
  // corners: welded meshes have about half a position a triangle.
  out.corners.reserve(n);
  out.firstUse.reserve(n);
  if (!merge) {
    for (size_t i = 0; i < n; ++i) {
      out.corners.push_back(uint32_t(i));
      out.firstUse.push_back(uint32_t(i));
    }
  } else if (triangles.Packed()) {
    // The multiples themselves: no division for a corner that is only looked up.
    Weld(out, keyOfMaterial, [&](size_t t, int k) { return triangles.PackedCorner(t, k); });
  } else {
    // == on doubles: 0 and -0 are equal, as the hash over folded bits has it
    Weld(out, keyOfMaterial, [&](size_t t, int k) { return triangles.Corner(t, k); });
  }
  return out;
}
