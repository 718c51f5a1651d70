// Reads inotify events and /proc for tests/support/procwatch.h.
#include "tests/support/procwatch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <thread>

bool WaitForName(int inotifyFd, const std::string& prefix, int boundSeconds) {
  for (;;) {
    pollfd p{inotifyFd, POLLIN, 0};
    if (poll(&p, 1, boundSeconds * 1000) <= 0) return false;
    // Aligned for inotify_event because the events are read in place through a cast pointer.
    alignas(inotify_event) char ev[8192];
    const ssize_t n = read(inotifyFd, ev, sizeof ev);
    for (ssize_t off = 0; off < n;) {
      auto* e = reinterpret_cast<inotify_event*>(ev + off);
      // An event without a name has len 0 and is passed over. rfind from position 0 can match only
      // at the start, which makes it a prefix test.
      if (e->len && std::string(e->name).rfind(prefix, 0) == 0) return true;
      // One read may bring several events of different lengths; each is the fixed header plus len
      // bytes of name, padding included.
      off += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
}

bool WaitStopped(pid_t pid, int boundSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  for (;;) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(f, all);
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 >= all.size()) return false;
    // A zombie counts as stopped because it runs no more code, so a caller need not wait out the
    // bound for it.
    if (all[close + 2] == 'T' || all[close + 2] == 'Z') return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> kids;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  for (pid_t k; f >> k;) kids.push_back(k);
  return kids;
}

int UnnamedFilesIn(pid_t pid, const std::string& dir) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return 0;
  int held = 0;
  const std::string want = dir + "/#";
  while (dirent* e = readdir(d)) {
    char link[PATH_MAX];
    // readlink writes no closing zero, so the length it returns ends the string. Entries that are
    // no links, such as "." and "..", fail here and are skipped, as is a descriptor closed since
    // readdir named it.
    const ssize_t n = readlink((fds + "/" + e->d_name).c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    const std::string to(link, size_t(n));
    if (to.rfind(want, 0) != 0 || to.find(" (deleted)") == std::string::npos) continue;
    // Linked already, the file keeps its descriptor's old path until it is closed: it has a name.
    struct stat st {};
    // stat on the /proc entry reaches the open file itself, whatever its old path says: a link
    // count of 0 means no name yet, 1 that it has been linked.
    held += stat((fds + "/" + e->d_name).c_str(), &st) == 0 && st.st_nlink == 0;
  }
  closedir(d);
  return held;
}

bool HoldsUnnamedFileIn(pid_t pid, const std::string& dir) { return UnnamedFilesIn(pid, dir) > 0; }

pid_t WaitForWriteIn(pid_t pid, const std::string& dir, const std::string& prefix, int boundSeconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(boundSeconds);
  // Signal 0 delivers nothing and only asks whether pid still exists.
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) {
    std::vector<pid_t> all = ChildrenOf(pid);
    // pid goes in last, so that with exactly one child the list is {child, pid} and all[0] below
    // is the child.
    all.push_back(pid);
    for (pid_t p : all)
      if (HoldsUnnamedFileIn(p, dir)) return p;
    if (DIR* d = opendir(dir.c_str())) {
      bool named = false;
      while (dirent* e = readdir(d)) named = named || std::string(e->d_name).rfind(prefix, 0) == 0;
      closedir(d);
      // A name in the directory does not tell who made it: a single child is taken as the writer,
      // and with no child or several the answer is pid.
      if (named) return all.size() == 2 ? all[0] : pid;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return 0;
}
