// Test support: runs the real zox binary headless in a directory with a key script, captures
// its output and exit code, and reads PNG snapshots back as colour numbers.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;
  std::string out;   // standard output, as UTF-8 bytes
  std::string err;   // standard error
};

// A fresh temporary directory, removed with its contents when the object goes.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
  // Writes a file below the directory (bytes as given) and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::vector<std::string> List() const;   // names, sorted
};

// The source tree ($ZOX_SOURCE_DIR, else the one this build came from), for the samples.
std::string SourceDir();

// $ZOX_BIN, else the binary of this build.
std::string ZoxBinary();
// Runs $ZOX_BIN (else the binary of this build) with args in dir. env adds or replaces variables (an empty value unsets one);
// ZOX_DISPLAY=headless is always set unless env overrides it. keys, when not null, becomes
// ZOX_KEYS. stdinData is fed to standard input (closed after it).
RunResult RunZox(const std::vector<std::string>& args, const std::string& dir,
                 const char* keys = nullptr, const std::map<std::string, std::string>& env = {},
                 const std::string& stdinData = "");

struct Snapshot {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;            // colour numbers
  std::vector<uint8_t> pal;            // 256 * 3 bytes, as in PLTE
  bool ok = false;
  uint8_t at(int x, int y) const { return pix[size_t(y) * w + x]; }
  // Pixels of colour c, counted in the rectangle [x1, x2] x [y1, y2] (clipped).
  long Count(uint8_t c, int x1 = 0, int y1 = 0, int x2 = 1 << 30, int y2 = 1 << 30) const;
};
Snapshot ReadSnapshot(const std::string& path);

// CR LF line ends for a text given with \n.
std::string Dos(const std::string& text);
// The banner the program writes first, as UTF-8 on the console.
std::string Banner();
