// Welding of exactly equal positions with open-addressing hash tables: packed lists on their
// multiples, held in the table itself; plain lists on the corners' bits, with the positions left
// in the triangles. One pass over the corners, memory proportional to the positions found.
// Leans on export/weld.h, and on platform/memory.h for large pages.
#include "export/weld.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "platform/memory.h"

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;   // Linux 5.14 on; an older system says EINVAL and faults them in
#endif

// Room for n values more, on large pages where it is large: the list is filled at once.
void ReserveLarge(std::vector<uint32_t>& v, size_t n) {
  v.reserve(n);
  PreferLargePages(v.data(), v.capacity() * sizeof(uint32_t));
}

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
template <typename T>
uint64_t Hash(const std::array<T, 3>& p) { return Mix(Bits(p[0]) ^ std::rotl(Bits(p[1]), 21) ^ std::rotl(Bits(p[2]), 42)); }

// Where triangle t's three numbers go in corners: one triangle after another, or by groups.
class Places {
 public:
  Places(IndexedObject& out, const CornerGroups* groups) : groups_(groups), triangles_(&out.object->triangles) {
    ReserveLarge(out.corners, triangles_->size() * 3);
    out.corners.resize(triangles_->size() * 3);
    base_ = out.corners.data();
    if (groups) cursor_ = groups->start;
  }
  uint32_t* operator()(size_t t) {
    if (!groups_) return base_ + 3 * t;
    const std::vector<uint32_t>& of = groups_->groupOf;
    size_t& at = cursor_[of[std::min<size_t>(triangles_->Material(t), of.size() - 1)]];
    at += 3;
    return base_ + at - 3;
  }

 private:
  const CornerGroups* groups_;
  const TriangleList* triangles_;
  uint32_t* base_;
  std::vector<size_t> cursor_;
};

// A packed position and its number side by side: a probe compares in the table and never looks
// at the triangles, which lie far apart in memory.
struct PackedSlot {
  std::array<int32_t, 3> p;
  uint32_t numberPlus1;   // 0: free, so that fresh zero pages are an empty table
};
constexpr uint32_t kFree = UINT32_MAX;

uint64_t PackedHash(const std::array<int32_t, 3>& p) {
  const uint64_t xy = uint64_t(uint32_t(p[0])) | uint64_t(uint32_t(p[1])) << 32;
  return Mix(xy ^ std::rotl(uint64_t(uint32_t(p[2])) * 0x9E3779B97F4A7C15ull, 17));
}

// Zero pages for a table. A large block comes straight from the system and is given back whole
// when freed: the heap keeps what is freed in it (app/zoxconv's mallopt), so a table from there
// would stay in the peak of every later step. One of several large pages lies on large pages
// whole: the system makes a large page far faster than the 512 small ones it holds. A small
// block (a small object's) comes from the heap: a mapping of its own would cost more than it.
class ZeroPages {
 public:
  explicit ZeroPages(size_t bytes) {
    constexpr size_t kSmall = size_t(256) << 10, kLarge = size_t(2) << 20;
    if (bytes < kSmall) {
      data_ = std::calloc(bytes, 1);
      if (!data_) throw std::bad_alloc();
      return;
    }
    const bool large = bytes >= 2 * kLarge;
    const size_t whole = (bytes + kLarge - 1) & ~(kLarge - 1);
    mapped_ = large ? whole + kLarge : bytes;
    base_ = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base_ == MAP_FAILED) throw std::bad_alloc();
    data_ = base_;
    if (large) {
      data_ = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(base_) + kLarge - 1) & ~uintptr_t(kLarge - 1));
      PreferLargePages(data_, whole);
    }
    // Every page is met soon, at random: brought in at once, not by a fault for the look that
    // finds the zero page and another for the first write.
    madvise(data_, bytes, kPopulateWrite);
  }
  ~ZeroPages() {
    if (mapped_) munmap(base_, mapped_);
    else std::free(data_);
  }
  ZeroPages(const ZeroPages&) = delete;
  ZeroPages& operator=(const ZeroPages&) = delete;
  void* data() const { return data_; }

 private:
  size_t mapped_ = 0;   // 0: from the heap
  void* base_ = nullptr;
  void* data_ = nullptr;
};

