// zoxconv's png and sheet: the options made a picture style, the pictures drawn by the pictures
// module straight into zoxconv's safe write (zoxconv/write), so that a failure or a signal
// leaves no temporary file and no half picture.
#include "zoxconv/pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "zoxconv/json.h"
#include "zoxconv/sheetcells.h"
#include "zoxconv/write.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "pictures/picture.h"
#include "pictures/sheet.h"
#include "platform/process.h"

namespace {

// libpng's own bound on a side (png_set_user_limits' default); the format itself allows 2^31 - 1.
constexpr long kPngSideMax = 1000000;

// Why a sheet of this size cannot be made, or "": a side beyond what PNG writers and readers take,
// or a band of cells (the memory the sheet is drawn in) larger than the machine's memory.
std::string SheetTooLarge(const SheetSize& s, int cell) {
  const std::string dims = std::to_string(s.width) + " x " + std::to_string(s.height) + " pixels";
  if (s.width > kPngSideMax || s.height > kPngSideMax)
    return "a sheet of " + dims + " is larger than PNG pictures can be (at most " + std::to_string(kPngSideMax) +
           " pixels a side); use fewer --columns, a smaller -s or fewer inputs";
  const double band = double(s.width) * double(cell);
  const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
  if (memory > 0 && band > memory)
    return "a sheet of " + dims + " needs " + std::to_string(long(band / (1 << 20))) +
           " MB for a row of cells, more than this machine has; use fewer --columns or a smaller -s";
  return "";
}

// The core's fatal path ends the run while a cell is drawn (FatalEnde closes graphics first,
// while its extended-memory error stands), in this process or in a worker. Out of memory is then
// said in this program's words, with the input whose cell was being drawn, and the core's German
// ones go nowhere.
const std::vector<std::string>* gSheetInputs = nullptr;
size_t gSheetCell = 0;
const std::string* gSheetFile = nullptr;

void TellSheetOutOfMemory(size_t cell) {
  std::fflush(stdout);
  const int none = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (none >= 0) dup2(none, 1);
  std::fprintf(stderr, "zoxconv: %s: out of memory\nzoxconv: %s: not written\n", (*gSheetInputs)[cell].c_str(),
               gSheetFile->c_str());
}

void SheetEndsFatally() {
  if (XmsErr != 0xA0 || !gSheetInputs || gSheetCell >= gSheetInputs->size()) return;
  TellSheetOutOfMemory(gSheetCell);
}

// A worker's cell ended the drawing: the end it would have been here.
void SheetCellEndsFatally(size_t cell, int, bool outOfMemory) {
  if (outOfMemory) TellSheetOutOfMemory(cell);
}

PictureStyle StyleOf(const Options& opt) {
  PictureStyle s;
  s.size = opt.size;
  // The command line has checked the word.
  ParsePictureView(opt.view, s.view);
  s.colour = opt.colour;
  s.invert = opt.invert;
  return s;
}

}  // namespace

bool PictureJob(const Job& job, const Options& opt, std::string& message) {
  std::string err;
  auto fail = [&](const std::string& where) {
    message = where + ": " + err;
    return false;
  };
  TargetSeen seen;
  const WriteOutcome may = CheckTarget(job.output, opt.force, err, &seen);
  if (IsTheInput(job.input, job.output, seen)) {
    err = "is the input itself; not replaced";
    return fail(job.output);
  }
  if (may != WriteOutcome::Written) return fail(job.output);
  DirRec row;
  Longint line = 0;
  if (!LoadPictureObjekt(job.input, job.typ, false, row, err, line, opt.size))
    return fail(line > 0 ? job.input + ":" + std::to_string(line) : job.input);
  // No picture of a file without triangles: a thumbnailer then fails and the icon stays.
  if (row.DEckAnz == 0) {
    FreeHandle();
    err = "no triangles";
    return fail(job.input);
  }
  const WriteOutcome w = WriteOutput(job.output, opt.force,
                                     [&](DosTextFile& out, std::string& why) {
                                       if (WritePicture(out, StyleOf(opt))) return true;
                                       why = "cannot be written";
                                       return false;
                                     },
                                     err, seen);
  FreeHandle();
  return w == WriteOutcome::Written || fail(job.output);
}

