// The extended-memory emulation: pool size from ZOX_XMS_KB, allocation to the limit, handle
// reuse, every move check with its code, block contents round trips and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <vector>

#include "model/xms.h"

namespace {

struct Pool {
  explicit Pool(const char* kb) {
    if (kb) setenv("ZOX_XMS_KB", kb, 1);
    else unsetenv("ZOX_XMS_KB");
    XmsReset();
  }
  ~Pool() {
    unsetenv("ZOX_XMS_KB");
    XmsReset();
  }
};

}  // namespace

TEST(Xms, InstalledUnlessThePoolIsZero) {
  {
    Pool p("0");
    EXPECT_FALSE(XmsInstalled());
    Word h = 77;
    EXPECT_NE(AllocateExtMem(63, h), 0);
    EXPECT_EQ(h, 77);
  }
  {
    Pool p(nullptr);
    EXPECT_TRUE(XmsInstalled());
  }
}

TEST(Xms, DefaultPoolIsOneGigabyte) {
  Pool p(nullptr);
  std::vector<Word> hs;
  Word h = 0;
  // 1048576 KB hold 16 blocks of 65535 KB, and 16 KB are left over (large blocks stay untouched
  // pages, so this costs no real memory).
  while (AllocateExtMem(65535, h) == 0) hs.push_back(h);
  EXPECT_EQ(hs.size(), 16u);
  EXPECT_EQ(AllocateExtMem(17, h), 0xA0);
  Word small = 0;
  EXPECT_EQ(AllocateExtMem(16, small), 0);
  EXPECT_EQ(AllocateExtMem(1, small), 0xA0);
}

TEST(Xms, AllocationToThePoolLimit) {
  Pool p("200");
  Word a = 0, b = 0, c = 0;
  ASSERT_EQ(AllocateExtMem(63, a), 0);
  ASSERT_EQ(AllocateExtMem(63, b), 0);
  EXPECT_NE(a, 0);
  EXPECT_NE(b, 0);
  EXPECT_NE(a, b);
  ASSERT_EQ(AllocateExtMem(63, c), 0);   // 189 KB used
  Word d = 1234;
  EXPECT_EQ(AllocateExtMem(63, d), 0xA0);
  EXPECT_EQ(d, 1234);                    // unchanged on failure
  EXPECT_EQ(AllocateExtMem(11, d), 0);   // exactly 200
  EXPECT_EQ(FreeExtMem(b), 0);
  Word e = 0;
  EXPECT_EQ(AllocateExtMem(63, e), 0);   // the freed room serves again
}

TEST(Xms, HandlesRunOutAtTheWordLimit) {
  Pool p("1000000");
  Word h = 0;
  size_t n = 0;
  Byte r;
  while ((r = AllocateExtMem(0, h)) == 0) {
    ASSERT_NE(h, 0);
    ++n;
  }
  EXPECT_EQ(r, 0xA1);
  EXPECT_EQ(n, 65535u);
  EXPECT_EQ(FreeExtMem(500), 0);
  EXPECT_EQ(AllocateExtMem(1, h), 0);
  EXPECT_EQ(h, 500);
}

TEST(Xms, FreeingTwiceOrANonHandle) {
  Pool p(nullptr);
  Word h = 0;
  ASSERT_EQ(AllocateExtMem(63, h), 0);
  EXPECT_EQ(FreeExtMem(h), 0);
  EXPECT_EQ(FreeExtMem(h), 0xA2);
  EXPECT_EQ(FreeExtMem(0), 0xA2);
  EXPECT_EQ(FreeExtMem(0xFFFF), 0xA2);
}

TEST(Xms, PageRoundTrip) {
  Pool p(nullptr);
  constexpr Longint Page = 64512;
  std::vector<uint8_t> frame(Page), back(Page, 0);
  std::iota(frame.begin(), frame.end(), uint8_t(3));
  Word h1 = 0, h2 = 0;
  ASSERT_EQ(AllocateExtMem(63, h1), 0);
  ASSERT_EQ(AllocateExtMem(63, h2), 0);
  EXPECT_EQ(MoveExtMemBlock(Page, 0, RealPtr(frame.data()), h1, 0), 0);
  // A fresh block reads as zeros.
  EXPECT_EQ(MoveExtMemBlock(Page, h2, 0, 0, RealPtr(back.data())), 0);
  EXPECT_EQ(back, std::vector<uint8_t>(Page, 0));
  EXPECT_EQ(MoveExtMemBlock(Page, h1, 0, 0, RealPtr(back.data())), 0);
  EXPECT_EQ(back, frame);
  // One point of 8 bytes at a slot offset, as the store fetches it.
  uint8_t point[8] = {};
  EXPECT_EQ(MoveExtMemBlock(8, h1, 800, 0, RealPtr(point)), 0);
  EXPECT_TRUE(std::equal(point, point + 8, frame.begin() + 800));
  // Block to block, and the last bytes of the block.
  EXPECT_EQ(MoveExtMemBlock(16, h1, Page - 16, h2, 100), 0);
  uint8_t tail[16] = {};
  EXPECT_EQ(MoveExtMemBlock(16, h2, 100, 0, RealPtr(tail)), 0);
  EXPECT_TRUE(std::equal(tail, tail + 16, frame.end() - 16));
}

