// The extended-memory service: an XMS driver emulated in the program's own memory. Owns the pool
// (its size from ZOX_XMS_KB), the handle table and the blocks; every move is checked the way a
// driver checks it and answered with the driver's error codes. Leans on platform/env and, for a
// pool size it cannot take, on the program's end.
#include "model/xms.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/env.h"
#include "platform/memory.h"
#include "platform/process.h"

namespace {

constexpr unsigned long long DefaultPoolKB = 1048576;
constexpr size_t MaxHandles = 65535;   // handles are Words and 0 is never one

}  // namespace
void (*XmsNewRegion)(void* at, size_t bytes) = nullptr;
namespace {

// A block's system pages that a move may have written, one bit each, for blocks of up to 64
// pages: the others are zero, so that a move of a page of the store that its object fills only in
// part writes only what it fills, and a move out of it reads none of the rest. A larger block
// counts as written everywhere.
constexpr size_t kSysPage = 4096;
constexpr uint64_t kAllWritten = ~uint64_t(0);

struct Block {
  uint8_t* data = nullptr;
  size_t bytes = 0;
  bool used = false;
  bool carved = false;   // from a region (below), else from the heap
  uint64_t written = kAllWritten;

  size_t FirstPage() const { return reinterpret_cast<uintptr_t>(data) / kSysPage; }
  bool Tracked() const {
    return bytes > 0 && (reinterpret_cast<uintptr_t>(data) + bytes - 1) / kSysPage - FirstPage() < 64;
  }
};

// Blocks of one size are carved from regions taken from the system, growing from 1 MB to 64 MB,
// in large pages where the system gives them: fresh memory is zero without being written, and a
// large object's thousands of blocks cost a few page faults instead of one per 4 KB. A block
// given back waits in its size's list and is zeroed when it is given out again. A region the
// system refuses (a low memory limit) leaves the blocks to the heap.
struct Carver {
  size_t bytes = 0;
  uint8_t* next = nullptr;
  size_t left = 0;          // blocks still to carve from the current region
  size_t regionBytes = 0;   // of the next region
  std::vector<uint8_t*> freed;
};
struct Region {
  void* at;
  size_t bytes;
};
std::vector<Carver> gCarvers;
std::vector<Region> gRegions;
constexpr size_t kFirstRegion = size_t(1) << 20, kLargestRegion = size_t(64) << 20;
constexpr size_t kLargePage = size_t(2) << 20;

// A fresh region of about n bytes, aligned to the large page when it is that large.
uint8_t* NewRegion(size_t& n) {
  const size_t align = n >= 2 * kLargePage ? kLargePage : 0;
  void* p = mmap(nullptr, n + align, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  uint8_t* at = static_cast<uint8_t*>(p);
  if (align) {
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(at) + align - 1) & ~(align - 1));
    if (aligned > at) munmap(at, size_t(aligned - at));
    const size_t tail = size_t(at + n + align - (aligned + n));
    if (tail) munmap(aligned + n, tail);
    at = aligned;
    PreferLargePages(at, n);
  }
  gRegions.push_back({at, n});
  if (XmsNewRegion) XmsNewRegion(at, n);
  return at;
}

// A zeroed block of bytes, or nullptr when the system has no region for it.
uint8_t* Carve(size_t bytes) {
  Carver* c = nullptr;
  for (Carver& k : gCarvers)
    if (k.bytes == bytes) c = &k;
  if (!c) {
    gCarvers.push_back(Carver{bytes, nullptr, 0, kFirstRegion, {}});
    c = &gCarvers.back();
  }
  if (!c->freed.empty()) {
    uint8_t* b = c->freed.back();
    c->freed.pop_back();
    std::memset(b, 0, bytes);
    return b;
  }
  if (c->left == 0) {
    size_t n = std::max(c->regionBytes, bytes);
    uint8_t* r = NewRegion(n);
    if (!r) return nullptr;
    c->next = r;
    c->left = n / bytes;
    c->regionBytes = std::min(c->regionBytes * 2, kLargestRegion);
  }
  uint8_t* b = c->next;
  c->next += bytes;
  --c->left;
  return b;
}

