// Running zoxconv's jobs: one input in this process, more in worker processes (the readers use
// program-wide state, so parallel conversions are separate processes), reporting each input in
// order, progress and the summary.
#pragma once
#include <vector>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"

struct RunCounts {
  int converted = 0, failed = 0, skipped = 0;
};

// Converts every job (one alone in this process, more with up to opt.jobs worker processes at
// once, by default one a core); writes each input's line (errors always, the others with -v) on standard error in the
// order of the jobs, a progress line while workers run when standard error is a terminal, and
// the summary, in which planFailed inputs that failed before any conversion count too. Returns
// the run's exit code; a closed standard output (-o -) ends the run as SIGPIPE does.
int RunJobs(const std::vector<Job>& jobs, int planFailed, const Options& opt);
