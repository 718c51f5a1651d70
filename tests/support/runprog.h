// Test support: runs any program (zoxconv of this build, or a reader from the system such as
// assimp, povray, python3) in a directory and captures its output and exit code, by the runner
// of tests/support/zoxrun.h.
#pragma once
#include <string>
#include <vector>

#include "tests/support/zoxrun.h"

// Runs program (a path, or a name looked up in PATH) with args in dir; standard input is empty.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
// $ZOXCONV_BIN, else the zoxconv of this build.
std::string ZoxconvBinary();
// Runs ZoxconvBinary() with the environment rules of RunZox (env adds or replaces variables); as,
// when given, is the user it runs as (groups dropped).
RunResult RunZoxconv(const std::vector<std::string>& args, const std::string& dir,
                     const std::map<std::string, std::string>& env = {}, const TestUser* as = nullptr);
// True when program is found in PATH (or is an executable path).
bool HaveProgram(const std::string& program);
// True for a folder on a file system in memory only (tmpfs, ramfs), where zoxconv syncs nothing.
bool InMemoryOnly(const std::string& dir);