// Positions with a small table of the ones met last in front: a mesh's triangles come surface
// by surface, so a position is mostly met again soon after its first use (in a grid of squares
// six times within two rows), and the large table, met at random far away in memory, is asked
// only for what the small one has lost.
class PackedTable {
 public:
  // Room for expected positions at two thirds full; any size, not only powers of two, so that
  // the estimate is not rounded up to twice the room.
  // The small table no larger than the object needs.
  explicit PackedTable(size_t expected)
      : recentMask_(std::bit_ceil(std::clamp<size_t>(expected, 64, kRecent)) - 1),
        recentPages_((recentMask_ + 1) * sizeof(PackedSlot)),
        recent_(static_cast<PackedSlot*>(recentPages_.data())) {
    Make(std::max<size_t>(expected + expected / 2, 64));
  }

  // Asks for the large table's slot ahead: whether the small one will have it is not known yet.
  void Prefetch(uint64_t h) const { __builtin_prefetch(&slots_[Home(h)]); }
  // The number of p, whose hash is h; a p not met before gets next.
  uint32_t Number(const std::array<int32_t, 3>& p, uint64_t h, uint32_t next) {
    PackedSlot& recent = recent_[h & recentMask_];
    if (Same(recent, p)) return recent.numberPlus1 - 1;
    for (size_t s = Home(h);; s = s + 1 == cap_ ? 0 : s + 1) {
      PackedSlot& slot = slots_[s];
      if (slot.numberPlus1 == 0) {
        slot = recent = {p, next + 1};
        if (++count_ > limit_) Grow();
        return next;
      }
      if (Same(slot, p)) {
        recent = slot;
        return slot.numberPlus1 - 1;
      }
    }
  }

 private:
  static constexpr size_t kRecent = 8192;   // 128 KB: the positions of a few rows of a large grid
  // Element by element: == on the arrays calls memcmp. A free slot has no p that is compared.
  static bool Same(const PackedSlot& s, const std::array<int32_t, 3>& p) {
    return s.numberPlus1 != 0 && s.p[0] == p[0] && s.p[1] == p[1] && s.p[2] == p[2];
  }
  size_t Home(uint64_t h) const { return size_t((unsigned __int128)h * cap_ >> 64); }
  void Make(size_t cap) {
    pages_ = std::make_unique<ZeroPages>(cap * sizeof(PackedSlot));
    slots_ = static_cast<PackedSlot*>(pages_->data());
    cap_ = cap;
    limit_ = cap / 10 * 7;
  }
  void Grow() {
    const std::unique_ptr<ZeroPages> oldPages = std::move(pages_);   // until its slots are moved
    const PackedSlot* const old = slots_;
    const size_t oldCap = cap_;
    Make(cap_ * 2);
    for (const PackedSlot& o : std::span(old, oldCap)) {
      if (o.numberPlus1 == 0) continue;
      size_t s = Home(PackedHash(o.p));
      while (slots_[s].numberPlus1 != 0) s = s + 1 == cap_ ? 0 : s + 1;
      slots_[s] = o;
    }
  }

  size_t recentMask_;
  ZeroPages recentPages_;
  PackedSlot* recent_;
  std::unique_ptr<ZeroPages> pages_;
  PackedSlot* slots_ = nullptr;
  size_t cap_ = 0, count_ = 0, limit_ = 0;
};

// Welds a packed list's positions on their multiples, numbered in the order corners first use them.
void WeldPacked(IndexedObject& out, Places place) {
  const TriangleList& triangles = out.object->triangles;
  const size_t count = triangles.size();
  PackedTable table(count / 2);   // a closed surface has about half a position a triangle
  // Slots are met at random: each is asked for a few triangles ahead, while the ones before are placed.
  constexpr size_t kAhead = 8;
  uint64_t ahead[kAhead][3];
  auto fetch = [&](size_t t, uint64_t* h) {
    for (int k = 0; k < 3; ++k) {
      h[k] = PackedHash(triangles.PackedCorner(t, k));
      table.Prefetch(h[k]);
    }
  };
  for (size_t t = 0; t < std::min(kAhead, count); ++t) fetch(t, ahead[t]);
  for (size_t t = 0; t < count; ++t) {
    uint64_t* const h = ahead[t % kAhead];
    const uint64_t mine[3] = {h[0], h[1], h[2]};
    if (t + kAhead < count) fetch(t + kAhead, h);
    uint32_t* const at = place(t);
    for (int k = 0; k < 3; ++k) {
      const uint32_t next = uint32_t(out.firstUse.size());
      at[k] = table.Number(triangles.PackedCorner(t, k), mine[k], next);
      if (at[k] == next) out.firstUse.push_back(uint32_t(3 * t + size_t(k)));
    }
  }
}