TEST(Xms, MoveChecks) {
  Pool p(nullptr);
  Word h = 0, gone = 0;
  ASSERT_EQ(AllocateExtMem(63, h), 0);
  ASSERT_EQ(AllocateExtMem(63, gone), 0);
  ASSERT_EQ(FreeExtMem(gone), 0);
  uint8_t mem[64] = {};
  const ExtMemPtr m = RealPtr(mem);
  const Longint Page = 64512;
  struct C { Longint len; Word sh; ExtMemPtr sp; Word dh; ExtMemPtr dp; Byte want; } cases[] = {
      {2, 0, m, h, 0, 0},
      {0, h, Page, 0, m, 0},               // nothing at the very end
      {3, 0, m, h, 0, 0xA7},               // odd
      {-2, 0, m, h, 0, 0xA7},
      {3, 999, m, 999, 0, 0xA7},           // the length is checked first
      {2, gone, 0, 0, m, 0xA3},
      {2, 999, 0, 0, m, 0xA3},
      {2, h, Page, 0, m, 0xA4},            // offset past the end
      {4, h, Page - 2, 0, m, 0xA4},        // offset + length past the end
      {2, h, ExtMemPtr(-2), 0, m, 0xA4},   // no wrap-around
      {2, 999, Page, 999, Page, 0xA3},     // source before destination
      {2, 0, m, gone, 0, 0xA5},
      {2, h, Page, gone, 0, 0xA4},
      {2, 0, m, h, Page, 0xA6},
      {Page, 0, m, h, 2, 0xA6},
      {2, 0, 0, h, 0, 0xA4},               // a null conventional address
      {2, h, 0, 0, 0, 0xA6},
  };
  for (const C& c : cases)
    EXPECT_EQ(MoveExtMemBlock(c.len, c.sh, c.sp, c.dh, c.dp), c.want)
        << c.len << " " << c.sh << " " << c.sp << " " << c.dh << " " << c.dp;
}

TEST(Xms, ErrorTexts) {
  struct C { Byte code; const char* text; } cases[] = {
      {0x00, "no XMS error"},
      {0x80, "function not implemented"},
      {0x81, "VDISK compatible device detected"},
      {0x82, "an A20 error occurred"},
      {0x8E, "general driver error"},
      {0x8F, "unrecoverable driver error"},
      {0x90, "high memory area does not exist"},
      {0x91, "high memory area already in use"},
      {0x92, "size requested less than /HMAMIN= parameter"},
      {0x93, "high memory area not allocated"},
      {0x94, "A20 line is still enabled"},
      {0xA0, "all extended memory is allocated"},
      {0xA1, "extended memory handles exhausted"},
      {0xA2, "invalid handle"},
      {0xA3, "invalid source handle"},
      {0xA4, "invalid source offset"},
      {0xA5, "invalid destination handle"},
      {0xA6, "invalid destination offset"},
      {0xA7, "invalid length"},
      {0xA8, "overlap in move request"},
      {0xA9, "parity error detected"},
      {0xAA, "block is not locked"},
      {0xAB, "block is locked"},
      {0xAC, "lock count overflowed"},
      {0xAD, "lock failed"},
      {0xB0, "a smaller upper memory block is available"},
      {0xB1, "no upper memory blocks are available"},
      {0xB2, "invalid upper memory block segment"},
      {0x01, "unknown XMS error = $01"},
      {0x8D, "unknown XMS error = $8D"},
      {0xAE, "unknown XMS error = $AE"},
      {0xFF, "unknown XMS error = $FF"},
  };
  for (const C& c : cases) EXPECT_EQ(XmsErrorString(c.code), c.text) << int(c.code);
}
