// zoxconv --info: what each input holds (type, objects, counts, bounds, colours or materials,
// faults), nothing converted; with --json one JSON object a line (app/zoxconv_json).
#pragma once

#include "app/zoxconv_options.h"
#include "app/zoxconv_plan.h"

// --info over the plan's inputs, one after the other; returns the exit code (1 when one was faulty).
int RunInfo(const Options& opt, const PlanResult& plan);
