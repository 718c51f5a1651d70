// Contact sheets: every input file as a cell of one picture, laid out in a grid, each cell the
// object's picture with its name and counts as the browser's list shows them, or a cell that
// says the file is faulty. Written band by band (one row of cells at a time), so a sheet of
// hundreds of objects never holds more than one band. Leans on pictures/picture.h.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "pictures/picture.h"

struct DosTextFile;

struct SheetSize {
  int columns = 0, rows = 0;   // cells across and down
  int width = 0, height = 0;   // pixels
};
// The grid for count inputs: min(count, columns) cells across, as many rows as needed, each cell
// cell x cell pixels. columns at least 1.
SheetSize SheetSizeFor(size_t count, int columns, int cell);

// The text size of a cell's name and count lines: the browser's size 4 in a cell of 213 pixels
// (its cells at 640 x 480), other cells in proportion, at least 1.
int SheetTextSize(int cell);

// Told once per input, in order, after its cell is drawn: ok false for a faulty one, with the
// fault in English and its 1-based line (0: none).
using SheetReport = std::function<void(size_t index, bool ok, const std::string& fault, long line)>;

// What the drawing of one cell found: ok false for a faulty input, with the fault in English and
// its 1-based line (0: none).
struct SheetCellResult {
  bool ok = false;
  std::string fault;
  long line = 0;
};

// Draws the cells of a sheet one after the other into a cell-sized screen borrowed while it
// lives. Each cell is drawn from its input alone: the cells that came before change nothing in
// it, so that cells drawn apart (in other processes, in any order) make the same sheet.
class SheetCellDrawer {
 public:
  explicit SheetCellDrawer(const PictureStyle& style);
  // The cell of input, read as the browser's list reads it (quiet reading): style.size squared
  // pixels, row by row, valid until the next Draw. Ends the program as the viewer's reading
  // does when extended memory runs out; throws std::bad_alloc when the memory does.
  const uint8_t* Draw(const std::string& input, SheetCellResult& result);

 private:
  PictureStyle style_;
  ScreenBorrow borrow_;
};

// Where WriteSheet gets its cells, asked for in the inputs' order, each once: cell i's pixels (as
// SheetCellDrawer::Draw gives them), valid until the next call, with its result. nullptr, with
// result.fault set, when the cell cannot be had: the sheet then fails with that fault.
using SheetCells = std::function<const uint8_t*(size_t index, SheetCellResult& result)>;

// Writes the sheet of inputs (in their order, row by row) to out as a palette PNG; style.size is
// one cell, style.view the view of every picture. Each input is read as the browser's list reads
// it (quiet reading). False, with fault set, when out cannot be written (a faulty input is no
// failure of the sheet: report tells of it). inputs must not be empty. The PNG's bytes are those
// of one stream, whoever draws the cells.
bool WriteSheet(const std::vector<std::string>& inputs, const std::string& out, const PictureStyle& style,
                int columns, const SheetReport& report, std::string& fault);
// The same into out, opened for writing by the caller, who commits it when this returns true.
// cells: where the cells come from; empty: a SheetCellDrawer in this process.
bool WriteSheet(const std::vector<std::string>& inputs, DosTextFile& out, const PictureStyle& style,
                int columns, const SheetReport& report, std::string& fault, const SheetCells& cells = {});