// Corners numbered by position become vertices of one position and one key, numbered in the
// order corners first use them: each position's vertices are a short chain, one per key met.
void SplitByKeys(IndexedObject& out, const std::vector<uint32_t>& keyOfMaterial, Places place) {
  const TriangleList& triangles = out.object->triangles;
  std::vector<uint32_t> first;   // a position's first vertex
  ReserveLarge(first, out.size());
  first.assign(out.size(), kFree);
  std::vector<uint32_t> key, next;                  // a vertex's key, and its position's next vertex
  // Room for a vertex per corner: room never filled is never touched, and nothing moves.
  const size_t n = triangles.size() * 3;
  ReserveLarge(key, n);
  ReserveLarge(next, n);
  out.firstUse.clear();
  ReserveLarge(out.firstUse, n);
  for (size_t t = 0; t < triangles.size(); ++t) {
    const uint16_t m = triangles.Material(t);
    const uint32_t k = m < keyOfMaterial.size() ? keyOfMaterial[m] : 0;
    uint32_t* const at = place(t);
    for (int c = 0; c < 3; ++c) {
      uint32_t* link = &first[at[c]];
      while (*link != kFree && key[*link] != k) link = &next[*link];
      uint32_t v = *link;
      if (v == kFree) {
        v = *link = uint32_t(out.firstUse.size());   // before next may move
        out.firstUse.push_back(uint32_t(3 * t + size_t(c)));
        key.push_back(k);
        next.push_back(kFree);
      }
      at[c] = v;
    }
  }
}

// Welds the corners as cornerOf(triangle, k) gives them: arrays that are equal exactly when the
// positions are. The positions stay in the triangles: a slot holds a number only.
template <typename CornerOf>
void Weld(IndexedObject& out, const std::vector<uint32_t>* keyOfMaterial, Places place, CornerOf cornerOf) {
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
    uint32_t* const at = place(i);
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
      at[k] = number;
    }
  }
}

}  // namespace

IndexedObject IndexObject(const MeshObject& object, bool merge, const std::vector<uint32_t>* keyOfMaterial,
                          const CornerGroups* groups) {
  IndexedObject out;
  out.object = &object;
  const TriangleList& triangles = object.triangles;
  const size_t n = triangles.size() * 3;
  if (!merge) {
    out.firstUse.resize(n);
    Places place(out, groups);
    for (size_t t = 0; t < triangles.size(); ++t) {
      uint32_t* const at = place(t);
      for (uint32_t k = 0; k < 3; ++k) {
        out.firstUse[3 * t + k] = uint32_t(3 * t + k);
        at[k] = uint32_t(3 * t + k);
      }
    }
  } else if (triangles.Packed()) {
    // The multiples themselves: no division for a corner that is only looked up. Keys come after,
    // over the position numbers, so that the table holds positions only.
    ReserveLarge(out.firstUse, n);
    WeldPacked(out, Places(out, groups));
    if (keyOfMaterial) SplitByKeys(out, *keyOfMaterial, Places(out, groups));
  } else {
    // Room for a position per corner, the most there can be: room never filled is never touched,
    // and the list never moves as it grows. The table grows with the positions found, not with
    // the corners: welded meshes have about half a position a triangle.
    out.firstUse.reserve(n);
    // == on doubles: 0 and -0 are equal, as the hash over folded bits has it
    Weld(out, keyOfMaterial, Places(out, groups), [&](size_t t, int k) { return triangles.Corner(t, k); });
  }
  return out;
}

// A slot: the lower half of a vertex's hash and its number plus one (0: free, so that fresh zero
// pages are an empty table). A probe that meets another vertex is mostly told apart here, without
// a look at the vertex.
class CornerWelder::Table {
 public:
  explicit Table(size_t cap) : pages_(cap * sizeof(uint64_t)), slots_(static_cast<uint64_t*>(pages_.data())), cap_(cap) {}
  uint64_t* Slot(uint64_t h) { return &slots_[size_t((unsigned __int128)h * cap_ >> 64)]; }
  uint64_t* Next(uint64_t* s) { return s + 1 == slots_ + cap_ ? slots_ : s + 1; }
  size_t cap() const { return cap_; }

