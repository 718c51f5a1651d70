// Test support: what /proc tells of a process run by a test (its children, whether it has stopped).
#pragma once
#include <sys/types.h>

#include <vector>

// The processes pid has started and not yet waited for.
std::vector<pid_t> Children(pid_t pid);
// Waits (at most boundSeconds) until pid has stopped: a signal sent before that may still be
// taken first. False when it is gone or the bound has passed.
bool Stopped(pid_t pid, int boundSeconds);
