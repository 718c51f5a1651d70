// Test support: watching a run from outside, for tests that catch it in the middle: a name
// appearing in a directory, a process stopped, the children of a process.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Waits for a name starting with prefix to be made or moved into the directory inotifyFd watches
// (IN_CREATE | IN_MOVED_TO); false after boundSeconds.
bool WaitForName(int inotifyFd, const std::string& prefix, int boundSeconds);
// Waits until pid is stopped (or a zombie): a signal sent before that may still be taken first.
// False when it is gone or after boundSeconds.
bool WaitStopped(pid_t pid, int boundSeconds);
// The children of pid, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid);