void GiveBack(const Block& b) {
  if (!b.carved) {
    std::free(b.data);
    return;
  }
  for (Carver& k : gCarvers)
    if (k.bytes == b.bytes) k.freed.push_back(b.data);
}

bool gReady = false;
unsigned long long gPoolKB = 0, gUsedKB = 0;
std::vector<Block> gBlocks;        // index = handle; [0] stands for conventional memory
std::vector<Word> gFreeHandles;    // released handle numbers, given out again first

void Setup() {
  if (gReady) return;
  gReady = true;
  gPoolKB = DefaultPoolKB;
  if (const char* v = EnvValue("ZOX_XMS_KB")) {
    // A size the user set and the program cannot honour must not become another size unseen.
    if (!XmsParsePoolKB(v, gPoolKB)) {
      std::fflush(stdout);
      std::fprintf(stderr, "ZOX_XMS_KB: \"%s\" is not a whole number of KB from 0 to %llu\n", v,
                   XmsMaxPoolKB);
      ZoxExit(2);
    }
  }
  gUsedKB = 0;
  gBlocks.assign(1, Block{});
  gFreeHandles.clear();
}

bool AllZero(const uint8_t* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    any |= w;
  }
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

Block* Find(Word h) {
  if (h == 0 || h >= gBlocks.size() || !gBlocks[h].used) return nullptr;
  return &gBlocks[h];
}

// Resolves one side of a move to a real address; false when its offset and length do not fit.
bool Where(const Block* b, ExtMemPtr p, size_t n, uint8_t*& at) {
  if (!b) {
    at = reinterpret_cast<uint8_t*>(p);
    // A null conventional address would be the interrupt table on DOS; here it would be a crash.
    return p != 0 || n == 0;
  }
  if (p > b->bytes || n > b->bytes - p) return false;
  at = b->data + p;
  return true;
}

}  // namespace

bool XmsParsePoolKB(const char* text, unsigned long long& kb) {
  if (!text || !*text) return false;
  unsigned long long v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + unsigned(*p - '0');
    if (v > XmsMaxPoolKB) return false;
  }
  kb = v;
  return true;
}

bool XmsInstalled() {
  Setup();
  return gPoolKB > 0;
}

Byte AllocateExtMem(Word SizeInK, Word& XmsHandle) {
  if (!XmsInstalled()) return 0x80;
  if (gUsedKB + SizeInK > gPoolKB) return 0xA0;
  Word h;
  if (!gFreeHandles.empty()) {
    h = gFreeHandles.back();
  } else if (gBlocks.size() <= MaxHandles) {
    h = Word(gBlocks.size());
  } else {
    return 0xA1;
  }
  const size_t bytes = size_t(SizeInK) * 1024;
  // Zeroed so that a page read before it was written is the same on every run.
  uint8_t* data = bytes ? Carve(bytes) : nullptr;
  const bool carved = data != nullptr;
  if (bytes && !data) data = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (bytes && !data) return 0xA0;   // the machine itself has run out
  if (h == gBlocks.size()) gBlocks.emplace_back();
  else gFreeHandles.pop_back();
  gBlocks[h] = Block{data, bytes, true, carved};
  if (data && gBlocks[h].Tracked()) gBlocks[h].written = 0;   // zeroed, as above
  gUsedKB += SizeInK;
  XmsHandle = h;
  return 0;
}

Byte FreeExtMem(Word XmsHandle) {
  if (!XmsInstalled()) return 0x80;
  Block* b = Find(XmsHandle);
  if (!b) return 0xA2;
  GiveBack(*b);
  gUsedKB -= b->bytes / 1024;
  *b = Block{};
  gFreeHandles.push_back(XmsHandle);
  return 0;
}