 private:
  ZeroPages pages_;
  uint64_t* slots_;
  size_t cap_;
};

namespace {
// A slot's check of a hash: its lower half, as the slot is chosen by the upper one (neighbours in
// the table would share an upper half and tell nothing apart).
inline uint64_t Tag(uint64_t h) { return h << 32; }
// One mix over a corner and its key: -0 and 0 alike, swapped coordinates apart.
inline uint64_t CornerHash(const double* p, uint32_t key) {
  return Mix(Bits(p[0]) ^ std::rotl(Bits(p[1]), 21) ^ std::rotl(Bits(p[2]), 42) ^ uint64_t(key) * 0x9E3779B97F4A7C15ull);
}
}  // namespace

CornerWelder::CornerWelder(bool merge, size_t expected) : merge_(merge) {
  vertices_.reserve(std::max<size_t>(expected, 16));
  keys_.reserve(std::max<size_t>(expected, 16));
  corners_.reserve(3 * std::max<size_t>(expected, 16));
  if (merge) Make(std::max<size_t>(expected + expected / 2, 64));
}
CornerWelder::~CornerWelder() = default;
CornerWelder::CornerWelder(CornerWelder&&) noexcept = default;
CornerWelder& CornerWelder::operator=(CornerWelder&&) noexcept = default;

void CornerWelder::Make(size_t cap) { table_ = std::make_unique<Table>(cap); }

void CornerWelder::Add(const double* corners, uint32_t key) {
  if (!merge_) {
    for (int k = 0; k < 3; ++k) {
      corners_.push_back(uint32_t(vertices_.size()));
      vertices_.push_back({{corners[3 * k], corners[3 * k + 1], corners[3 * k + 2]}});
      keys_.push_back(key);
    }
    return;
  }
  if (count_ == kAhead) {
    Number(waiting_[first_]);
    first_ = (first_ + 1) % kAhead;
    --count_;
  }
  Waiting& w = waiting_[(first_ + count_++) % kAhead];
  std::memcpy(w.p, corners, sizeof w.p);
  w.key = key;
  for (int k = 0; k < 3; ++k) {
    w.h[k] = CornerHash(corners + 3 * k, key);
    __builtin_prefetch(table_->Slot(w.h[k]));
  }
}

void CornerWelder::Flush() {
  for (; count_ > 0; --count_, first_ = (first_ + 1) % kAhead) Number(waiting_[first_]);
}

void CornerWelder::Close() {
  Flush();
  table_.reset();
}

void CornerWelder::Number(const Waiting& w) {
  for (int k = 0; k < 3; ++k) {
    const double* p = w.p + 3 * k;
    const uint64_t tag = Tag(w.h[k]);
    uint64_t* s = table_->Slot(w.h[k]);
    for (; *s != 0; s = table_->Next(s)) {
      if ((*s & ~uint64_t(UINT32_MAX)) != tag) continue;
      const uint32_t n = uint32_t(*s) - 1;
      const Vertex& v = vertices_[n];
      if (v.p[0] == p[0] && v.p[1] == p[1] && v.p[2] == p[2] && keys_[n] == w.key) break;
    }
    if (*s != 0) {
      corners_.push_back(uint32_t(*s) - 1);
      continue;
    }
    const uint32_t number = uint32_t(vertices_.size());
    *s = tag | (number + 1);
    corners_.push_back(number);
    vertices_.push_back({{p[0], p[1], p[2]}});
    keys_.push_back(w.key);
    if (vertices_.size() * 10 > table_->cap() * 7) Grow();
  }
}

void CornerWelder::Grow() {
  table_.reset();   // the old table goes before the new one is made
  Make(vertices_.size() * 3);
  for (size_t i = 0; i < vertices_.size(); ++i) {
    const uint64_t h = CornerHash(vertices_[i].p, keys_[i]);
    uint64_t* s = table_->Slot(h);
    while (*s != 0) s = table_->Next(s);
    *s = Tag(h) | (i + 1);
  }
}
