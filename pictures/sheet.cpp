// Contact sheets: cells drawn one at a time into a cell-sized screen (so each cell clips its own
// texts), copied into a band of one row of cells, and each band appended to the PNG. Owns no
// program-wide state; leans on pictures/picture.h, the list's cell texts and the snapshot writer.
#include "pictures/sheet.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "state/settings.h"
#include "render/vgainit.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "model/objekt.h"
#include "platform/dosfiles.h"
#include "platform/framebuffer.h"
#include "platform/snapshot.h"
#include "render/graph.h"
#include "render/zoom.h"

SheetSize SheetSizeFor(size_t count, int columns, int cell) {
  SheetSize s;
  columns = std::max(columns, 1);
  s.columns = int(std::min<size_t>(count, size_t(columns)));
  s.rows = int((count + size_t(columns) - 1) / size_t(columns));
  s.width = s.columns * cell;
  s.height = s.rows * cell;
  return s;
}

int SheetTextSize(int cell) { return std::clamp(cell * 4 / 213, 1, 10); }

namespace {

// The list's pictures are fitted to the whole screen and shrunk by 3.6 into cells of a third of
// it: fitted to the cell, that is 3 / 3.6 of the fit.
constexpr double kCellScale = 3.0 / 3.6;

// One cell into the (cell-sized) screen: the name and count lines as the list writes them for
// its top-left cell, then the picture or "* Fehler *", then the cell's frame.
void DrawCell(const DirRec& row, bool loaded, const PictureStyle& style) {
  PictureScreen(style.size, style.size, style.colour, style.invert);
  SetTextStyle(SmallFont, HorizDir, Word(SheetTextSize(style.size)));
  // The list places cell 6 (the top-left one) at the left edge with its name line at y 3 and its
  // count line above a third of DirYMaxB: a list three cells high puts it in this cell.
  DirYMaxB = Integer(3 * style.size);
  DirYMaxB2 = Integer(DirYMaxB / 2);
  SetColor(ColorMap[ColorMode][9]);
  DirInfoZelle(6, row);
  if (loaded) DrawPicture(style.view, kCellScale);
  else PrintFehler();
  SetColor(7);
  Rectangle(0, 0, XMaxB, YMaxB);
}

}  // namespace

SheetCellDrawer::SheetCellDrawer(const PictureStyle& style) : style_(style) {}

const uint8_t* SheetCellDrawer::Draw(const std::string& input, SheetCellResult& result) {
  DirRec row;
  Longint line = 0;
  bool loaded = LoadPictureObjekt(input, Alle, true, row, result.fault, line);
  // No triangles is a fault in a sheet as in every other output: the cell says so.
  if (loaded && row.DEckAnz == 0) {
    FreeHandle();
    loaded = false;
    row.OBTTyp = Fehler;
    result.fault = "no triangles";
  }
  DrawCell(row, loaded, style_);
  if (loaded) FreeHandle();
  result.ok = loaded;
  result.line = line;
  return gScreen.pix.data();
}

bool WriteSheet(const std::vector<std::string>& inputs, const std::string& out, const PictureStyle& style,
                int columns, const SheetReport& report, std::string& fault) {
  if (inputs.empty()) {
    fault = "no input for the sheet";
    return false;
  }
  std::vector<uint8_t> buffer(1 << 16);
  DosTextFile file;
  std::string err;
  if (!file.OpenWrite(out, buffer.data(), buffer.size(), err)) {
    fault = "cannot write " + out + ": " + err;
    return false;
  }
  if (!WriteSheet(inputs, file, style, columns, report, fault)) return false;
  if (!file.Commit(err)) {
    fault = "cannot write " + out + ": " + err;
    return false;
  }
  return true;
}

bool WriteSheet(const std::vector<std::string>& inputs, DosTextFile& out, const PictureStyle& style,
                int columns, const SheetReport& report, std::string& fault, const SheetCells& cells) {
  const SheetSize size = SheetSizeFor(inputs.size(), columns, style.size);
  if (inputs.empty()) {
    fault = "no input for the sheet";
    return false;
  }
  const int cell = style.size;
  ScreenBorrow borrow;
  PictureScreen(cell, cell, style.colour, style.invert);
  PngRows png;
  if (!png.Open(out, size.width, size.height, gScreen.pal, PictureZlibLevel)) {
    fault = "cannot write the sheet";
    return false;
  }
  std::unique_ptr<SheetCellDrawer> here;
  if (!cells) here = std::make_unique<SheetCellDrawer>(style);
  std::vector<uint8_t> band(size_t(size.width) * size_t(cell));
  for (int r = 0; r < size.rows; ++r) {
    std::fill(band.begin(), band.end(), uint8_t(0));
    for (int c = 0; c < size.columns; ++c) {
      const size_t i = size_t(r) * size_t(size.columns) + size_t(c);
      if (i >= inputs.size()) break;
      SheetCellResult got;
      const uint8_t* pix = here ? here->Draw(inputs[i], got) : cells(i, got);
      if (!pix) {
        fault = got.fault;
        return false;
      }
      for (int y = 0; y < cell; ++y)
        std::memcpy(&band[size_t(y) * size.width + size_t(c) * cell], pix + size_t(y) * cell, size_t(cell));
      if (report) report(i, got.ok, got.fault, got.line);
    }
    if (!png.Rows(band.data(), cell)) break;
  }
  if (!png.Close()) {
    fault = "cannot write the sheet";
    return false;
  }
  return true;
}
