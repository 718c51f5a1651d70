// Which inputs a zoxconv run takes beyond its arguments: lists of names from a file or standard
// input, the share of one machine or job (--shard), and the inputs whose outputs are up to date
// (--update). Plain functions over the options and the plan; lean on the file system only.
#pragma once
#include <string>
#include <vector>

#include "zoxconv/options.h"
#include "zoxconv/plan.h"

// --files-from: appends the list's names to opt.inputs (lines, or NUL-ended names with -0; empty
// ones skipped; every other byte kept). False with err when the list cannot be read.
bool ReadInputList(Options& opt, std::string& err);
// The part (0..parts-1) an input path belongs to: the same for the same bytes on every machine.
int ShardOf(const std::string& path, int parts);
// Keeps the jobs of part opt.shard of opt.shards (all without --shard), in their order.
void KeepShard(const Options& opt, std::vector<Job>& jobs);

enum class Freshness { Stale, UpToDate, Refused };
// --update: UpToDate when every file the job writes exists and is not older than its input (as
// make decides); Refused, with err, when one of them is not a regular file; else Stale.
Freshness JobFreshness(const Job& job, const Options& opt, std::string& err, std::string& where);
