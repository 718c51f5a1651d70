// Reads a test's child processes from /proc.
#include "tests/support/procs.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// Reads the list of the main thread, whose thread id equals pid; a process already gone gives an
// empty list.
std::vector<pid_t> Children(pid_t pid) {
  std::vector<pid_t> kids;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t k; f >> k;) kids.push_back(k);
  return kids;
}

bool Stopped(pid_t pid, int boundSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  for (;;) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(f, all);
    // The command name in parentheses may itself hold blanks or ')', so the state letter is sought
    // behind the last ')': in "12 (a) b) T 1" it stands two characters further on.
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size()) return false;   // gone
    if (all[close + 2] == 'T' || all[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
