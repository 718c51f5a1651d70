// Runs a program with fork and execvp, its output collected through two pipes at once.
#include "tests/support/runprog.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {
std::string Drain(int fd) {
  std::string s;
  char b[65536];
  ssize_t n;
  while ((n = read(fd, b, sizeof b)) > 0) s.append(b, size_t(n));
  return s;
}
}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
  int pout[2], perr[2];
  if (pipe(pout) || pipe(perr)) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(pout[1], 1);
    dup2(perr[1], 2);
    close(pout[0]);
    close(perr[0]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    _exit(127);
  }
  close(pout[1]);
  close(perr[1]);
  RunResult r;
  std::thread errReader([&] { r.err = Drain(perr[0]); });
  r.out = Drain(pout[0]);
  errReader.join();
  close(pout[0]);
  close(perr[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

std::string ZoxconvBinary() {
  const char* bin = std::getenv("ZOXCONV_BIN");
  return bin ? bin : ZOXCONV_TEST_BIN;
}

RunResult RunZoxconv(const std::vector<std::string>& args, const std::string& dir) {
  return RunProgram(ZoxconvBinary(), args, dir);
}

bool HaveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    const std::string dir = p.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
