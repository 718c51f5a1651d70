// Threads that convert the plain lines of a large RAW file ahead of the reader, chunk by chunk:
// chunks start at line starts, a thread takes the next chunk while it is at most a window ahead
// of the one the reader is in, and the reader frees each chunk's lines (and its pages of the
// image) once it has passed it. A thread reads only its chunk's lines and the bytes after them
// that the line path looks at, the reader only forwards.
#include "model/rawparallel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/objekt.h"
#include "model/textscan.h"
#include "model/widelines.h"
#include "model/xms.h"
#include "platform/memory.h"

namespace {
constexpr int MaxThreads = 8;
constexpr int Batch = 64;
constexpr size_t NoChunk = size_t(-1) / 2;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
ParallelRawLines* Filling = nullptr;   // the one whose thread brings the page store's regions in
}  // namespace

ParallelRawSettings ParallelRaw;
size_t ParallelRawTaken = 0;

ParallelRawLines::ParallelRawLines(PlainRawConvert convert, const void* context, bool keepReals, bool storeless)
    : convert_(convert), context_(context), keepReals_(keepReals), storeless_(storeless) {
  const int64_t least = std::max<int64_t>(storeless ? ParallelRaw.minSizeStoreless : ParallelRaw.minSize, 1);
  // Only once filled and not at its end, f.pos is an offset into the file.
  if (!ParallelRaw.on || !WideLinesOn || f.size < least || ScanRefills != 1 || f.atEnd || !f.IsOpen()) return;
  // A small file's few chunks are read as fast by fewer threads, which cost less to start, to
  // wait for and to keep lines for: two, and one more for every 4 MB.
  const int forSize = int(std::min<int64_t>(f.size >> 22, MaxThreads)) + 2;
  const int threads = ParallelRaw.threads > 0
                          ? ParallelRaw.threads
                          : std::min({MaxThreads, forSize, int(std::thread::hardware_concurrency()) - 1});
  if (threads < 1) return;
  struct stat st {};
  if (fstat(f.Handle(), &st) != 0 || st.st_size < least) return;
  const uint8_t* m = MapFileImage(f.Handle(), size_t(st.st_size));
  if (!m) return;
  mapped_ = size_t(st.st_size);
  image_ = m;
  madvise(const_cast<uint8_t*>(m), mapped_, MADV_WILLNEED);
  from_ = f.pos;

  // Where a Ctrl-Z ends the file, sought by the threads in slices of the file at once, before the
  // chunks are cut.
  cut_.assign(size_t(threads), mapped_);
  found_ = std::make_unique<std::latch>(threads + 1);
  go_ = std::make_unique<std::latch>(1);
  int made = 0;
  try {
    for (; made < threads; ++made) threads_.emplace_back([this, t = made, threads] {
      const size_t a = mapped_ / size_t(threads) * size_t(t);
      const size_t b = t + 1 == threads ? mapped_ : mapped_ / size_t(threads) * size_t(t + 1);
      // Copied a block at a time from the page cache rather than looked at in the image: its
      // pages would have to be mapped in, then out again (so that no more of the image is in
      // memory than the window of chunks), and mapped in once more by the chunks.
      constexpr size_t Block = size_t(1) << 16;
      std::unique_ptr<uint8_t[]> copy(new uint8_t[Block]);
      const int fd = f.Handle();
      for (size_t q = a; q < b; q += Block) {
        const size_t n = std::min(Block, b - q);
        // Where the copy fails (a file cut short meanwhile), the image is looked at as the reader
        // will see it.
        const uint8_t* at = pread(fd, copy.get(), n, off_t(q)) == ssize_t(n) ? copy.get() : image_ + q;
        if (const void* z = std::memchr(at, 0x1A, n)) {
          cut_[size_t(t)] = q + size_t(static_cast<const uint8_t*>(z) - at);
          break;
        }
      }
      found_->count_down();
      go_->wait();
      Work();
    });
  } catch (const std::system_error&) {
    // No room for another thread (a limit on memory or threads): the reader reads alone. The
    // threads made find no chunks and end.
    found_->count_down(threads - made);
    found_->arrive_and_wait();
    go_->count_down();
    for (auto& t : threads_) t.join();
    threads_.clear();
    UnmapFileImage(m, mapped_);
    image_ = nullptr;
    mapped_ = 0;
    return;
  }
  found_->arrive_and_wait();
  len_ = std::max(from_, *std::min_element(cut_.begin(), cut_.end()));
  // Kept numbers take twice the room of the text: smaller chunks hold the window's memory down,
  // the more so where the window is most of what the read holds (a smaller file made as it is
  // read). A chunk costs a drop of its pages on every processor the threads run on.
  const bool small = storeless_ && len_ < (size_t(32) << 20);
  const size_t largest = keepReals_ ? (small ? size_t(1) << 17 : size_t(1) << 18) : size_t(1) << 20;
  chunkSize_ = ParallelRaw.chunk ? ParallelRaw.chunk : std::clamp(len_ / size_t(4 * threads), size_t(1) << 17, largest);
  chunks_ = (len_ + chunkSize_ - 1) / chunkSize_;
  chunk_ = std::make_unique<Chunk[]>(chunks_);
  window_ = size_t(threads + 2);
  go_->count_down();

  buf_ = f.buf;
  f.buf = const_cast<uint8_t*>(image_);
  f.len = len_;
  f.atEnd = true;
  ++f.fills;
  nextStart_ = Boundary(1);
  // A read that fills no store has no regions to bring in.
  if (!XmsNewRegion && !storeless) {
    Filling = this;
    XmsNewRegion = NewRegion;
    try {
      for (int k = 0; k < 2; ++k) populate_.emplace_back([this] { Populate(); });
    } catch (const std::system_error&) {
      // Without them the reader waits for the system to clear its pages, as it would alone.
    }
  }
}

