// Memory hints through madvise: transparent huge pages for large blocks filled once. File images
// through mmap, with a SIGBUS handler that puts a page of zeros where a cut-short file has none.
#include "platform/memory.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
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

void ReleasePages(void* p, size_t n) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

namespace {

struct Image {
  std::atomic<uintptr_t> from{0}, to{0};   // [from, to), 0 0 when free
};
constexpr int MaxImages = 8;
Image Images[MaxImages];
struct sigaction Before;   // what SIGBUS did before the first image
std::atomic<bool> Guarded{false};

void OnBus(int sig, siginfo_t* info, void* context) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Image& im : Images)
    if (at >= im.from.load() && at < im.to.load()) {
      const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
      void* base = reinterpret_cast<void*>(at & ~(page - 1));
      // The load that faulted runs again and finds zeros.
      if (mmap(base, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) return;
    }
  // Not a cut-short image: SIGBUS as it was before.
  if (Before.sa_flags & SA_SIGINFO) {
    if (Before.sa_sigaction) return Before.sa_sigaction(sig, info, context);
  } else if (Before.sa_handler != SIG_DFL && Before.sa_handler != SIG_IGN) {
    return Before.sa_handler(sig);
  }
  signal(SIGBUS, SIG_DFL);   // the fault comes again on return and ends the program
}

}  // namespace

const uint8_t* MapFileImage(int fd, size_t size) {
  if (size == 0) return nullptr;
  void* m = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) return nullptr;
  const uintptr_t from = reinterpret_cast<uintptr_t>(m);
  for (Image& im : Images) {
    // Claimed by its start, open to the handler once its end is set.
    uintptr_t none = 0;
    if (!im.from.compare_exchange_strong(none, from)) continue;
    im.to.store(from + size);
    if (!Guarded.exchange(true)) {
      struct sigaction sa {};
      sa.sa_sigaction = OnBus;
      sa.sa_flags = SA_SIGINFO | SA_NODEFER;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGBUS, &sa, &Before);
    }
    return static_cast<const uint8_t*>(m);
  }
  // No slot free: the caller reads the file as it reads a small one.
  munmap(m, size);
  return nullptr;
}

void UnmapFileImage(const uint8_t* image, size_t size) {
  if (!image) return;
  const uintptr_t from = reinterpret_cast<uintptr_t>(image);
  for (Image& im : Images)
    if (im.from.load() == from) {
      im.to.store(0);
      im.from.store(0);
      break;
    }
  munmap(const_cast<uint8_t*>(image), size);
}
