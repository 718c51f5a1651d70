// zoxconv's plan of a run: the input files an argument list names (files, directories, DOS
// patterns) and the output each one writes, no two alike. Plain values; leans on platform/dosfiles.
#pragma once
#include <string>
#include <vector>

#include "state/types.h"
#include "zoxconv/options.h"

struct Job {
  std::string input;    // the path as the user would write it
  OTyp typ = Alle;      // OBT or RAW
  std::string output;   // the output file; for obj the .mtl goes beside it with the same stem
};

// A problem of the arguments themselves (no file to convert behind them): one line each.
struct PlanResult {
  std::vector<Job> jobs;
  std::vector<std::string> errors;   // "PATH: what is wrong", one per faulty argument
};

// The files of every input in the order given, a directory's or pattern's in byte order of their
// names (-r: also below), each file once. Outputs are named by the clash rule (see the README).
// outputDir: where outputs go ("" beside their inputs); outputFile: the one output's name, or "".
PlanResult PlanRun(const Options& opt, const std::string& outputDir, const std::string& outputFile);

bool IsDirectory(const std::string& path);
