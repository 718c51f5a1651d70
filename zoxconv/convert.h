// Converting one input of zoxconv: read it with ReadObject (model/mesh.h), write it in the chosen
// format. Runs in a worker process: it uses the page store and the readers' program-wide state.
#pragma once
#include <string>
#include <vector>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"
#include "export/formats.h"

enum class JobStatus { Converted, Failed, Skipped };

struct JobResult {
  JobStatus status = JobStatus::Failed;
  std::string message;   // one line, without the program's name: "PATH:LINE: fault", or empty
  bool held = false;     // its outputs wait to land with others': the result comes from LandHeldJobs
};

// The exporters' options of a run: --up or the format's own up axis, welding, PLY colours.
ExportOptions ExportOptionsOf(const Options& opt);
// Prepares the process for conversions (working frames, directory table, defaults). Once per worker.
void StartConverting();
// Converts job into opt.format (sheet excepted: one picture of all jobs, zoxconv/pictures).
JobResult ConvertJob(const Job& job, const Options& opt);
// With outputs held (HoldOutputs, zoxconv/write.h) ConvertJob may return held. This lands every
// held output and gives the held jobs' results in the order they were held.
std::vector<JobResult> LandHeldJobs();
