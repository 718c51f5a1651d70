// Parsing of zoxconv's command line in the usual Unix way: short options (also joined, "-j4"),
// long options with "=" or a separate value, "--" before inputs that start with "-".
#include "zoxconv/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "pictures/picture.h"
#include "platform/paths.h"

namespace {

// One table serves every lookup below: name to format, extension to format, and back. A new format
// needs a row here as well as its enumerator, and its name in the usage text and in the "unknown
// format" message, which list the names by hand.
struct FormatRow {
  Format format;
  const char* name;
  // With the dot, and in the case the outputs get; FormatByExtension lowers it before comparing,
  // so ".OBT" here still matches "robot.obt".
  const char* ext;
};
// The names must stay in lower case, since FormatByName lowers only the text it is given. Png and
// Sheet share ".png", so an extension alone can't tell them apart.
const FormatRow Formats[] = {
    {Format::Obj, "obj", ".obj"}, {Format::Stl, "stl", ".stl"}, {Format::Ply, "ply", ".ply"},
    {Format::Glb, "glb", ".glb"}, {Format::Gltf, "gltf", ".gltf"}, {Format::Dxf, "dxf", ".dxf"},
    {Format::Pov, "pov", ".pov"},
    {Format::Obt, "obt", ".OBT"}, {Format::Raw, "raw", ".RAW"}, {Format::Png, "png", ".png"},
    {Format::Sheet, "sheet", ".png"},
};

// Changes only ASCII letters, whatever the locale; other bytes, such as those of UTF-8 names, pass
// through as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Accepts a plain decimal number that fills the whole text and lies in lo..hi; out is written only
// on success, so a default held there survives a bad value. The first character must be a digit
// because strtol itself would accept leading blanks and a sign, as in " 4" or "+4".
bool Number(const std::string& text, int lo, int hi, int& out) {
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9')) return false;
  // strtol sets errno on overflow but never clears it, so an old error would make a good number
  // fail.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // The end check turns down "4x"; errno catches numbers too large for a long. The range is tested
  // before the cast, so the int always holds v.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = int(v);
  return true;
}

}  // namespace

// "2/3" gives k = 2 and n = 3; "3/2" fails because K exceeds N. The split is at the first slash,
// so "1/2/3" fails too, as "2/3" is no number. Both parts are read into locals first, so k and n
// change together or not at all.
bool ParseShard(const std::string& text, int& k, int& n) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return false;
  int a = 0, b = 0;
  if (!Number(text.substr(0, slash), 1, 1 << 20, a) || !Number(text.substr(slash + 1), 1, 1 << 20, b) || a > b)
    return false;
  k = a;
  n = b;
  return true;
}

bool FormatByName(const std::string& fmt, Format& out) {
  for (const FormatRow& r : Formats)
    if (Lower(fmt) == r.name) {
      out = r.format;
      return true;
    }
  return false;
}

// ".png" always means Png: a sheet can only be chosen by its name. out keeps its value when no row
// matches.
bool FormatByExtension(const std::string& path, Format& out) {
  const std::string ext = Lower(DosExt(path));
  if (ext.empty()) return false;
  for (const FormatRow& r : Formats)
    if (r.format != Format::Sheet && ext == Lower(r.ext)) {
      out = r.format;
      return true;
    }
  return false;
}

// The pointer is to a string literal and stays valid for the whole run. PlanRun appends this text
// to each output's stem.
const char* FormatExtension(Format f) {
  for (const FormatRow& r : Formats)
    if (r.format == f) return r.ext;
  return "";
}

const char* FormatName(Format f) {
  for (const FormatRow& r : Formats)
    if (r.format == f) return r.name;
  return "";
}

