// Test support: runs the real zox binary headless in a directory with a key script, captures
// its output and exit code, and reads PNG snapshots back as colour numbers.
#pragma once
#include <cstdint>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

struct RunResult {
  int exitCode = -1;
  std::string out;   // standard output, as UTF-8 bytes
  std::string err;   // standard error
  bool timedOut = false;   // the run outlasted its bound and was killed
  int killedBy = 0;        // the signal that ended the run, 0 when it exited (exitCode is then 128 + it)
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
  // The names in the directory (or in its subdirectory sub), sorted.
  std::vector<std::string> List(const std::string& sub = "") const;
};

// The source tree ($ZOX_SOURCE_DIR, else the one this build came from), for the samples.
std::string SourceDir();

// Runs $ZOX_BIN (else the binary of this build) with args in dir. env adds or replaces variables (an empty value unsets one);
// ZOX_DISPLAY=headless is always set unless env overrides it. keys, when not null, becomes
// ZOX_KEYS. stdinData is fed to standard input (closed after it).
RunResult RunZox(const std::vector<std::string>& args, const std::string& dir,
                 const char* keys = nullptr, const std::map<std::string, std::string>& env = {},
                 const std::string& stdinData = "");

// The binary RunZox runs: $ZOX_BIN, else the one of this build.
std::string ZoxBin();
// The same for any program: args[0] is its path (or a name looked up in PATH); the environment
// rules are those of RunZox.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir,
                     const char* keys = nullptr, const std::map<std::string, std::string>& env = {},
                     const std::string& stdinData = "");
// A user other than the one running the tests, for tests of rights.
struct TestUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
};
// Only root can act as another user: then "nobody", or else a user "zoxtest" made with useradd.
// False with the reason when neither is possible (the test then skips with it).
bool SecondUser(TestUser& user, std::string& why);

// A run started and not yet waited for: the child and the parent's ends of its standard streams.
struct ZoxChild {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};
// Starts a program (args[0] is its path, or a name looked up in PATH) with the environment rules
// of RunZox; as, when given, is the user it runs as (groups dropped), and a program given by its
// path is then run from a copy that user may reach (the checkout may be closed to others); dir
// must be open to that user. A child that cannot enter dir or start the program ends with 127
// and says why on its standard error.
ZoxChild StartProgram(const std::vector<std::string>& args, const std::string& dir, const char* keys = nullptr,
                      const std::map<std::string, std::string>& env = {}, const TestUser* as = nullptr);
// Starts the binary as RunZox does; as, when given, is the user it runs as (groups dropped).
ZoxChild StartZox(const std::vector<std::string>& args, const std::string& dir, const char* keys = nullptr,
                  const std::map<std::string, std::string>& env = {}, const TestUser* as = nullptr);
// Feeds stdinData, collects both outputs and waits for the end. A run still going after
// boundSeconds (0: no bound) is killed and comes back with timedOut set.
RunResult FinishZox(ZoxChild& child, const std::string& stdinData = "", int boundSeconds = 0);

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
