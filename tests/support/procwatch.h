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
// True when pid holds a file without a name made in dir (O_TMPFILE not linked yet, "DIR/#INODE (deleted)" in
// /proc): a whole-file write in the middle. dir as an absolute path without a '/' at its end.
bool HoldsUnnamedFileIn(pid_t pid, const std::string& dir);
// How many such files pid holds.
int UnnamedFilesIn(pid_t pid, const std::string& dir);
// Waits until pid or one of its children holds such a file, or a name starting with prefix is in
// dir (the named temporary file of a file system without unnamed files); that process, or 0 after
// boundSeconds or when pid is gone.
pid_t WaitForWriteIn(pid_t pid, const std::string& dir, const std::string& prefix, int boundSeconds);