// The defaults and ranges in this text are written by hand; they have to follow the initial values
// in Options and the limits in ParseCommandLine.
std::string UsageText() {
  return "Usage: zoxconv [OPTION]... INPUT...\n"
         "Converts OBT and RAW objects into today's formats, or draws pictures of them;\n"
         "reads OBJ, STL, PLY, glTF, OFF and the other mesh formats of libassimp too.\n"
         "An INPUT is a file, a directory (its .OBT and .RAW files and those of the other\n"
         "formats) or a quoted DOS pattern (\"samples/*\", \"old/ROB?.RAW\", \"parts/*.stl\").\n"
         "\n"
         "  -f, --format=FMT   obj (default), stl, ply, glb, gltf, dxf, pov, obt, raw, png, sheet\n"
         "  -o, --output=PATH  directory for the outputs (made when missing); with one input\n"
         "                     also the output file, whose extension then chooses the format\n"
         "      --force        replace existing outputs\n"
         "  -j, --jobs=N       conversions at once (default: the number of cores)\n"
         "  -r, --recursive    search directories below too\n"
         "      --no-weld      keep equal positions apart (obj, ply, glb, gltf)\n"
         "      --up=y|z       the output's up axis (default: y for obj, glb, gltf; z for stl,\n"
         "                     ply, dxf)\n"
         "      --ply-face-colours  ply: colours on the faces instead of the vertices\n"
         "  -s, --size=N       png: picture N x N pixels (16..4096, default 256); sheet: one cell\n"
         "      --view=V       png, sheet: front, top, right, 3d (default) or four\n"
         "      --colour       png, sheet: colour mode\n"
         "      --invert       png, sheet: inverse display\n"
         "      --columns=N    sheet: cells in a row (default 4)\n"
         "      --files-from=FILE  the inputs one a line from FILE (- standard input)\n"
         "  -0, --null         the names in FILE end with NUL, not a line end\n"
         "  -o -               the one output of a single input to standard output\n"
         "  -u, --update       convert only inputs whose output is missing or older\n"
         "      --shard=K/N    only the K-th of N parts of the inputs (stable by path)\n"
         "      --info         what each input holds; nothing is converted\n"
         "      --json         every line of output one JSON object\n"
         "  -q, --quiet        errors only\n"
         "  -v, --verbose      one line per input\n"
         "  -h, --help         this text\n"
         "      --version      the version\n"
         "\n"
         "Exit status: 0 every input converted, 1 at least one failed, 2 a usage error.\n";
}

// Splits joined short options: "-rq" is "-r" "-q"; "-j4" and "-fobj" keep their value joined.
static std::vector<std::string> Expand(int argc, char** argv) {
  std::vector<std::string> out;
  bool onlyInputs = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Passed on whole: inputs, a lone "-", single short options such as "-r", long options, and
    // everything after "--". The size test comes first, so a[1] is there when it is read.
    if (onlyInputs || a.size() <= 2 || a[0] != '-' || a[1] == '-') {
      // The "--" itself stays in the list, because ParseCommandLine needs it to find the same
      // boundary.
      if (a == "--") onlyInputs = true;
      out.push_back(a);
      continue;
    }
    size_t k = 1;
    for (; k < a.size(); ++k) {
      const char c = a[k];
      // These are the short options that take a value, so the rest of the word belongs to them:
      // "-rj4" becomes "-r" "-j4". With nothing left, as in "-rj", a bare "-j" goes out and takes
      // the next argument. A new short option with a value must be added here, or its value is
      // split into letters.
      if (c == 'f' || c == 'o' || c == 'j' || c == 's') {
        out.push_back(std::string("-") + c + a.substr(k + 1));
        break;
      }
      out.push_back(std::string("-") + c);
    }
  }
  return out;
}

