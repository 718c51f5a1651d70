// The one place where zoxconv puts files on disk: complete or not at all, through the project's
// temporary-file-and-rename mechanism, never replacing what it may not replace.
#pragma once
#include <string>

enum class WriteOutcome { Written, Exists, Refused, Failed };

// May path receive an output? Exists: a file is there and force is off; Refused: a directory or
// anything else that is not a regular file is there (err says what). Written: go ahead.
WriteOutcome CheckTarget(const std::string& path, bool force, std::string& err);
// Writes bytes to path: CheckTarget first, then a temporary file beside it moved onto it when
// complete. On any failure the old file (if any) is as it was and no temporary file is left.
WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err);
// Moves the finished file from onto path (same directory), after CheckTarget; from is removed on failure.
WriteOutcome PlaceOutput(const std::string& from, const std::string& path, bool force, std::string& err);
