// zoxconv's plan of a run: the input files an argument list names (files, directories, DOS
// patterns) and the output each one writes, no two alike. Plain values; leans on platform/dosfiles.
#pragma once
#include <string>
#include <vector>

#include "app/types.h"
#include "app/zoxconv_options.h"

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

// The type a file is read as: by its extension .OBT / .RAW (any case), else OBT when its first
// line is the OBT identification, else RAW.
OTyp TypeOfFile(const std::string& path);