// Works through the expanded list from left to right and stops at the first error, when opt may
// already hold the earlier options. A repeated option overwrites the earlier one, while inputs add
// up.
bool ParseCommandLine(int argc, char** argv, Options& opt, std::string& error) {
  const std::vector<std::string> args = Expand(argc, argv);
  const size_t n = args.size();
  bool onlyInputs = false;
  for (size_t i = 0; i < n; ++i) {
    const std::string& a = args[i];
    if (onlyInputs || a.size() < 2 || a[0] != '-') {
      opt.inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyInputs = true;
      continue;
    }
    std::string name, value;
    bool hasValue = false;
    if (a[1] == '-') {
      // Only the first "=" splits, so "--output=a=b" has the value "a=b". Without one, eq is npos
      // and substr takes the whole word.
      const size_t eq = a.find('=');
      name = a.substr(0, eq);
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        // Kept apart from the value's text, so that "--output=" counts as an empty value given and
        // doesn't swallow the next argument.
        hasValue = true;
      }
    } else {
      name = a.substr(0, 2);
      if (a.size() > 2) {
        value = a.substr(2);
        hasValue = true;
      }
    }
    // Takes the joined value if there is one, else the next argument, even one starting with "-",
    // which is how "-o -" works. Advancing i keeps that argument from being read again as an
    // option or input.
    auto takeValue = [&](std::string& v) {
      if (hasValue) {
        v = value;
        return true;
      }
      if (i + 1 >= n) {
        error = "option '" + name + "' needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    // Turns down a value on a plain switch, such as "--force=yes".
    auto flag = [&] {
      if (hasValue) error = "option '" + name + "' takes no value";
      return !hasValue;
    };
    std::string v;
    if (name == "-f" || name == "--format") {
      if (!takeValue(v)) return false;
      if (!FormatByName(v, opt.format)) {
        error = "unknown format '" + v + "' (obj, stl, ply, glb, gltf, dxf, pov, obt, raw, png, sheet)";
        return false;
      }
      // Tells an explicit "-f obj" from the default, which leaves the same value in opt.format.
      opt.formatGiven = true;
    } else if (name == "-o" || name == "--output") {
      if (!takeValue(v)) return false;
      // An empty opt.output already means "beside each input", so an empty value can't be stored
      // as a path.
      if (v.empty()) {
        error = "option '" + name + "' needs a path";
        return false;
      }
      opt.output = v;
    } else if (name == "-j" || name == "--jobs") {
      if (!takeValue(v)) return false;
      // The range starts at 1 because 0 in opt.jobs stands for the number of cores.
      if (!Number(v, 1, 1024, opt.jobs)) {
        error = "bad number of jobs '" + v + "' (1..1024)";
        return false;
      }
    } else if (name == "-s" || name == "--size") {
      if (!takeValue(v)) return false;
      if (!Number(v, 16, 4096, opt.size)) {
        error = "bad size '" + v + "' (16..4096)";
        return false;
      }
    } else if (name == "--columns") {
      if (!takeValue(v)) return false;
      if (!Number(v, 1, 1000, opt.columns)) {
        error = "bad number of columns '" + v + "' (1..1000)";
        return false;
      }
    } else if (name == "--view") {
      if (!takeValue(v)) return false;
      v = Lower(v);
      // Parsed only to check the word; the text is what opt keeps. StyleOf parses it again without
      // looking at the result, so nothing unchecked may be stored in opt.view.
      PictureView view;
      if (!ParsePictureView(v, view)) {
        error = "unknown view '" + v + "' (front, top, right, 3d, four)";
        return false;
      }
      opt.view = v;
    } else if (name == "--files-from") {
      if (!takeValue(v)) return false;
      // An empty filesFrom stands for no list at all.
      if (v.empty()) {
        error = "option '" + name + "' needs a file";
        return false;
      }
      opt.filesFrom = v;
    } else if (name == "--shard") {
      if (!takeValue(v)) return false;
      if (!ParseShard(v, opt.shard, opt.shards)) {
        error = "bad shard '" + v + "' (K/N with 1 <= K <= N)";
        return false;
      }
    } else if (name == "-0" || name == "--null") {
      if (!flag()) return false;
      opt.nulSeparated = true;
    } else if (name == "--info") {
      if (!flag()) return false;
      opt.info = true;
    } else if (name == "--json") {
      if (!flag()) return false;
      opt.json = true;
    } else if (name == "-u" || name == "--update") {
      if (!flag()) return false;
      opt.update = true;
    } else if (name == "--force") {
      if (!flag()) return false;
      opt.force = true;
    } else if (name == "-r" || name == "--recursive") {
      if (!flag()) return false;
      opt.recursive = true;
    } else if (name == "--no-weld") {
      if (!flag()) return false;
      opt.weld = false;
    } else if (name == "--up") {
      if (!takeValue(v)) return false;
      v = Lower(v);
      if (v != "y" && v != "z") {
        error = "bad up axis '" + v + "' (y, z)";
        return false;
      }
      // v is exactly "y" or "z" here, so its first character is all of it; 0 remains for the
      // format's own axis.
      opt.up = v[0];
    } else if (name == "--ply-face-colours" || name == "--ply-face-colors") {
      if (!flag()) return false;
      opt.plyFaceColours = true;
    } else if (name == "--colour" || name == "--color") {
      if (!flag()) return false;
      opt.colour = true;
    } else if (name == "--invert") {
      if (!flag()) return false;
      opt.invert = true;
    } else if (name == "-q" || name == "--quiet") {
      if (!flag()) return false;
      opt.verbosity = Verbosity::Quiet;
    } else if (name == "-v" || name == "--verbose") {
      if (!flag()) return false;
      opt.verbosity = Verbosity::Verbose;
    } else if (name == "-h" || name == "--help") {
      if (!flag()) return false;
      // Only noted: parsing goes on, so a usage error later on the line still makes the call fail.
      opt.help = true;
    } else if (name == "--version") {
      if (!flag()) return false;
      opt.version = true;
    } else {
      // Names the option without its value: "--foo=1" is reported as '--foo'.
      error = "unknown option '" + name + "'";
      return false;
    }
  }
  // Each option has been checked by itself only; an empty list of inputs and any combination of
  // options also end here with true.
  return true;
}
