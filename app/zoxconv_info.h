// What zoxconv says for scripts: --info (what each input holds, nothing converted) and --json
// (every line one JSON object: info, each input's result, the summary). Writes to standard output,
// or to standard error while standard output carries a converted file (-o -).
#pragma once
#include <string>

#include "app/zoxconv_convert.h"
#include "app/zoxconv_options.h"
#include "app/zoxconv_plan.h"

// text as a JSON string with its quotes; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);
// --info over the plan's inputs, one after the other; returns the exit code (1 when one was faulty).
int RunInfo(const Options& opt, const PlanResult& plan);
// --json lines of a conversion run.
void JsonResult(const Job& job, JobStatus status, const std::string& message);
void JsonError(const std::string& message);   // a fault of an argument, not of one input
void JsonSummary(int converted, int failed, int skipped);