void ParallelRawLines::NewRegion(void* at, size_t bytes) {
  std::lock_guard<std::mutex> hold(Filling->regionsLock_);
  Filling->regions_.emplace_back(static_cast<uint8_t*>(at), bytes);
  Filling->regionsSignal_.notify_all();
}

// Writing nothing: pages the reader has written meanwhile stay as they are. A step at a time,
// by two threads, as the system clears pages more slowly than the reader fills them.
void ParallelRawLines::Populate() {
  constexpr size_t Step = size_t(2) << 20;
  for (;;) {
    uint8_t* at;
    size_t n;
    {
      std::unique_lock<std::mutex> hold(regionsLock_);
      regionsSignal_.wait(hold, [this] { return stop_ || !regions_.empty(); });
      if (stop_) return;
      auto& r = regions_.front();
      at = r.first;
      n = std::min(Step, r.second);
      r.first += n;
      r.second -= n;
      if (r.second == 0) regions_.erase(regions_.begin());
    }
    // No further ahead of the reader than a few steps: the last region is mostly larger than
    // what is left to store.
    const size_t ahead = populated_.fetch_add(n);
    for (size_t k = released_.load(); !stop_ && ahead > storeUsed_.load() + 4 * Step; k = released_.load())
      released_.wait(k);
    if (stop_) return;
    if (madvise(at, n, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) return;
  }
}

ParallelRawLines::~ParallelRawLines() {
  if (!image_) return;
  Stop();
  ParallelRawTaken = taken_;
  f.buf = buf_;
  f.pos = f.len = 0;
  f.atEnd = true;
  ++f.fills;
  UnmapFileImage(image_, mapped_);
}

void ParallelRawLines::Stop() {
  {
    std::lock_guard<std::mutex> hold(regionsLock_);
    stop_ = true;
    if (Filling == this) {
      XmsNewRegion = nullptr;
      Filling = nullptr;
    }
  }
  regionsSignal_.notify_all();
  released_.store(NoChunk);
  released_.notify_all();
  for (auto& t : populate_) t.join();
  populate_.clear();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

// Chunk j starts after the first line end at or after j chunk sizes (CR LF as one).
size_t ParallelRawLines::Boundary(size_t j) const {
  if (j == 0) return from_;
  const size_t q = std::max(from_, j * chunkSize_);
  if (q >= len_) return len_;
  const size_t e = size_t(FindLineEnd(image_ + q, image_ + len_) - image_);
  if (e >= len_) return len_;
  return e + 1 + size_t(image_[e] == 13 && e + 1 < len_ && image_[e + 1] == 10);
}

void ParallelRawLines::Work() {
  for (;;) {
    const size_t j = next_.fetch_add(1);
    if (j >= chunks_) return;
    for (size_t r = released_.load(); j >= r + window_ && r != NoChunk; r = released_.load()) released_.wait(r);
    if (stop_) return;
    try {
      Read(j);
    } catch (const std::bad_alloc&) {
      // No memory for the chunk's lines: the reader reads them itself.
      chunk_[j].lines.clear();
      chunk_[j].fixed.clear();
      chunk_[j].reals.clear();
    }
    chunk_[j].ready.store(true, std::memory_order_release);
    chunk_[j].ready.notify_all();
  }
}

// Every plain line of chunk j whose coordinates fit, in order. A line of another kind is passed
// over whole: the reader, which knows what it is part of, reads it.
void ParallelRawLines::Read(size_t j) {
  const size_t a = Boundary(j), b = Boundary(j + 1);
  const uint8_t* img = image_;
  auto& out = chunk_[j].lines;
  auto& fixed = chunk_[j].fixed;
  auto& reals = chunk_[j].reals;
  out.reserve((b - a) / 48 + 16);
  if (!storeless_) fixed.reserve(out.capacity() * 9);
  if (keepReals_) reals.reserve(out.capacity() * 9);
  double r[9 * Batch];
  const char* rest[Batch];
  size_t restLen[Batch];
  size_t pos = a;
  while (pos < b) {
    while (pos < b && img[pos] <= 32) ++pos;   // blanks and empty lines, as the reader skips them
    if (pos >= b) break;
    size_t at = pos;
    const int n = WidePlainReals(img, len_, at, nullptr, r, 9, Batch, rest, restLen);
    if (n == 0) {
      pos = size_t(FindLineEnd(img + pos, img + len_) - img);
      if (pos < len_) pos += 1 + size_t(img[pos] == 13 && pos + 1 < len_ && img[pos + 1] == 10);
      continue;
    }
    for (int k = 0; k < n && pos < b; ++k) {
      PlainRawLine l;
      l.rest = size_t(reinterpret_cast<const uint8_t*>(rest[k]) - img);
      l.restLen = uint32_t(restLen[k]);
      const size_t z = l.rest + restLen[k];
      // The line path has read the byte after the line end: it lies in the image.
      l.next = z + 1 + size_t(img[z] == 13 && img[z + 1] == 10);
      // Within a run no line is empty: its first character lies before its end.
      l.key = pos;
      while (img[l.key] <= 32) ++l.key;
      Longint p[9];
      if (convert_(r + 9 * k, context_, p)) {
        out.push_back(l);
        if (!storeless_) fixed.insert(fixed.end(), p, p + 9);
        if (keepReals_) reals.insert(reals.end(), r + 9 * k, r + 9 * k + 9);
      }
      pos = l.next;
    }
  }
}

void ParallelRawLines::Release(size_t j) {
  // A chunk the reader has passed over may still be being read.
  Chunk& c = chunk_[j];
  while (!c.ready.load(std::memory_order_acquire)) c.ready.wait(false);
  std::vector<PlainRawLine>().swap(c.lines);
  std::vector<Longint>().swap(c.fixed);
  std::vector<double>().swap(c.reals);
  storeUsed_.store(size_t(PPageCount) * size_t(PageSize));
  // Its pages of the image are read no more: they leave this process (not the page cache).
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t a = (Boundary(j) + page - 1) / page * page, b = Boundary(j + 1) / page * page;
  if (b > a) madvise(const_cast<uint8_t*>(image_) + a, b - a, MADV_DONTNEED);
  released_.store(j + 1);
  released_.notify_all();
}

const PlainRawLine* ParallelRawLines::At(size_t pos) {
  while (current_ < chunks_ && pos >= nextStart_) {
    Release(current_);
    ++current_;
    index_ = 0;
    nextStart_ = Boundary(current_ + 1);
  }
  if (current_ >= chunks_) return nullptr;
  Chunk& c = chunk_[current_];
  while (!c.ready.load(std::memory_order_acquire)) c.ready.wait(false);
  const auto& lines = c.lines;
  while (index_ < lines.size() && lines[index_].key < pos) ++index_;
  if (index_ >= lines.size() || lines[index_].key != pos) return nullptr;
  ++taken_;
  return &lines[index_];
}
