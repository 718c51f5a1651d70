// zoxconv's picture formats: -f png (one picture per input, run in the worker processes like
// every other format) and -f sheet (one picture of all inputs, its cells drawn by the -j workers).
#pragma once
#include <string>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"

// png: the picture of job.input written safely to job.output. False with message ("PATH:LINE:
// fault", "PATH: exists; not replaced (use --force)") when it is not written.
bool PictureJob(const Job& job, const Options& opt, std::string& message);
// sheet: every job's input as a cell of one picture, written safely to sheetFile. Reports each
// faulty input and the summary; returns the exit code of the run.
int RunSheet(const Options& opt, const PlanResult& plan, const std::string& sheetFile);
