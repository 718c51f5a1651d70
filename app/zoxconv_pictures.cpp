// zoxconv's png and sheet: the options made a picture style, the pictures drawn by the pictures
// module into a temporary file beside the target (known to the ends of the run, so that a
// signal leaves none), and moved onto it when complete.
#include "app/zoxconv_pictures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/zoxconv_write.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "pictures/picture.h"
#include "pictures/sheet.h"
#include "platform/process.h"

namespace {

PictureStyle StyleOf(const Options& opt) {
  PictureStyle s;
  s.size = opt.size;
  // The command line has checked the word.
  ParsePictureView(opt.view, s.view);
  s.colour = opt.colour;
  s.invert = opt.invert;
  return s;
}

// A new empty file beside path, named so that no run's other file can have its name, and
// removed on every end of the run until slot is forgotten. Signals wait while it is made, so
// that no end finds it made and not yet known.
bool TempBeside(const std::string& path, std::string& temp, int& slot, std::string& err) {
  const size_t slash = path.find_last_of('/');
  std::string name = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ".zoxconv-XXXXXX.png";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  const int fd = mkstemps(buf.data(), 4);
  slot = fd < 0 ? -1 : ZoxTempFileAdd(buf.data());
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    err = "cannot make a temporary file beside it";
    return false;
  }
  // mkstemps makes the file for its owner alone; the output gets what any new file gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  temp = buf.data();
  return true;
}

}  // namespace

bool PictureJob(const Job& job, const Options& opt, std::string& message) {
  std::string err, temp;
  int slot = -1;
  auto fail = [&](const std::string& where) {
    message = where + ": " + err;
    return false;
  };
  if (CheckTarget(job.output, opt.force, err) != WriteOutcome::Written) return fail(job.output);
  DirRec row;
  Longint line = 0;
  if (!LoadPictureObjekt(job.input, job.typ, false, row, err, line))
    return fail(line > 0 ? job.input + ":" + std::to_string(line) : job.input);
  bool ok = TempBeside(job.output, temp, slot, err);
  if (ok && !WritePicture(temp, StyleOf(opt))) {
    ok = false;
    err = "cannot be written";
    unlink(temp.c_str());
  }
  FreeHandle();
  if (ok) ZoxCheckSignal();   // a run ended now leaves no picture
  if (ok) ok = PlaceOutput(temp, job.output, opt.force, err) == WriteOutcome::Written;
  ZoxTempFileForget(slot);
  return ok || fail(job.output);
}

int RunSheet(const Options& opt, const PlanResult& plan, const std::string& sheetFile) {
  int failed = int(plan.errors.size()), converted = 0;
  auto summary = [&] {
    if (opt.verbosity != Verbosity::Quiet)
      std::fprintf(stderr, "zoxconv: %d converted, %d failed, 0 skipped\n", converted, failed);
    return failed > 0 ? 1 : 0;
  };
  if (plan.jobs.empty()) return summary();
  std::string err, temp;
  int slot = -1;
  if (CheckTarget(sheetFile, opt.force, err) != WriteOutcome::Written || !TempBeside(sheetFile, temp, slot, err)) {
    std::fprintf(stderr, "zoxconv: %s: %s\n", sheetFile.c_str(), err.c_str());
    failed += int(plan.jobs.size());
    return summary();
  }
  std::vector<std::string> inputs;
  for (const Job& j : plan.jobs) inputs.push_back(j.input);
  const bool written = WriteSheet(inputs, temp, StyleOf(opt), opt.columns,
                                  [&](size_t i, bool ok, const std::string& why, long line) {
                                    ZoxCheckSignal();   // between two cells the run can end in order
                                    if (ok) {
                                      ++converted;
                                      if (opt.verbosity == Verbosity::Verbose)
                                        std::fprintf(stderr, "zoxconv: %s -> %s\n", inputs[i].c_str(), sheetFile.c_str());
                                    } else {
                                      ++failed;
                                      const std::string where = line > 0 ? inputs[i] + ":" + std::to_string(line) : inputs[i];
                                      std::fprintf(stderr, "zoxconv: %s: %s\n", where.c_str(), why.c_str());
                                    }
                                  },
                                  err);
  if (written) ZoxCheckSignal();
  const bool placed = written && PlaceOutput(temp, sheetFile, opt.force, err) == WriteOutcome::Written;
  if (!written) unlink(temp.c_str());
  ZoxTempFileForget(slot);
  if (!placed) {
    std::fprintf(stderr, "zoxconv: %s: %s\n", sheetFile.c_str(), err.c_str());
    failed += converted;
    converted = 0;
  }
  return summary();
}
