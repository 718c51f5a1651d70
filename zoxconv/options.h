// zoxconv's command line: the options as values, and the parser that reads them from argv.
// Owns no program-wide state; leans on the pictures' view names.
#pragma once
#include <string>
#include <vector>

enum class Format { Obj, Stl, Ply, Glb, Gltf, Dxf, Pov, Obt, Raw, Png, Sheet };
enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
  Format format = Format::Obj;
  bool formatGiven = false;
  std::string output;        // -o; empty: each output beside its input
  bool force = false;
  int jobs = 0;              // 0: the number of cores
  bool recursive = false;
  bool weld = true;
  char up = 0;               // --up: 'y' or 'z'; 0: the format's own (y for obj, glb, gltf)
  bool plyFaceColours = false;
  int size = 256;            // png: the picture, sheet: one cell (16..4096)
  std::string view = "3d";   // front, top, right, 3d, four
  bool colour = false, invert = false;
  int columns = 4;
  Verbosity verbosity = Verbosity::Normal;
  bool help = false, version = false;
  std::vector<std::string> inputs;
  // Scripts and several machines (zoxconv/inputs.cpp, zoxconv/info.cpp).
  std::string filesFrom;     // --files-from: a list of inputs, "-" standard input; "" none
  bool nulSeparated = false; // -0: the list's names end with NUL instead of a line end
  bool info = false;         // --info: what each input holds, nothing converted
  bool json = false;         // --json: every line of output one JSON object
  bool update = false;       // -u: only inputs whose output is missing or older
  int shard = 0, shards = 0; // --shard=K/N: the K-th (1..N) of N parts; 0 0 all
  size_t firstListed = size_t(-1);   // inputs from here on came from the list: files, no patterns
};

// Reads argv[1..argc). False on a usage error, with error saying what was wrong in one line.
bool ParseCommandLine(int argc, char** argv, Options& opt, std::string& error);
// The format named fmt ("obj", ...; case-insensitive); false when there is none.
bool FormatByName(const std::string& fmt, Format& out);
// The format whose output extension path has (".obj", ".OBT", ...; case-insensitive).
bool FormatByExtension(const std::string& path, Format& out);
// The extension a format's outputs get: ".obj" ... ".png", ".OBT", ".RAW" (as zox writes them).
const char* FormatExtension(Format f);
const char* FormatName(Format f);   // "obj", ...
std::string UsageText();
// "K/N" with 1 <= K <= N: true with k and n set.
bool ParseShard(const std::string& text, int& k, int& n);
