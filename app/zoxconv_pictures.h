// The dispatch point of zoxconv's picture formats (png, sheet): everything they need arrives here.
#pragma once
#include <string>

#include "app/zoxconv_options.h"
#include "app/zoxconv_plan.h"

// Draws the pictures of plan's jobs (png: one per job, to job.output; sheet: one picture of all
// jobs to sheetFile). Returns the exit code of the run.
int RunPictures(const Options& opt, const PlanResult& plan, const std::string& sheetFile);
