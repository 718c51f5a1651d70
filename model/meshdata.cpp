// The colours of exported materials and the packed triangle list. Leans on the values of
// model/meshdata.h and the memory hints of platform/memory.h.
#include "model/meshdata.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/memory.h"

MeshMaterial MeshColour(const std::string& name, uint8_t colour) {
  // What -M 1 draws colours 0..7 in: VGA colours 4 2 1 14 15 5 7 8 (the colour roles of the
  // colour mode) of the standard palette of -G 0, 6-bit values shown as v * 255 / 63.
  static constexpr uint8_t kRgb[8][3] = {{170, 0, 0},     {0, 170, 0},     {0, 0, 170},     {255, 255, 85},
                                         {255, 255, 255}, {170, 0, 170},   {170, 170, 170}, {85, 85, 85}};
  const uint8_t* c = kRgb[colour % 8];
  return {name, c[0], c[1], c[2]};
}

namespace {
double PowerOfTen(int n) {
  double p = 1;
  for (int i = 0; i < n; ++i) p *= 10;   // exact up to 10^22
  return p;
}
constexpr int kFinest = 9;   // beyond 10^9 a 32-bit multiple holds nothing above 2
constexpr int64_t kLargest = 2147483647;
// x within the 32-bit range, to a near whole number (the check after it tells whether it was the one).
int32_t Nearest(double x) { return int32_t(x < 0 ? x - 0.5 : x + 0.5); }
}  // namespace

// A short decimal d = n / 10^p read correctly rounded is the double nearest d, and so is the
// quotient n / 10^p of two exact doubles: the division gives the value back. Whether it does is
// checked for every value, whatever reader made it.
bool TriangleList::Encode(double r, int32_t& n) const {
  if (r == 0 && std::signbit(r)) {
    n = kMinusZero;
    return true;
  }
  const double x = r * scale_;
  if (!(x > -double(kLargest) && x < double(kLargest))) return false;   // NaN too
  n = Nearest(x);
  return std::bit_cast<uint64_t>(double(n) / scale_) == std::bit_cast<uint64_t>(r);
}

// A finer power of ten for r that the values packed so far fit at too; false when none.
bool TriangleList::Rescale(double r) {
  for (int p = power_ + 1; p <= kFinest; ++p) {
    const int64_t factor = int64_t(PowerOfTen(p - power_));
    if (largest_ * factor >= kLargest) return false;
    const double scale = PowerOfTen(p);
    const double x = r * scale;
    if (!(x > -double(kLargest) && x < double(kLargest))) return false;
    if (std::bit_cast<uint64_t>(double(Nearest(x)) / scale) != std::bit_cast<uint64_t>(r)) continue;
    // n / 10^q and n * f / 10^(q + k) are one value, so one correctly rounded double.
    for (PackedTriangle& t : packedList_)
      for (int32_t& n : t.v)
        if (n != kMinusZero) n = int32_t(n * factor);
    largest_ *= factor;
    power_ = p;
    scale_ = scale;
    return true;
  }
  return false;
}

void TriangleList::push_back(const MeshTriangle& t) {
  if (!packed_) {
    plain_.push_back(t);
    return;
  }
  PackedTriangle p;
  const double* r = &t.v[0][0];
  for (int i = 0; i < 9; ++i)
    if (!Encode(r[i], p.v[i])) {
      if (!Rescale(r[i])) {
        Plain();
        plain_.push_back(t);
        return;
      }
      i = -1;   // all nine again at the new power
    }
  for (int32_t n : p.v)
    if (n != kMinusZero) largest_ = std::max<int64_t>(largest_, n < 0 ? -int64_t(n) : n);
  p.material = t.material;
  packedList_.push_back(p);
}

void TriangleList::PackExactly() {
  if (!empty()) return;
  packed_ = true;
  power_ = 0;
  scale_ = 1;
  largest_ = 0;
}

void TriangleList::Plain() {
  if (!packed_) return;
  std::vector<MeshTriangle> plain;
  plain.reserve(packedList_.capacity());
  for (const PackedTriangle& p : packedList_) plain.push_back(Unpack(p));
  packedList_ = std::vector<PackedTriangle>();
  plain_ = std::move(plain);
  packed_ = false;
}

const void* TriangleList::Storage() const {
  return packed_ ? static_cast<const void*>(packedList_.data()) : static_cast<const void*>(plain_.data());
}

size_t TriangleList::StorageBytes() const {
  return packed_ ? packedList_.capacity() * sizeof(PackedTriangle) : plain_.capacity() * sizeof(MeshTriangle);
}

void TriangleList::ReleaseSpare() {
  const size_t used = packed_ ? packedList_.size() * sizeof(PackedTriangle) : plain_.size() * sizeof(MeshTriangle);
  ReleasePages(static_cast<char*>(const_cast<void*>(Storage())) + used, StorageBytes() - used);
}

double TriangleList::Largest() const {
  // The quotient grows with the multiple: the largest one packed gives the largest value.
  if (packed_) return double(largest_) / scale_;
  double largest = 0;
  for (const MeshTriangle& t : plain_)
    for (const auto& corner : t.v)
      for (double v : corner) largest = std::max(largest, std::fabs(v));
  return largest;
}
