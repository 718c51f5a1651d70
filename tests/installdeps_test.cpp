// The install script, run against stand-ins for id, dpkg-query, sudo and apt-get in a temporary
// directory: what apt-get is asked for and whether it sees DEBIAN_FRONTEND, for root and through
// a sudo that drops the caller's environment as the real one does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/support/zoxrun.h"

namespace {

// Writes an executable stand-in.
void Tool(const TempDir& d, const std::string& name, const std::string& body) {
  std::string p = d.Write("bin/" + name, "#!/bin/bash\n" + body + "\n");
  chmod(p.c_str(), 0755);
}

// Runs the script as the user id uid with every package missing; returns apt-get's log, one line
// per call: its DEBIAN_FRONTEND, then its arguments.
std::string AptCalls(const TempDir& d, const std::string& uid, const std::string& arg) {
  const std::string log = d.path + "/apt.log";
  Tool(d, "id", "echo " + uid);
  Tool(d, "dpkg-query", "exit 1");
  Tool(d, "sudo", "exec env -i PATH=\"$PATH\" \"$@\"");   // sudo's env_reset
  Tool(d, "apt-get", "echo \"[${DEBIAN_FRONTEND:-}] $*\" >> " + log);
  std::string cmd = "PATH=" + d.path + "/bin:/usr/bin:/bin bash " + SourceDir() + "/scripts/install-deps.sh " +
                    arg + " > /dev/null";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return d.Read("apt.log");
}

TEST(InstallDeps, AptSeesTheFrontendAsRootAndThroughSudo) {
  for (const char* uid : {"0", "1000"}) {
    TempDir d;
    std::string calls = AptCalls(d, uid, "");
    EXPECT_EQ(calls.find("[noninteractive] update -qq\n"), 0u) << uid << "\n" << calls;
    EXPECT_NE(calls.find("[noninteractive] install -y -qq cmake g++ make"), std::string::npos) << uid << "\n" << calls;
    EXPECT_EQ(calls.find("clang"), std::string::npos) << uid;
  }
}

TEST(InstallDeps, TheFuzzTargetsGetClangAndLibFuzzer) {
  TempDir d;
  std::string calls = AptCalls(d, "1000", "fuzz");
  EXPECT_NE(calls.find(" clang libclang-rt-dev\n"), std::string::npos) << calls;
}

}  // namespace
