// zoxconv, the batch converter: reads the command line, plans the inputs and outputs, makes the
// output directory, runs the conversions (one input in this process, more in worker processes)
// and ends with the summary and the exit code (0 all converted, 1 something failed, 2 a usage
// error).
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "zoxconv/info.h"
#include "zoxconv/json.h"
#include "zoxconv/inputs.h"
#include "zoxconv/options.h"
#include "zoxconv/pictures.h"
#include "zoxconv/plan.h"
#include "zoxconv/run.h"
#include "zoxconv/write.h"
#include "platform/dosfiles.h"
#include "platform/process.h"
#include "platform/paths.h"

namespace {

// mkdir -p: every missing directory of path. False with err naming the one that failed.
bool MakeDirs(const std::string& path, std::string& err) {
  if (IsDirectory(path)) return true;   // the usual case: one look instead of one a component
  std::string sofar;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    sofar = path.substr(0, next);
    pos = next + 1;
    if (sofar.empty() || IsDirectory(sofar)) continue;
    if (mkdir(sofar.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectory(sofar))) {
      err = sofar + ": " + (errno == EEXIST ? std::string("is not a directory") : DosErrorText(errno));
      return false;
    }
  }
  return true;
}

// One input file, however often it is named: then -o may name its output file. Inputs from
// firstListed on came from a list: names, no patterns.
bool OneFile(const std::vector<std::string>& inputs, size_t firstListed) {
  std::string first;
  for (size_t k = 0; k < inputs.size(); ++k) {
    const std::string& in = inputs[k];
    if ((k < firstListed && in.find_first_of("*?") != std::string::npos) || IsDirectory(in)) return false;
    if (inputs.size() == 1) return true;   // no other name to compare with
    char* real = realpath(in.c_str(), nullptr);
    const std::string key = real ? real : in;
    std::free(real);
    if (first.empty()) first = key;
    else if (key != first) return false;
  }
  return !first.empty();
}

int Usage(const std::string& msg) {
  std::fprintf(stderr, "zoxconv: %s\nTry 'zoxconv --help' for more information.\n", msg.c_str());
  return 2;
}

}  // namespace

static int Run(int argc, char** argv);

int main(int argc, char** argv) {
  // The workers catch their own; this is the parent's planning and waiting, and the sheet.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("zoxconv: out of memory\n", stderr);
    return 1;
  }
}

static int Run(int argc, char** argv) {
  // A conversion grows its arrays by doubling: keep freed memory in the heap for the next
  // growth instead of giving it back and faulting fresh pages in again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  // The read-ahead threads take their few large blocks from the one heap too: a heap of a thread's
  // own keeps what it freed (about 1.5 MB a thread) past the read, beside the exporters' memory.
  mallopt(M_ARENA_MAX, 1);
  DosReasonsGerman = false;   // zoxconv speaks English
  Options opt;
  std::string error;
  if (!ParseCommandLine(argc, argv, opt, error)) return Usage(error);
  if (opt.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::puts("zoxconv (ZOX) 2.1");
    return 0;
  }
  opt.firstListed = opt.inputs.size();
  if (!ReadInputList(opt, error)) {
    std::fprintf(stderr, "zoxconv: cannot read the list of inputs %s\n", error.c_str());
    return 2;
  }
  // An empty list is a run of nothing, as find | xargs -r makes it.
  if (opt.inputs.empty() && opt.filesFrom.empty()) return Usage("no input given");
  const bool toStdout = opt.output == "-" && !opt.info;   // --info converts nothing
  if (toStdout) {
    if (opt.inputs.size() > 1) return Usage("-o - takes a single input");
    if (!OneFileFormat(opt.format)) return Usage(std::string("-o -: format ") + FormatName(opt.format) + " is not one file");
    // The workers put their standard output onto standard error: the converted file gets a copy.
    const int out = fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (out < 0) {
      std::fprintf(stderr, "zoxconv: standard output: %s\n", DosErrorText(errno).c_str());
      return 1;
    }
    SetStandardOutput(out);
  }
  // An output older than its input is replaced, as make and cp -u replace it.
  if (opt.update) opt.force = true;
  // SIGINT, SIGTERM, SIGHUP and the like end the run in order with 128 + the signal: the workers
  // get it passed on, and no temporary file stays behind.
  ZoxInstallSignals();

  // -o: a directory, or with one input naming a file the output file itself.
  std::string outputDir, outputFile;
  const bool oneFile = OneFile(opt.inputs, opt.firstListed);
  if (opt.format == Format::Sheet) {
    // The -o file; an existing directory or a path ending in "/" gets sheet.png inside it.
    outputFile = opt.output.empty() ? "sheet.png" : opt.output;
    if (outputFile.back() == '/' || IsDirectory(outputFile))
      outputFile += (outputFile.back() == '/' ? "" : "/") + std::string("sheet.png");
  } else if (toStdout) {
    outputFile = "-";
  } else if (!opt.output.empty()) {
    Format byExt;
    const bool named = opt.output.back() != '/' && !IsDirectory(opt.output) && FormatByExtension(opt.output, byExt);
    if (oneFile && named) {
      outputFile = opt.output;
      if (!opt.formatGiven) opt.format = byExt;
    } else {
      outputDir = opt.output;
      struct stat st {};
      if (stat(outputDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
        return Usage("-o " + outputDir + ": is a device or pipe, not a directory; outputs go into files only "
                     "(-o names their directory, or with one input the output file by a format's extension; "
                     "-o - is standard output)");
    }
  }

  // Never freed: the process ends with the run, and giving a large plan's every name back one by one
  // is a good part of the end's serial time. Held here, so that it stays reachable to a leak check.
  static PlanResult* held = nullptr;
  held = new PlanResult(PlanRun(opt, outputDir, outputFile));
  PlanResult& plan = *held;
  KeepShard(opt, plan.jobs);
  if (toStdout && plan.jobs.size() + plan.errors.size() > 1) return Usage("-o - takes a single input");
  if (opt.info) return RunInfo(opt, plan);
  for (const std::string& e : plan.errors) {
    if (opt.json) JsonError(e);
    else std::fprintf(stderr, "zoxconv: %s\n", e.c_str());
  }

  if (!plan.jobs.empty()) {
    std::string where = outputDir;
    if (!outputFile.empty()) {
      where = PathDir(outputFile);
      if (!where.empty()) where.pop_back();   // its last '/
    }
    if (!where.empty() && !toStdout && !MakeDirs(where, error)) {
      std::fprintf(stderr, "zoxconv: cannot make the output directory %s\n", error.c_str());
      return 1;
    }
  }
  if (opt.format == Format::Sheet) return RunSheet(opt, plan, outputFile);

  return RunJobs(plan.jobs, int(plan.errors.size()), opt);
}
