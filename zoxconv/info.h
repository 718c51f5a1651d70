// zoxconv --info: what each input holds (type, objects, counts, bounds, colours or materials,
// faults), nothing converted; with --json one JSON object a line (zoxconv/json).
#pragma once

#include "zoxconv/options.h"
#include "zoxconv/plan.h"

// --info over the plan's inputs, one after the other; returns the exit code (1 when one was faulty).
int RunInfo(const Options& opt, const PlanResult& plan);
