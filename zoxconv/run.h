// Running zoxconv's jobs in worker processes (the readers use program-wide state, so parallel
// conversions are separate processes), reporting each input in order, progress and the summary.
#pragma once
#include <vector>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"

struct RunCounts {
  int converted = 0, failed = 0, skipped = 0;
};

// Converts every job with up to jobs workers at once; writes each input's line (errors always,
// the others with -v) on standard error in the order of the jobs, a progress line while it runs
// when standard error is a terminal, nothing else.
RunCounts RunJobs(const std::vector<Job>& jobs, const Options& opt, int workers);
