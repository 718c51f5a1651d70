// The extended-memory emulation: pool size from ZOX_XMS_KB, allocation to the limit, handle
// reuse, every move check with its code, block contents round trips and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <random>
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

TEST(Xms, PoolSizesAreWholeNumbersOfKBInRange) {
  const struct {
    const char* text;
    bool ok;
    unsigned long long kb;
  } cases[] = {
      {"0", true, 0},
      {"63", true, 63},
      {"007", true, 7},
      {"4294967295", true, 4294967295ull},
      {"4294967296", false, 0},
      {"18446744073709551617", false, 0},   // wraps a 64-bit number
      {"", false, 0},
      {"abc", false, 0},
      {"-1", false, 0},
      {" -5", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"+5", false, 0},
      {"1e6", false, 0},
      {"12.5", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : cases) {
    unsigned long long kb = 12345;
    EXPECT_EQ(XmsParsePoolKB(c.text, kb), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(kb, c.ok ? c.kb : 12345ull) << '"' << c.text << '"';
  }
  unsigned long long kb = 0;
  EXPECT_FALSE(XmsParsePoolKB(nullptr, kb));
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

// Moves between the program's memory and blocks, and between blocks, against a plain copy of
// every byte: mostly zero pieces with a few bytes set, at odd places across the system's pages,
// into blocks fresh, written before, given back and taken again, out into memory that holds
// other bytes. Whatever the blocks skip writing or reading, every byte is where a copy puts it.
TEST(Xms, MovesAreByteCopiesWhateverTheyHold) {
  Pool p(nullptr);
  std::mt19937 rnd(29);
  constexpr size_t kBytes = 63 * 1024;
  std::vector<Word> h(4);
  std::vector<std::vector<uint8_t>> model(h.size(), std::vector<uint8_t>(kBytes, 0));
  for (Word& x : h) ASSERT_EQ(AllocateExtMem(63, x), 0);
  std::vector<uint8_t> mem(kBytes + 4096), want;
  auto fill = [&](std::vector<uint8_t>& v) {
    std::fill(v.begin(), v.end(), 0);
    for (int k = int(rnd() % 4); k > 0; --k) v[rnd() % v.size()] = uint8_t(1 + rnd() % 255);
    if (rnd() % 3 == 0) std::fill(v.begin() + long(rnd() % 5000), v.begin() + long(5000 + rnd() % 9000), uint8_t(rnd()));
  };
  for (int step = 0; step < 3000; ++step) {
    const size_t b = rnd() % h.size(), c = rnd() % h.size();
    const size_t n = 2 * (rnd() % (kBytes / 2 + 1));
    const size_t at = 2 * (rnd() % ((kBytes - n) / 2 + 1)), at2 = 2 * (rnd() % ((kBytes - n) / 2 + 1));
    switch (rnd() % 4) {
      case 0: {   // into a block
        fill(mem);
        ASSERT_EQ(MoveExtMemBlock(Longint(n), 0, RealPtr(mem.data() + 1), h[b], at), 0);
        std::copy(mem.begin() + 1, mem.begin() + 1 + long(n), model[b].begin() + long(at));
        break;
      }
      case 1: {   // out of a block into memory that holds other bytes
        fill(mem);
        want = mem;
        std::copy(model[b].begin() + long(at), model[b].begin() + long(at + n), want.begin() + 3);
        ASSERT_EQ(MoveExtMemBlock(Longint(n), h[b], at, 0, RealPtr(mem.data() + 3)), 0);
        ASSERT_EQ(mem, want) << "step " << step;
        break;
      }
      case 2: {   // block to block, the same one included
        std::vector<uint8_t> piece(model[b].begin() + long(at), model[b].begin() + long(at + n));
        ASSERT_EQ(MoveExtMemBlock(Longint(n), h[b], at, h[c], at2), 0);
        std::copy(piece.begin(), piece.end(), model[c].begin() + long(at2));
        break;
      }
      default: {   // given back and taken again: zero
        ASSERT_EQ(FreeExtMem(h[b]), 0);
        ASSERT_EQ(AllocateExtMem(63, h[b]), 0);
        std::fill(model[b].begin(), model[b].end(), 0);
      }
    }
  }
  for (size_t b = 0; b < h.size(); ++b) {
    std::vector<uint8_t> all(kBytes, 0xEE);
    ASSERT_EQ(MoveExtMemBlock(Longint(kBytes), h[b], 0, 0, RealPtr(all.data())), 0);
    EXPECT_EQ(all, model[b]) << "block " << b;
  }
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

// The page store on top of the service: whole pages out and back, the single-point fetch across
// the page border, the release of every page and the fatal exits with their texts.
#include <unistd.h>

#include <cstring>
#include <string>

#include "model/objekt.h"
#include "platform/process.h"

namespace {

struct Store : ::testing::Test {
  void SetUp() override {
    unsetenv("ZOX_XMS_KB");
    XmsReset();
    AllocFrames();
    PPageAnz = 0;
    DPageAnz = 0;
  }
  void TearDown() override {
    FreeHandle();
    FreeFrames();
    XmsReset();
  }
  // Fills the point frame with the points of page `page`: slot s holds X = page, Y = s, Z = -s.
  static void FillPunktFrame(Longint page) {
    for (Longint s = 1; s <= PunktMaxFrame; ++s)
      PRec[s - 1] = PunktRec{Integer(page), Integer(s), Integer(-s), Byte(s), Byte(page)};
  }
  // Two point pages and one triangle page, counted as the readers count them.
  static void StoreThreePages() {
    for (Longint page = 0; page < 2; ++page) {
      PPageAnz = page + 1;
      StorePunktPage(page);
    }
    DPageAnz = 1;
    StoreDEckPage(0);
  }
  // What a release prints on the console.
  static std::string FreeHandleOutput() {
    testing::internal::CaptureStdout();
    FreeHandle();
    return testing::internal::GetCapturedStdout();
  }
};

// Death-test statements write their console text to stderr, where EXPECT_EXIT looks.
void ConsoleToStderr() { dup2(2, 1); }

}  // namespace

TEST_F(Store, AnEndInTheMiddleOfAReadReleasesQuietly) {
  // A reader sets the page counts for the whole object before its pages exist; a signal or the
  // end of the keys in between ends the run through the store's clean-up, which says nothing.
  char path[] = "/tmp/zox-store-end-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EXIT(
      {
        dup2(fd, 1);
        PPageAnz = 3;
        StorePunktPage(0);
        DPageAnz = 2;
        StoreDEckPage(0);
        ZoxExit(0);
      },
      testing::ExitedWithCode(0), "");
  char said[256] = {};
  const ssize_t n = pread(fd, said, sizeof said - 1, 0);
  close(fd);
  unlink(path);
  EXPECT_EQ(n, 0) << said;
}

TEST_F(Store, PagesMoveWholeAndComeBackUnchanged) {
  FillPunktFrame(0);
  std::memset(Frame1, 0xA5, PageSize);
  std::vector<Byte> tri(Frame1, Frame1 + PageSize);
  std::vector<Byte> pts(Frame0, Frame0 + PageSize);
  PPageAnz = 1;
  StorePunktPage(0);
  DPageAnz = 1;
  StoreDEckPage(0);
  EXPECT_EQ(PQ, RealPtr(Frame0));
  EXPECT_EQ(PZ, 0u);
  EXPECT_EQ(DQ, RealPtr(Frame1));
  EXPECT_EQ(DZ, 0u);
  std::memset(Frame0, 0, PageSize);
  std::memset(Frame1, 0, PageSize);
  LoadPunktPage(0, "Move Real PRec");
  LoadDEckPage(0, "Move Real DRec");
  EXPECT_EQ(PQ, 0u);
  EXPECT_EQ(PZ, RealPtr(Frame0));
  EXPECT_EQ(DQ, 0u);
  EXPECT_EQ(DZ, RealPtr(Frame1));
  // The whole frame, also the bytes beyond the last full record.
  EXPECT_EQ(std::vector<Byte>(Frame0, Frame0 + PageSize), pts);
  EXPECT_EQ(std::vector<Byte>(Frame1, Frame1 + PageSize), tri);
}

TEST_F(Store, SinglePointFetchAcrossThePageBorder) {
  for (Longint page = 0; page < 3; ++page) {
    FillPunktFrame(page);
    PPageAnz = page + 1;
    StorePunktPage(page);
  }
  std::memset(Frame0, 0x5A, PageSize);
  const struct {
    Word nr;
    Integer page, slot;
    ExtMemPtr offset;
  } cases[] = {
      {0, 0, 1, 0},
      {8063, 0, 8064, 64504},
      {8064, 1, 1, 0},
      {8065, 1, 2, 8},
      {16127, 1, 8064, 64504},
      {16128, 2, 1, 0},
  };
  for (const auto& c : cases) {
    PunktRec p{};
    GetPunktOffsetBig(c.nr, p);
    EXPECT_EQ(PQ, c.offset) << c.nr;
    EXPECT_EQ(PZ, RealPtr(&p)) << c.nr;
    EXPECT_EQ(p.X, c.page) << c.nr;
    EXPECT_EQ(p.Y, c.slot) << c.nr;
    EXPECT_EQ(p.Z, -c.slot) << c.nr;
    EXPECT_EQ(XmsErr, 0) << c.nr;
  }
  // The fetch leaves the working frame alone.
  EXPECT_EQ(std::vector<Byte>(Frame0, Frame0 + PageSize), std::vector<Byte>(PageSize, 0x5A));
}

TEST_F(Store, FreeHandleWithNothingStoredDoesNothing) {
  Word outside = 0;
  ASSERT_EQ(AllocateExtMem(63, outside), 0);
  PHandleArr[0] = outside;
  DHandleArr[0] = outside;
  EXPECT_EQ(FreeHandleOutput(), "");
  EXPECT_EQ(FreeHandleOutput(), "");
  EXPECT_EQ(FreeExtMem(outside), 0);   // still held: the store released nothing
}

TEST_F(Store, FreeHandleReleasesEveryPageOnceAndKeepsTheEntries) {
  StoreThreePages();
  const Word p0 = PHandleArr[0], p1 = PHandleArr[1], d0 = DHandleArr[0];
  EXPECT_EQ(FreeHandleOutput(), "");
  EXPECT_EQ(PPageAnz, 0);
  EXPECT_EQ(DPageAnz, 0);
  EXPECT_EQ(PHandleArr[0], p0);
  EXPECT_EQ(PHandleArr[1], p1);
  EXPECT_EQ(DHandleArr[0], d0);
  for (Word h : {p0, p1, d0}) EXPECT_EQ(FreeExtMem(h), 0xA2) << h;
  EXPECT_EQ(FreeHandleOutput(), "");   // a second call has nothing left to release
}

TEST_F(Store, AFailedReleaseIsReportedAndTheRestStillGo) {
  StoreThreePages();
  const Word p1 = PHandleArr[1], d0 = DHandleArr[0];
  ASSERT_EQ(FreeExtMem(PHandleArr[0]), 0);   // page 0 goes behind the store's back
  EXPECT_EQ(FreeHandleOutput(), "Free : invalid handle\n");
  EXPECT_EQ(XmsErr, 0);
  EXPECT_EQ(FreeExtMem(p1), 0xA2);
  EXPECT_EQ(FreeExtMem(d0), 0xA2);
  EXPECT_EQ(PPageAnz, 0);
  EXPECT_EQ(DPageAnz, 0);
}

// A failed allocation or move while storing ends the run; the page count it leaves makes FEnde
// release every page allocated so far, the one just allocated included.
TEST_F(Store, StoreFailuresEndThroughFEndeAfterReleasingThePagesSoFar) {
  setenv("ZOX_XMS_KB", "126", 1);   // two pages
  XmsReset();
  // The exit hook runs after FEnde: it tells which of the pages are still held.
  static const auto report = [] {
    std::string s;
    for (Longint p = 0; p < 2; ++p) s += FreeExtMem(PHandleArr[size_t(p)]) == 0xA2 ? "released " : "held ";
    std::fputs((s + "\n").c_str(), stderr);
  };
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        SetExitHook(report);
        for (Longint page = 0; page < 3; ++page) StorePunktPage(page);
      },
      testing::ExitedWithCode(1), "^Allocate PRec all extended memory is allocated\nEnde\nreleased released \n$");
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        SetExitHook(report);
        StorePunktPage(0);
        FreeFrames();   // the move from a missing frame fails after the allocation
        StorePunktPage(1);
      },
      testing::ExitedWithCode(1), "^Move XMS PRec invalid source offset\nEnde\nreleased released \n$");
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        DPageAnz = 0;
        StoreDEckPage(0);
        StoreDEckPage(1);
        SetExitHook([] { std::fputs(FreeExtMem(DHandleArr[0]) == 0xA2 ? "released\n" : "held\n", stderr); });
        StoreDEckPage(2);
      },
      testing::ExitedWithCode(1), "^Allocate PRec all extended memory is allocated\nEnde\nreleased\n$");
}

TEST_F(Store, FailedMovesAreFatalWithTheirTexts) {
  PPageAnz = 1;
  StorePunktPage(0);
  DPageAnz = 1;
  StoreDEckPage(0);
  ASSERT_EQ(FreeExtMem(PHandleArr[0]), 0);
  ASSERT_EQ(FreeExtMem(DHandleArr[0]), 0);
  PPageAnz = 0;
  DPageAnz = 0;
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        PunktRec p{};
        GetPunktOffsetBig(5, p);
      },
      testing::ExitedWithCode(1), "^Move Real BIG PRecinvalid source handle\nEnde\n$");
  EXPECT_EXIT(
      {
        ConsoleToStderr();
        LoadDEckPage(0, "Move Real DRec");
      },
      testing::ExitedWithCode(1), "^Move Real DRecinvalid source handle\nEnde\n$");
}