int RunSheet(const Options& opt, const PlanResult& plan, const std::string& sheetFile) {
  int failed = int(plan.errors.size()), converted = 0;
  auto summary = [&] {
    if (opt.json) JsonSummary(converted, failed, 0);
    else if (opt.verbosity != Verbosity::Quiet)
      std::fprintf(stderr, "zoxconv: %d converted, %d failed, 0 skipped\n", converted, failed);
    return failed > 0 ? 1 : 0;
  };
  if (plan.jobs.empty()) return summary();
  std::vector<std::string> inputs;
  for (const Job& j : plan.jobs) inputs.push_back(j.input);
  // Found before anything is drawn: a sheet that could never be written, or replace an input.
  auto refuse = [&](const std::string& why) {
    std::fprintf(stderr, "zoxconv: %s: %s\n", sheetFile.c_str(), why.c_str());
    failed += int(plan.jobs.size());
    return summary();
  };
  for (const std::string& in : inputs)
    if (SameFile(in, sheetFile)) return refuse("is the input " + in + " itself; not replaced");
  const std::string tooLarge = SheetTooLarge(SheetSizeFor(inputs.size(), opt.columns, opt.size), opt.size);
  if (!tooLarge.empty()) return refuse(tooLarge);
  gSheetInputs = &inputs;
  gSheetFile = &sheetFile;
  gSheetCell = 0;
  SetCloseGraphHook(SheetEndsFatally);
  auto told = [&](size_t i, bool ok, const std::string& why, long line) {
    gSheetCell = i + 1;
    ZoxCheckSignal();   // between two cells the run can end in order
    if (opt.json) {
      ok ? ++converted : ++failed;
      const std::string where = line > 0 ? inputs[i] + ":" + std::to_string(line) : inputs[i];
      Job cell = plan.jobs[i];
      cell.output = sheetFile;
      JsonResult(cell, ok ? "converted" : "failed", ok ? std::string() : where + ": " + why);
      return;
    }
    if (ok) {
      ++converted;
      if (opt.verbosity == Verbosity::Verbose)
        std::fprintf(stderr, "zoxconv: %s -> %s\n", inputs[i].c_str(), sheetFile.c_str());
    } else {
      ++failed;
      const std::string where = line > 0 ? inputs[i] + ":" + std::to_string(line) : inputs[i];
      std::fprintf(stderr, "zoxconv: %s: %s\n", where.c_str(), why.c_str());
    }
  };
  std::string err;
  // The cells are drawn by -j workers (by default one a core), or here with -j 1.
  const int jobs = opt.jobs > 0 ? opt.jobs : int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  WriteOutcome w;
  try {
    w = WriteOutput(sheetFile, opt.force,
                    [&](DosTextFile& out, std::string& why) {
                      const PictureStyle style = StyleOf(opt);
                      SheetWorkers workers(inputs, style, opt.columns, jobs, SheetCellEndsFatally);
                      if (workers.Count() == 0) return WriteSheet(inputs, out, style, opt.columns, told, why);
                      return WriteSheet(inputs, out, style, opt.columns, told, why,
                                        [&](size_t i, SheetCellResult& r) { return workers.Cell(i, r); });
                    },
                    err);
  } catch (const std::bad_alloc&) {
    FreeHandle();
    w = WriteOutcome::Failed;
    err = "out of memory";
  }
  if (w != WriteOutcome::Written) {
    if (opt.json) JsonError(sheetFile + ": " + err);
    else std::fprintf(stderr, "zoxconv: %s: %s\n", sheetFile.c_str(), err.c_str());
    // Every input fails with the sheet: those drawn went nowhere, the others were never drawn.
    failed = int(plan.errors.size() + plan.jobs.size());
    converted = 0;
  }
  return summary();
}
