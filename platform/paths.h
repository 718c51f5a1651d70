// Splitting paths, the one place for it. On Linux '/' separates and every other byte, a
// backslash too, is a letter of a name: a file named "a\b.OBT" is listed, opened and written
// under that name by both programs. Only zox's parameter 1 takes a backslash for a separator,
// as its DOS callers wrote it (SplitParameter). Two rules for the extension stand side by side: the host
// rule of today's tools (a leading dot is no extension) and the DOS rule of FSplit (the
// extension starts at the last dot, the first byte included). Plain functions, no state.
#pragma once
#include <string>

// The directory part: up to and including the last '/', "" when there is none.
std::string PathDir(const std::string& path);
// What follows the last '/'.
std::string PathBase(const std::string& path);

// Host rule: the last part without its extension, the extension from its last dot unless that is
// its first byte (".obt" is a stem of its own, as zoxconv names outputs).
std::string PathStem(const std::string& path);
std::string PathExt(const std::string& path);   // with its dot, "" when none

// DOS rule: directory (as PathDir), name and extension from the last '.' of the last part, with
// the dot (".hidden" is all extension). Nothing is cut.
void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext);
// zox's parameter 1, split as the DOS program was called: a backslash separates there too
// ("C:\OBJ\*.OBT", "obj\HOUSE.OBT"), and the directory comes back in host form (each of its
// backslashes a '/'), so that it names a directory and the names listed in it keep theirs.
// Name and extension as FSplit.
void SplitParameter(const std::string& param, std::string& dir, std::string& name, std::string& ext);
// The extension FSplit gives.
std::string DosExt(const std::string& path);
// A name split at its last dot as DOS compares a name with a pattern: the dot in neither part.
void SplitAtLastDot(const std::string& s, std::string& stem, std::string& ext);
