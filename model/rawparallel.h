// Plain RAW data lines converted ahead by threads for the RAW reader, over the whole file mapped
// into memory: the reader goes on reading in file order and takes a line from here when one lies
// where it stands, so that every rule with an order (name lines, texture names, faults, counts,
// quads) stays the reader's own. Only the wide-register line path reads lines this way.
// Leans on the shared scanner, its wide line path (model/widelines.h) and the page store's file f.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "state/types.h"

// When the reader reads ahead in threads; tests set it to compare both ways on small files.
struct ParallelRawSettings {
  bool on = true;
  // Smaller files are read without threads: their start would cost more than they save, and the
  // image mapped and the lines kept ahead would double the memory of a read into the store.
  int64_t minSize = int64_t(8) << 20;
  // The same for a read that fills no store (a file made as it is read): about even at 2 MB, a
  // third saved at 7 MB, by fewer threads, whose window costs less memory.
  int64_t minSizeStoreless = int64_t(2) << 20;
  size_t chunk = 0;   // bytes a chunk; 0: from the file's size
  int threads = 0;    // 0: from the processor's cores
};
extern ParallelRawSettings ParallelRaw;
// How many lines the last read with threads took from them (for tests: that the threads read).
extern size_t ParallelRawTaken;

// One line read ahead: where its first character and the next line start lie, and what follows its
// ninth number (offsets into the image). Its numbers lie apart (Fixed, Reals).
struct PlainRawLine {
  size_t key, next, rest;
  uint32_t restLen;
};

// The fixed point of a line: false when a coordinate does not fit (such a line is not read ahead).
using PlainRawConvert = bool (*)(const double* r, const void* context, Longint* p);

class ParallelRawLines {
 public:
  // Maps the file f has open, when it is large and has been filled once (f.pos its offset), and
  // points f at the image, cut at a Ctrl-Z, so that the reader reads on from there without
  // refills; starts the threads. Active() tells whether it did.
  // keepReals: each line's nine numbers are kept as read too (Reals), for a mesh or a sink;
  // storeless: the reader fills no store (ParallelRawSettings::minSizeStoreless), and the lines
  // keep no fixed point (Fixed), whose fit is checked all the same.
  ParallelRawLines(PlainRawConvert convert, const void* context, bool keepReals = false, bool storeless = false);
  // Stops the threads, gives f back its buffer (empty, at its end) and unmaps the file.
  ~ParallelRawLines();
  ParallelRawLines(const ParallelRawLines&) = delete;
  ParallelRawLines& operator=(const ParallelRawLines&) = delete;

  bool Active() const { return image_ != nullptr; }
  // The line read ahead whose first character lies at offset pos of the image, or null (then the
  // reader reads it itself). pos only grows from call to call.
  const PlainRawLine* At(size_t pos);
  // The line read ahead right after l (which At or this gave) when it starts where l ends: no
  // blanks or empty lines between, and in the same chunk; else null.
  const PlainRawLine* After(const PlainRawLine* l) {
    const auto& lines = chunk_[current_].lines;
    if (++index_ >= lines.size() || lines[index_].key != l->next) {
      --index_;
      return nullptr;
    }
    ++taken_;
    return &lines[index_];
  }
  // The nine numbers of a line At or After gave last, as read (with keepReals).
  const double* Reals(const PlainRawLine* l) const {
    const Chunk& c = chunk_[current_];
    return c.reals.data() + 9 * size_t(l - c.lines.data());
  }
  // Its nine coordinates in the store's fixed point (not storeless; else null).
  const Longint* Fixed(const PlainRawLine* l) const {
    const Chunk& c = chunk_[current_];
    return storeless_ ? nullptr : c.fixed.data() + 9 * size_t(l - c.lines.data());
  }
  // The image's text from offset off.
  const char* Text(size_t off) const { return reinterpret_cast<const char*>(image_ + off); }
  // Stops the threads at once (the destructor's first step).
  void Stop();

 private:
  struct Chunk {
    std::vector<PlainRawLine> lines;
    std::vector<Longint> fixed;  // 9 a line, unless storeless
    std::vector<double> reals;   // 9 a line, with keepReals
    std::atomic<bool> ready{false};
  };
  size_t Boundary(size_t j) const;
  void Work();
  void Read(size_t j);
  void Release(size_t j);

  PlainRawConvert convert_;
  const void* context_;
  bool keepReals_, storeless_;
  const uint8_t* image_ = nullptr;
  size_t mapped_ = 0, len_ = 0, from_ = 0, chunkSize_ = 0, chunks_ = 0;
  uint8_t* buf_ = nullptr;   // f's own buffer, given back at the end
  std::unique_ptr<Chunk[]> chunk_;
  std::atomic<size_t> next_{0}, released_{0};
  std::atomic<bool> stop_{false};
  size_t current_ = 0, index_ = 0, window_ = 0, nextStart_ = 0, taken_ = 0;
  // The page store's fresh regions, brought in by two threads ahead of the reader, who would
  // otherwise wait for the system to clear each page it first writes.
  static void NewRegion(void* at, size_t bytes);
  void Populate();
  std::mutex regionsLock_;
  std::condition_variable regionsSignal_;
  std::vector<std::pair<uint8_t*, size_t>> regions_;
  std::vector<std::thread> populate_;
  std::atomic<size_t> populated_{0};   // bytes brought in or being brought in
  std::atomic<size_t> storeUsed_{0};   // bytes of pages the reader has stored, as of its last chunk
  std::unique_ptr<std::latch> found_, go_;   // the Ctrl-Z sought; the chunks cut
  std::vector<size_t> cut_;
  std::vector<std::thread> threads_;
};
