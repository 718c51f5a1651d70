// Memory hints through madvise: transparent huge pages for large blocks filled once.
#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>

void PreferLargePages(void* p, size_t n) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;   // the large page of x86-64 and arm64 (4 KB base)
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLarge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}
