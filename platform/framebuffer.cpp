// The screen the program draws into: one byte per pixel and the 256 palette registers.
// Owns gScreen; render/graph.cpp sizes it and draws into it, the display and snapshots read it.
#include "platform/framebuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

Screen gScreen;

namespace {

// From this size the pixels are mapped from the system themselves: calloc zeroes what the heap
// already holds, and a picture's whole buffer would be written before it is drawn.
constexpr size_t kMappedFrom = size_t(1) << 16;

// The last mapping given back, kept for the next buffer of its size (a sheet's cells, one after
// the other): clearing pages already there costs less than mapping fresh ones in again.
struct Spare {
  uint8_t* p = nullptr;
  size_t n = 0;
};
thread_local Spare gSpare;

uint8_t* Zeroed(size_t n, bool& mapped) {
  mapped = false;
  if (n >= kMappedFrom && gSpare.p && gSpare.n == n) {
    mapped = true;
    return static_cast<uint8_t*>(std::memset(std::exchange(gSpare.p, nullptr), 0, n));
  }
  if (n >= kMappedFrom) {
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) {
      mapped = true;
      return static_cast<uint8_t*>(p);
    }
  }
  return static_cast<uint8_t*>(std::calloc(n, 1));
}

void Release(uint8_t* p, size_t n, bool mapped) {
  if (!mapped) {
    std::free(p);
    return;
  }
  if (gSpare.p) munmap(gSpare.p, gSpare.n);
  gSpare = {p, n};
}

}  // namespace

PixelBuffer::PixelBuffer(const PixelBuffer& o) { *this = o; }

PixelBuffer::PixelBuffer(PixelBuffer&& o) noexcept { *this = std::move(o); }

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& o) {
  if (this == &o) return *this;
  assign(o.n_, 0);
  if (!o.zero_ && o.n_) std::memcpy(Touch(), o.data(), o.n_);
  return *this;
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& o) noexcept {
  std::swap(p_, o.p_);
  std::swap(n_, o.n_);
  std::swap(mapped_, o.mapped_);
  std::swap(zero_, o.zero_);
  std::swap(owed_, o.owed_);
  std::swap(owedPage_, o.owedPage_);
  return *this;
}

PixelBuffer& PixelBuffer::operator=(const std::vector<uint8_t>& v) {
  assign(v.size(), 0);
  if (!v.empty()) std::memcpy(Touch(), v.data(), v.size());
  return *this;
}

PixelBuffer::~PixelBuffer() { Release(p_, n_, mapped_); }

void PixelBuffer::assign(size_t n, uint8_t v) {
  // The same size again: the pixels it has, cleared (a copy into a band of the sheet, row after row).
  if (p_ && n == n_) {
    Fill(v);
    return;
  }
  Release(p_, n_, mapped_);
  p_ = nullptr;
  n_ = 0;
  zero_ = true;
  owed_ = 0;
  owedPage_.assign((n + kPage - 1) / kPage, false);
  if (n == 0) return;
  // Fresh pages from the system are zero untouched.
  p_ = Zeroed(n, mapped_);
  if (!p_) throw std::bad_alloc();
  n_ = n;
  if (v != 0) Fill(v);
}

void PixelBuffer::Fill(uint8_t v) {
  if (v == 0) {
    if (zero_) return;
    owedPage_.assign(owedPage_.size(), true);
    owed_ = owedPage_.size();
    zero_ = true;
    return;
  }
  owedPage_.assign(owedPage_.size(), false);
  owed_ = 0;
  if (n_) std::memset(p_, v, n_);
  zero_ = false;
}

void PixelBuffer::Settle(size_t from, size_t to) const {
  if (to > n_) to = n_;
  if (from >= to) return;
  for (size_t pg = from / kPage; pg <= (to - 1) / kPage; ++pg) {
    if (!owedPage_[pg]) continue;
    const size_t at = pg * kPage;
    std::memset(p_ + at, 0, std::min(kPage, n_ - at));
    owedPage_[pg] = false;
    --owed_;
  }
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
  return a.n_ == b.n_ && (a.n_ == 0 || std::memcmp(a.data(), b.data(), a.n_) == 0);
}

bool operator==(const PixelBuffer& a, const std::vector<uint8_t>& b) {
  return a.n_ == b.size() && (a.n_ == 0 || std::memcmp(a.data(), b.data(), a.n_) == 0);
}

void ScreenSetRegister6(int i, uint8_t r6, uint8_t g6, uint8_t b6) {
  if (i < 0 || i > 255) return;
  // The DAC keeps only the low 6 bits of each value, as the VGA does.
  auto to8 = [](uint8_t v) { return uint8_t(((v & 63) * 255 + 31) / 63); };
  gScreen.pal[i][0] = to8(r6);
  gScreen.pal[i][1] = to8(g6);
  gScreen.pal[i][2] = to8(b6);
}
