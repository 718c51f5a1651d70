// Test support: runs any program (zoxconv of this build, or a reader from the system such as
// assimp, povray, python3) in a directory and captures its output and exit code.
#pragma once
#include <string>
#include <vector>

#include "tests/support/zoxrun.h"

// Runs program (a path, or a name looked up in PATH) with args in dir; standard input is empty.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
// $ZOXCONV_BIN, else the zoxconv of this build.
std::string ZoxconvBinary();
// Runs ZoxconvBinary().
RunResult RunZoxconv(const std::vector<std::string>& args, const std::string& dir);
// True when program is found in PATH (or is an executable path).
bool HaveProgram(const std::string& program);
