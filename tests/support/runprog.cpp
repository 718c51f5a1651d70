// Runs a program through StartProgram and FinishZox of tests/support/zoxrun.h, its arguments
// given apart from its name; finds zoxconv and programs in PATH.
#include "tests/support/runprog.h"

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {program};
  // The name goes first because the other overload takes args[0] as the program; its defaults give
  // no keys and an empty standard input.
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir);
}

std::string ZoxconvBinary() {
  const char* bin = std::getenv("ZOXCONV_BIN");
  return bin ? bin : ZOXCONV_TEST_BIN;
}

RunResult RunZoxconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env, const TestUser* as) {
  std::vector<std::string> argv = {ZoxconvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Started directly because the RunProgram overloads take no user. The null keys leave ZOX_KEYS
  // unset unless env brings it.
  ZoxChild child = StartProgram(argv, dir, nullptr, env, as);
  return FinishZox(child);
}

bool HaveProgram(const std::string& program) {
  // As with execvp, a name holding a slash is a path and is not looked up in PATH.
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/a:/b" (size 5) the entries end at 2 and 5, and start then becomes 6, which ends the
  // loop. Empty entries are skipped.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string dir = p.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

bool InMemoryOnly(const std::string& dir) {
  struct statfs fs {};
  // A folder that statfs cannot examine counts as not in memory.
  return statfs(dir.c_str(), &fs) == 0 && (fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC);
}
