// Expands zoxconv's inputs into files and names their outputs. A pattern is taken as zox takes
// its first parameter: path, name with * and ?, and an extension choosing OBT, RAW or both.
#include "zoxconv/plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/import.h"
#include "model/mesh.h"
#include "platform/dosfiles.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

bool IsFile(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The .OBT and .RAW files of dir (and with recursive of every directory below, depth first after
// the files), names in byte order. Below dir a symbolic link to a directory is not followed (as
// find does without -L), and a directory met twice (a bind mount of one above it) is searched once:
// no search goes on without end, and every output lands beside its input within the tree.
// False with err when dir cannot be read. plain gets, beside each file, its type when the listing showed it
// a regular file (no link), which needs no look of its own later; else Alle.
bool ScanDir(const std::string& dir, bool recursive, std::vector<std::string>& files, std::vector<OTyp>& plain,
             std::string& err, std::set<std::pair<dev_t, ino_t>>& seen) {
  ZoxCheckSignal();   // a large tree takes a while: the run ends between two entries
  DIR* d = opendir(dir.c_str());
  if (!d) {
    err = DosErrorText(errno);
    return false;
  }
  struct stat self {};
  if (fstat(dirfd(d), &self) == 0 && !seen.insert({self.st_dev, self.st_ino}).second) {
    closedir(d);
    return true;
  }
  std::vector<std::pair<std::string, OTyp>> names;
  std::vector<std::string> dirs;
  while (dirent* e = readdir(d)) {
    ZoxCheckSignal();
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // The entry's kind as the listing gives it, a look of its own only for links and the unknown.
    // A link to a directory is not followed.
    const bool look = e->d_type == DT_LNK || e->d_type == DT_UNKNOWN;
    struct stat st {};
    const OTyp t = TypeOfExtension(n);
    if (t != Alle && (e->d_type == DT_REG || (look && IsFile(Join(dir, n)))))
      names.emplace_back(n, e->d_type == DT_REG ? t : Alle);
    else if (recursive && (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && lstat(Join(dir, n).c_str(), &st) == 0 &&
                                                    S_ISDIR(st.st_mode))))
      dirs.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  std::sort(dirs.begin(), dirs.end());
  files.reserve(files.size() + names.size());
  for (const auto& [n, typ] : names) {
    files.push_back(Join(dir, n));
    plain.push_back(typ);
  }
  bool ok = true;
  for (const std::string& n : dirs) {
    std::string e2;
    if (!ScanDir(Join(dir, n), true, files, plain, e2, seen)) {
      err = Join(dir, n) + ": " + e2;
      ok = false;
    }
  }
  return ok;
}

// A DOS pattern: the files the pattern's directory holds that match name + .OBT / .RAW.
void ScanPattern(const std::string& pattern, std::vector<std::string>& files) {
  std::string dir, name, ext;
  FSplit(pattern, dir, name, ext);
  const OTyp t = TypeOfExtension(ext);
  std::vector<std::string> names;
  // A pattern's own extension of the importer's finds only those files; ".*" every format.
  std::vector<std::string> endungen = {".OBT", ".RAW"};
  if (IsImportName(ext)) endungen = {DosUpCase(ext)};
  else if (ext == ".*") endungen.insert(endungen.end(), ImportExtensions().begin(), ImportExtensions().end());
  for (const std::string& e : endungen) {
    if (t != Alle && !IsImportName(ext) && TypeOfExtension(e) != t) continue;
    for (const DosSearchRec& r : DosFindAll(dir + name + e))
      if (IsFile(Join(dir, r.Name))) names.push_back(r.Name);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& n : names) files.push_back(dir + n);
}

}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PlanResult PlanRun(const Options& opt, const std::string& outputDir, const std::string& outputFile) {
  PlanResult plan;
  std::vector<std::string> files;
  std::vector<OTyp> plain;   // beside each file: its type when known to be a regular file, no link; else Alle
  // Beside each file: a look by its name (links followed) found a regular file (1) or not (2); 0 none.
  std::vector<char> byName;
  for (size_t k = 0; k < opt.inputs.size(); ++k) {
    const std::string& in = opt.inputs[k];
    const bool pattern = k < opt.firstListed && in.find_first_of("*?") != std::string::npos;
    struct stat st {};
    const bool found = !pattern && stat(in.c_str(), &st) == 0;
    if (pattern) {
      const size_t before = files.size();
      ScanPattern(in, files);
      plain.resize(files.size(), Alle);
      byName.resize(files.size(), 1);   // each one a regular file when it was found
      if (files.size() == before) plan.errors.push_back(in + ": no .OBT or .RAW file matches this pattern");
    } else if (found && S_ISDIR(st.st_mode)) {
      std::string err;
      const size_t before = files.size();
      std::set<std::pair<dev_t, ino_t>> seen;
      if (!ScanDir(in, opt.recursive, files, plain, err, seen))
        plan.errors.push_back((err.find(": ") != std::string::npos ? err : in + ": " + err) +
                              " (directory not readable)");
      else if (files.size() == before)
        plan.errors.push_back(in + ": no .OBT or .RAW file in this directory");
      byName.resize(files.size(), 0);
    } else {
      files.push_back(in);   // a missing or unreadable file is reported when it is converted
      plain.push_back(Alle);
      byName.push_back(found && S_ISREG(st.st_mode) ? 1 : 2);
    }
  }

  // Each file once, however many arguments name it: known by its real path. A file that is no link
  // has its directory's real path and its name, so the real path is found once per directory. The
  // files of one directory argument need none of it when no link is among them: a listing names
  // each file once, and the scan searches each directory once.
  bool distinct = opt.inputs.size() == 1 && !byName.empty() && byName[0] == 0;
  for (size_t k = 0; distinct && k < files.size(); ++k) distinct = plain[k] != Alle;
  plan.jobs.reserve(files.size());
  std::unordered_set<std::string> seen;
  if (!distinct) seen.reserve(files.size());
  std::string lastDir, lastReal, key;
  bool haveDir = false;
  for (size_t k = 0; k < files.size(); ++k) {
    std::string& f = files[k];   // moved into its job
    ZoxCheckSignal();
    if (files.size() == 1 && (plain[k] != Alle || byName[k] != 0)) {
      // Nothing to tell it apart from: its kind is all it needs, and was seen already.
      Job& j = plan.jobs.emplace_back();
      j.typ = plain[k] != Alle ? plain[k] : byName[k] == 1 ? TypeOfObjectFile(f) : TypeOfExtension(f);
      j.input = std::move(f);
      break;
    }
    if (distinct) {
      Job& j = plan.jobs.emplace_back();
      j.typ = plain[k];
      j.input = std::move(f);
      continue;
    }
    struct stat st {};
    if (plain[k] != Alle) st.st_mode = S_IFREG;
    bool there = plain[k] != Alle || lstat(f.c_str(), &st) == 0;
    if (there && !S_ISLNK(st.st_mode)) {
      const size_t cut = f.rfind('/') + 1;   // npos + 1: no directory part
      if (!haveDir || f.compare(0, cut, lastDir) != 0 || lastDir.size() != cut) {
        lastDir.assign(f, 0, cut);
        char* real = realpath(lastDir.empty() ? "." : lastDir.c_str(), nullptr);
        lastReal = real ? std::string(real) : lastDir;
        std::free(real);
        haveDir = true;
      }
      key.assign(lastReal).append("/").append(f, cut);
    } else {
      char* real = realpath(f.c_str(), nullptr);
      key = real ? real : f;
      std::free(real);
      there = there && stat(f.c_str(), &st) == 0;   // what the link leads to
    }
    if (!seen.insert(key).second) continue;
    Job& j = plan.jobs.emplace_back();
    j.typ = plain[k] != Alle ? plain[k] : there && S_ISREG(st.st_mode) ? TypeOfObjectFile(f) : TypeOfExtension(f);
    j.input = std::move(f);
  }

  // Output names: the stem with the format's extension; where several inputs would write one
  // name, each of them keeps its source extension ("ROBOT-OBT.obj", "ROBOT-RAW.obj"), and where
  // that still clashes the later ones are numbered ("ROBOT-OBT-2.obj"). Names compare without case.
  const std::string ext = FormatExtension(opt.format);
  const std::string outPlace = outputDir.empty() ? std::string() : Join(outputDir, "");
  const size_t n = plan.jobs.size();
  // Each name is made in its job's output; the tables look at the names as compared (without
  // case), held in one text and, for the few changed later, one each.
  std::string folded;
  std::vector<size_t> at(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const std::string& in = plan.jobs[i].input;
    std::string& name = plan.jobs[i].output;
    if (outputDir.empty()) name.assign(in, 0, in.size() - PathExt(in).size());
    else name.assign(outPlace).append(PathStem(in));
    at[i + 1] = at[i] + name.size();
  }
  folded.reserve(at[n]);
  for (const Job& j : plan.jobs) folded += j.output;
  folded = DosUpCase(std::move(folded));
  auto foldedName = [&](size_t i) { return std::string_view(folded).substr(at[i], at[i + 1] - at[i]); };
  std::deque<std::string> foldedLater;
  std::unordered_map<std::string_view, int> count;
  count.reserve(n);
  for (size_t i = 0; i < n; ++i) ++count[foldedName(i)];
  // Every name the run gives is checked against every other: each input's own name is kept first,
  // then the numbered ones take the first number no name of the run has.
  std::unordered_set<std::string_view> taken;
  taken.reserve(n);
  std::vector<char> named(n, 0);
  for (size_t i = 0; i < n; ++i) {
    std::string_view key = foldedName(i);
    if (count[key] > 1) {
      std::string& name = plan.jobs[i].output;
      const std::string sext = PathExt(plan.jobs[i].input);
      if (!sext.empty()) {
        name.append("-").append(sext, 1);
        key = foldedLater.emplace_back(DosUpCase(name));
      }
    }
    named[i] = taken.insert(key).second;
  }
  for (size_t i = 0; i < n; ++i) {
    std::string& name = plan.jobs[i].output;
    const size_t plainLength = name.size();
    for (int k = 2; !named[i]; ++k) {
      name.resize(plainLength);
      name.append("-").append(std::to_string(k));
      named[i] = taken.insert(foldedLater.emplace_back(DosUpCase(name))).second;
      if (!named[i]) foldedLater.pop_back();
    }
    name += ext;
  }
  if (!outputFile.empty() && plan.jobs.size() == 1) plan.jobs[0].output = outputFile;
  return plan;
}
