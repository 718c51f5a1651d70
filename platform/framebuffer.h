// The screen the program draws into: one byte per pixel (the colour number) and 256 palette
// registers of 8-bit RGB. Owns gScreen; render/graph.cpp draws into it, display and snapshots read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The pixels: taken zeroed from the system, so that a page the run never draws on is never
// touched. A clear to 0 is owed page by page and done when the pixels are next used, and then
// only where they are used: the view clears the screen as it ends and writes its status line,
// which then clears the status line's pages alone; clearing a clear screen writes nothing.
// Any write access may change the pixels, so it ends what the buffer knows of them.
class PixelBuffer {
 public:
  using value_type = uint8_t;
  using iterator = uint8_t*;
  using const_iterator = const uint8_t*;

  PixelBuffer() = default;
  PixelBuffer(const PixelBuffer& o);
  PixelBuffer(PixelBuffer&& o) noexcept;
  PixelBuffer& operator=(const PixelBuffer& o);
  PixelBuffer& operator=(PixelBuffer&& o) noexcept;
  PixelBuffer& operator=(const std::vector<uint8_t>& v);
  ~PixelBuffer();

  // n pixels of value v.
  void assign(size_t n, uint8_t v);
  // Every pixel to v.
  void Fill(uint8_t v);
  // Every pixel is 0 (or owes its clear to 0).
  bool AllZero() const { return zero_; }
  // Write access to the pixels [from, to) only: the rest may still owe their clear.
  uint8_t* Span(size_t from, size_t to) {
    if (owed_) [[unlikely]] Settle(from, to);
    zero_ = false;
    return p_;
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const uint8_t* data() const { return Ready(); }
  uint8_t* data() { return Touch(); }
  const uint8_t& operator[](size_t i) const { return Ready()[i]; }
  uint8_t& operator[](size_t i) { return Touch()[i]; }
  const uint8_t* begin() const { return Ready(); }
  const uint8_t* end() const { return Ready() + n_; }
  uint8_t* begin() { return Touch(); }
  uint8_t* end() { return Touch() + n_; }
  operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);
  friend bool operator==(const PixelBuffer& a, const std::vector<uint8_t>& b);

 private:
  static constexpr size_t kPage = 4096;
  uint8_t* Ready() const {
    if (owed_) [[unlikely]] Settle(0, n_);
    return p_;
  }
  uint8_t* Touch() {
    Ready();
    zero_ = false;
    return p_;
  }
  // Does the clears owed in the pages that [from, to) touches.
  void Settle(size_t from, size_t to) const;
  uint8_t* p_ = nullptr;
  size_t n_ = 0;
  bool mapped_ = false;                  // p_ is mapped from the system, not from the heap
  mutable bool zero_ = true;             // every pixel is 0, counting the clears owed
  mutable size_t owed_ = 0;              // pages whose clear is owed
  mutable std::vector<bool> owedPage_;   // per page of kPage pixels
};

struct Screen {
  int w = 0, h = 0;
  PixelBuffer pix;                // w * h colour numbers, row by row
  uint8_t pal[256][3] = {};       // 8-bit red, green, blue per register
};
extern Screen gScreen;

// Sets register i from a 6-bit VGA value per channel (v * 255 / 63, rounded).
void ScreenSetRegister6(int i, uint8_t r6, uint8_t g6, uint8_t b6);
