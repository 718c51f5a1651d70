// A zlib stream of runs: the deflate compression the pictures' PNG data needs, and no more. Each
// byte that repeats the one before becomes part of a run (a match at distance 1), any other byte
// a literal, every block with Huffman codes made for what it holds. Pictures are lines on a plain
// ground, so this is all zlib's run strategy finds in them, without its window, hash tables and
// per-byte search: a 256 x 256 thumbnail's data in about a quarter of its time. The data is
// looked at 64 bytes at a time, the bytes between long stretches taken as literals without a
// test each, and the check value summed eight bytes at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class RunDeflate {
 public:
  // raw: deflate data alone, without the zlib header and check value: a piece of a stream that
  // others compress beside it.
  explicit RunDeflate(bool raw = false);
  ~RunDeflate();
  RunDeflate(const RunDeflate&) = delete;
  RunDeflate& operator=(const RunDeflate&) = delete;

  // The next n bytes of the data (a PNG's rows: each its filter byte, then its pixels).
  void Add(const uint8_t* p, size_t n);
  // The data ends: the last block, the end of the stream and its check value. A raw piece that
  // is not the last ends on a byte boundary instead (an empty stored block), so that the next
  // piece can follow it.
  void Finish(bool last = true);
  // The Adler-32 of the data so far.
  uint32_t Adler() const;
  // The compressed bytes so far (from the zlib header on); Clear lets them go once written.
  const uint8_t* Data() const { return out_.get(); }
  size_t Size() const { return size_; }
  void Clear() { size_ = 0; }

 private:
  // What the gathering keeps from one piece of data to the next; held in locals while it runs.
  struct State {
    size_t count = 0;        // tokens of the block being gathered
    int prev = -1;           // the byte before, -1 at the start
    unsigned run = 0;        // bytes equal to prev not yet in a token
    uint64_t a = 1, b = 0;   // the Adler-32 sums, reduced at least every kAdlerDefer bytes
    size_t sinceReduce = 0;
  };
  struct Gather;
  void Block(size_t count);
  void Room(size_t bytes);

  // Not a vector: its growth would zero what the blocks then overwrite.
  std::unique_ptr<uint8_t[]> out_;
  size_t size_ = 0, capacity_ = 0;
  std::unique_ptr<uint16_t[]> tokens_;   // 0..255 a literal, 256 + n a run of n bytes
  State state_;
  uint64_t bits_ = 0;                    // bits not yet in out_, the first lowest
  int nbits_ = 0;
  size_t written_ = 0;                   // bytes the blocks have put out, Clear or not
  bool raw_ = false;
  bool finished_ = false;
};
