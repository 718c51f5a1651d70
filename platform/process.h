// How the program ends: every end goes through ZoxExit, which flushes the console and runs the
// exit hook (graphics close with its snapshot) before the process exits.
#pragma once

using ExitHook = void (*)();
// The hook runs once, at the first ZoxExit; graphics start-up registers CloseGraph here.
void SetExitHook(ExitHook hook);
// Graphics registers its close here as well: the fatal path of the object store, which lies below
// graphics, closes it before its message, long before the exit hook runs. Nothing when unset.
void SetCloseGraphHook(ExitHook hook);
void RunCloseGraphHook();
[[noreturn]] void ZoxExit(int code);
