// A contact sheet's cells drawn by -j worker processes: the drawing leans on the readers', the
// page store's and the drawers' program-wide state, so each worker is a process with its own.
// Cells come back in shared memory, their results down a pipe per worker; the sheet takes them in
// the inputs' order, and its bytes are those of cells drawn one after the other.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/sheet.h"

// The program's end when a cell's drawing ended it in its worker: cell is the input's index, code
// the exit code the drawing ended with, outOfMemory true when extended memory ran out.
using SheetFatalEnd = void (*)(size_t cell, int code, bool outOfMemory);

class SheetWorkers {
 public:
  // Workers for the cells of inputs, at most workers of them, fewer for few or large cells.
  // Count() 0: none could be started, or one would do no better than this process.
  SheetWorkers(const std::vector<std::string>& inputs, const PictureStyle& style, int columns, int workers,
               SheetFatalEnd fatal);
  ~SheetWorkers();   // every worker ended and waited for
  SheetWorkers(const SheetWorkers&) = delete;
  SheetWorkers& operator=(const SheetWorkers&) = delete;

  int Count() const { return int(running_.size()); }
  // SheetCells: cell i, asked for in order. While it waits, a terminating signal ends the run in
  // order (the workers with it); a cell whose drawing ended the program there ends it here (fatal);
  // a cell whose worker ran out of memory throws std::bad_alloc. A cell whose worker ended
  // otherwise cannot be had. When no worker is left the cells are drawn here.
  const uint8_t* Cell(size_t i, SheetCellResult& result);

 private:
  struct Worker {
    pid_t pid;
    int fd;                    // the read end of the pipe its results come down
    int tickets;               // this end of the socket its cells' numbers go down
    int index;                 // its place in the shared table of cells being drawn
    std::string inbox;         // what came and is not yet a whole record
    std::vector<size_t> held;  // the cells it was given and has not told of, oldest first
  };
  struct Got;
  bool Start(int index);
  void Feed(size_t limit);
  void Wait(bool block);
  void Take(Worker& w);
  void Ended(size_t k);
  void EndAll(int sig = 0);
  uint8_t* CellAt(size_t i) const;   // cell i's place in the ring

  const std::vector<std::string>& inputs_;
  PictureStyle style_;
  SheetFatalEnd fatal_;
  size_t cellBytes_ = 0, ring_ = 0;
  size_t next_ = 0, limit_ = 0;   // the next cell to hand out in order; the ring's reach
  std::vector<size_t> again_;     // cells to hand out again, in order
  bool blocked_ = false;          // the ending signals are held back
  void* shared_ = nullptr;      // the cells being drawn by each worker, then ring_ cells of pixels
  size_t sharedBytes_ = 0;
  std::vector<Worker> running_;
  std::vector<Got> got_;        // by cell % ring_
  sigset_t before_{};           // the signal mask before the workers started
};
