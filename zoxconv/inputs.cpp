// Input lists, shards and up-to-date outputs for zoxconv. A shard is chosen by a hash of the
// input's path as given, so that machines which see the same list agree without talking.
#include "zoxconv/inputs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/dosfiles.h"
#include "platform/paths.h"

bool ReadInputList(Options& opt, std::string& err) {
  if (opt.filesFrom.empty()) return true;
  const bool fromStdin = opt.filesFrom == "-";
  FILE* f = fromStdin ? stdin : std::fopen(opt.filesFrom.c_str(), "rb");
  if (!f) {
    err = opt.filesFrom + ": " + DosErrorText(errno);
    return false;
  }
  const int end = opt.nulSeparated ? '\0' : '\n';
  std::string name;
  int c;
  while ((c = std::getc(f)) != EOF) {
    if (c != end) {
      name += char(c);
      continue;
    }
    if (!name.empty()) opt.inputs.push_back(name);
    name.clear();
  }
  const bool failed = std::ferror(f) != 0;
  const int why = errno;
  if (!fromStdin) std::fclose(f);
  if (failed) {
    err = opt.filesFrom + ": " + DosErrorText(why);
    return false;
  }
  if (!name.empty()) opt.inputs.push_back(name);   // a last name without its line end
  return true;
}

int ShardOf(const std::string& path, int parts) {
  // FNV-1a, 64 bits: fixed by its definition, so every build and machine gives the same part.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : path) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return int(h % uint64_t(parts));
}

void KeepShard(const Options& opt, std::vector<Job>& jobs) {
  if (opt.shards <= 1) return;
  std::vector<Job> kept;
  for (Job& j : jobs)
    if (ShardOf(j.input, opt.shards) == opt.shard - 1) kept.push_back(std::move(j));
  jobs = std::move(kept);
}

namespace {

bool NotOlder(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

}  // namespace

Freshness JobFreshness(const Job& job, const Options& opt, std::string& err, std::string& where) {
  struct stat in {};
  if (stat(job.input.c_str(), &in) != 0) return Freshness::Stale;   // the conversion says why
  std::vector<std::string> outputs{job.output};
  if (opt.format == Format::Obj) outputs.push_back(PathDir(job.output) + PathStem(job.output) + ".mtl");
  Freshness result = Freshness::UpToDate;
  for (const std::string& out : outputs) {
    struct stat st {};
    if (lstat(out.c_str(), &st) != 0) {
      result = Freshness::Stale;
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      err = S_ISDIR(st.st_mode) ? "is a directory; not replaced" : "is not a regular file; not replaced";
      where = out;
      return Freshness::Refused;
    }
    if (!NotOlder(st.st_mtim, in.st_mtim)) result = Freshness::Stale;
  }
  return result;
}
