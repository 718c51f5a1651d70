// Path splitting by the host rule and the DOS rule (see paths.h). Owns nothing.
#include "platform/paths.h"

#include <algorithm>

namespace {

// Cuts paths by position, without looking at the file system. The start of the last part is found
// first, then the dot that opens its extension, and the pieces are substrings between these
// positions. PathStem and PathExt share one rule for that dot, FSplit has its own, and
// SplitParameter and DosExt build on FSplit.
size_t BaseStart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// Where the host rule's extension starts in path, path.size() when it has none.
size_t HostExtStart(const std::string& path) {
  const size_t start = BaseStart(path);
  const size_t dot = path.rfind('.');
  // Also refuses a dot in the directory: in "a.b/c" the dot is at 1 and the last part starts at 4.
  return dot == std::string::npos || dot <= start ? path.size() : dot;
}

}  // namespace

std::string PathDir(const std::string& path) { return path.substr(0, BaseStart(path)); }

std::string PathBase(const std::string& path) { return path.substr(BaseStart(path)); }

std::string PathStem(const std::string& path) {
  const size_t start = BaseStart(path);
  return path.substr(start, HostExtStart(path) - start);
}

std::string PathExt(const std::string& path) { return path.substr(HostExtStart(path)); }

void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext) {
  const size_t start = BaseStart(path);
  dir = path.substr(0, start);
  const size_t dot = path.rfind('.');
  // Here a dot at start counts: ".obt" gives an empty name.
  const size_t cut = dot == std::string::npos || dot < start ? path.size() : dot;
  name = path.substr(start, cut - start);
  ext = path.substr(cut);
}

void SplitParameter(const std::string& param, std::string& dir, std::string& name, std::string& ext) {
  std::string host = param;
  const size_t last = host.find_last_of("/\\");
  // Stops at the last separator, which becomes the '/' FSplit looks for.
  if (last != std::string::npos) std::replace(host.begin(), host.begin() + last + 1, '\\', '/');
  FSplit(host, dir, name, ext);
}

std::string DosExt(const std::string& path) {
  std::string dir, name, ext;
  FSplit(path, dir, name, ext);
  return ext;
}

void SplitAtLastDot(const std::string& s, std::string& stem, std::string& ext) {
  const size_t dot = s.rfind('.');
  // Without a dot the length is npos, which takes all of s.
  stem = s.substr(0, dot);
  ext = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}