Byte MoveExtMemBlock(Longint BlockLength, Word SourceHandle, ExtMemPtr SourcePtr, Word DestHandle,
                     ExtMemPtr DestPtr) {
  if (!XmsInstalled()) return 0x80;
  if (BlockLength < 0 || (BlockLength & 1)) return 0xA7;
  const size_t n = size_t(BlockLength);
  const Block* src = nullptr;
  if (SourceHandle != 0 && !(src = Find(SourceHandle))) return 0xA3;
  uint8_t* from = nullptr;
  if (!Where(src, SourcePtr, n, from)) return 0xA4;
  const Block* dst = nullptr;
  if (DestHandle != 0 && !(dst = Find(DestHandle))) return 0xA5;
  uint8_t* to = nullptr;
  if (!Where(dst, DestPtr, n, to)) return 0xA6;
  if (n == 0) return 0;
  const bool apart = to + n <= from || from + n <= to;
  Block* into = dst && dst->Tracked() && apart ? &gBlocks[DestHandle] : nullptr;
  const Block* outOf = src && src->Tracked() && apart ? src : nullptr;
  if (!into && !outOf) {
    std::memmove(to, from, n);
    if (dst) gBlocks[DestHandle].written = kAllWritten;
    return 0;
  }
  // Piece by piece along the system pages of the tracked side: a page known to be zero is
  // neither read nor written when the other side's piece is zero too.
  const Block& b = into ? *into : *outOf;
  uint8_t* const side = into ? to : from;
  for (size_t at = 0; at < n;) {
    const size_t page = reinterpret_cast<uintptr_t>(side + at) / kSysPage;
    const size_t len = std::min(n - at, (page + 1) * kSysPage - reinterpret_cast<uintptr_t>(side + at));
    const uint64_t bit = uint64_t(1) << (page - b.FirstPage());
    if (into) {
      if ((into->written & bit) || !AllZero(from + at, len)) {
        std::memcpy(to + at, from + at, len);
        into->written |= bit;
      }
    } else if (outOf->written & bit) {
      std::memcpy(to + at, from + at, len);
    } else if (!AllZero(to + at, len)) {
      std::memset(to + at, 0, len);
    }
    at += len;
  }
  return 0;
}

const uint8_t* ExtMemView(Word XmsHandle, Longint len) {
  if (!XmsInstalled()) return nullptr;
  const Block* b = Find(XmsHandle);
  if (!b || len < 0 || size_t(len) > b->bytes) return nullptr;
  return b->data;
}

std::string XmsErrorString(Byte ErrorCode) {
  switch (ErrorCode) {
    case 0x00: return "no XMS error";
    case 0x80: return "function not implemented";
    case 0x81: return "VDISK compatible device detected";
    case 0x82: return "an A20 error occurred";
    case 0x8E: return "general driver error";
    case 0x8F: return "unrecoverable driver error";
    case 0x90: return "high memory area does not exist";
    case 0x91: return "high memory area already in use";
    case 0x92: return "size requested less than /HMAMIN= parameter";
    case 0x93: return "high memory area not allocated";
    case 0x94: return "A20 line is still enabled";
    case 0xA0: return "all extended memory is allocated";
    case 0xA1: return "extended memory handles exhausted";
    case 0xA2: return "invalid handle";
    case 0xA3: return "invalid source handle";
    case 0xA4: return "invalid source offset";
    case 0xA5: return "invalid destination handle";
    case 0xA6: return "invalid destination offset";
    case 0xA7: return "invalid length";
    case 0xA8: return "overlap in move request";
    case 0xA9: return "parity error detected";
    case 0xAA: return "block is not locked";
    case 0xAB: return "block is locked";
    case 0xAC: return "lock count overflowed";
    case 0xAD: return "lock failed";
    case 0xB0: return "a smaller upper memory block is available";
    case 0xB1: return "no upper memory blocks are available";
    case 0xB2: return "invalid upper memory block segment";
    default: break;
  }
  static const char hex[] = "0123456789ABCDEF";
  return std::string("unknown XMS error = $") + hex[ErrorCode >> 4] + hex[ErrorCode & 15];
}

void XmsReset() {
  for (Block& b : gBlocks)
    if (!b.carved) std::free(b.data);
  for (const Region& r : gRegions) munmap(r.at, r.bytes);
  gRegions.clear();
  gCarvers.clear();
  gBlocks.clear();
  gReady = false;
  Setup();
}
