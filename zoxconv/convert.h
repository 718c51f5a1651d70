// Converting one input of zoxconv: read it with ReadObject (model/mesh.h), write it in the chosen
// format. Runs in a worker process: it uses the page store and the readers' program-wide state.
#pragma once
#include <string>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"
#include "export/formats.h"

enum class JobStatus { Converted, Failed, Skipped };

struct JobResult {
  JobStatus status = JobStatus::Failed;
  std::string message;   // one line, without the program's name: "PATH:LINE: fault", or empty
};

// The exporters' options of a run: --up or the format's own up axis, welding, PLY colours.
ExportOptions ExportOptionsOf(const Options& opt);
// Prepares the process for conversions (working frames, directory table, defaults). Once per worker.
void StartConverting();
// Converts job into opt.format (sheet excepted: one picture of all jobs, zoxconv/pictures).
JobResult ConvertJob(const Job& job, const Options& opt);
