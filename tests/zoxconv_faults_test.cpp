// zoxconv under the faults a hostile tree, file or machine brings, through the real binary:
// directory links and loops, a signal during the scan, workers that cannot start or are killed,
// names that clash, a full disk under a pair of files, an input that would be its own output,
// sheets too large to be, coordinates a format cannot hold, very long numbers, little memory,
// long messages and -o naming what is no directory. Every run has a bound on its time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/procwatch.h"
#include "tests/support/runprog.h"

namespace {

namespace fs = std::filesystem;

constexpr int kBound = 30;   // seconds; a run that takes longer has hung

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool AnyTemporary(const std::string& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().rfind(".zox-", 0) == 0) return true;
  return false;
}

// One triangle whose second corner lies at x = k: each input of a case is told apart by its k,
// which an obj writes as "v k 0 0" whatever the up axis.
std::string Obt(int k) {
  return "HM_OBT\n1.000000\n3\n0 0 0\n" + std::to_string(k) + " 0 0\n0 1 0\n1\n0 1 2 0\n";
}
std::string Raw(int k) { return "0 0 0 " + std::to_string(k) + " 0 0 0 1 0\n"; }

RunResult Bounded(const std::vector<std::string>& args, const std::string& dir,
                  const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {ZoxconvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  ZoxChild child = StartProgram(argv, dir, nullptr, env);
  return FinishZox(child, "", kBound);
}

// zoxconv under a limit of its address space (KB), as `ulimit -v` sets it.
RunResult WithMemoryLimit(long kb, const std::vector<std::string>& args, const std::string& dir,
                          const std::map<std::string, std::string>& env = {}) {
  std::vector<std::string> argv = {"sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\"",
                                   ZoxconvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  ZoxChild child = StartProgram(argv, dir, nullptr, env);
  return FinishZox(child, "", kBound);
}

// The sanitizer build reserves terabytes of address space at start: no memory limit can be set.
bool SanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// The names inotify reports, read until none is waiting (wait: ms for the first one, -1 none).
std::vector<std::string> Events(int fd, int waitMs) {
  std::vector<std::string> names;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, names.empty() ? std::max(waitMs, 0) : 0) <= 0) return names;
    alignas(inotify_event) char ev[16384];
    const ssize_t n = read(fd, ev, sizeof ev);
    for (ssize_t off = 0; off < n;) {
      auto* e = reinterpret_cast<inotify_event*>(ev + off);
      if (e->len) names.push_back(e->name);
      off += ssize_t(sizeof(inotify_event) + e->len);
    }
  }
}

// A RAW surface of n triangles over a grid 300 wide, with numbers of four decimals.
std::string Surface(int n) {
  std::string raw = "Flaeche\n";
  char line[200];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.4f %.4f 0 %.4f 0 0.0625 0 %.4f 0 Gras\n", (i % 300) * 0.25, (i / 300) * 0.25,
                  (i % 300) * 0.25 + 0.25, (i / 300) * 0.25 + 0.25);
    raw += line;
  }
  return raw;
}

// Inputs large enough that a worker is caught in the middle: the .obj of 200000 triangles (10 MB)
// takes a while to make and write, the picture of 30000 at 4096 pixels a while to draw and write.
struct Caught {
  const char* format;
  int triangles;
};
constexpr Caught kCaught[] = {{"obj", 200000}, {"png", 30000}};

std::vector<std::string> EmptyTemporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().rfind(".zox-", 0) == 0 && e.is_regular_file() && e.file_size() == 0)
      found.push_back(e.path().string());
  return found;
}

}  // namespace

TEST(ZoxconvFaults, RecursionDoesNotFollowDirectoryLinks) {
  TempDir d;
  d.Write("x/M.OBT", Obt(7));
  d.Write("x/sub/N.OBT", Obt(8));
  d.Write("elsewhere/E.OBT", Obt(9));
  // Two links back into the tree would make a search that follows them endless; one leads out of it.
  ASSERT_EQ(symlink(".", (d.path + "/x/a").c_str()), 0);
  ASSERT_EQ(symlink("..", (d.path + "/x/sub/up").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (d.path + "/x/other").c_str()), 0);
  RunResult r = Bounded({"-r", "x"}, d.path);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: 2 converted, 0 failed, 0 skipped\n");
  EXPECT_EQ(Names(d.path + "/x"), (std::vector<std::string>{"M.OBT", "M.mtl", "M.obj", "a", "other", "sub"}));
  EXPECT_EQ(Names(d.path + "/x/sub"), (std::vector<std::string>{"N.OBT", "N.mtl", "N.obj", "up"}));
  EXPECT_EQ(Names(d.path + "/elsewhere"), std::vector<std::string>{"E.OBT"});
  // A link named as the input itself is followed, as find -H does.
  ASSERT_EQ(symlink("elsewhere", (d.path + "/link").c_str()), 0);
  r = Bounded({"-r", "-o", "out", "link"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Names(d.path + "/out"), (std::vector<std::string>{"E.mtl", "E.obj"}));
}

// The first SIGINT ends a run in the middle of its scan: the directories after the one being read
// are not opened. The scan of two thousand directories is stopped as soon as it opens the first.
TEST(ZoxconvFaults, ASignalEndsTheScan) {
  TempDir d;
  constexpr int kDirs = 2000;
  for (int i = 0; i < kDirs; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "t/D%04d", i);
    fs::create_directories(d.path + "/" + name);
  }
  d.Write("t/D1999/M.OBT", Obt(1));
  constexpr int kAttempts = 8;
  for (int attempt = 1;; ++attempt) {
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, (d.path + "/t").c_str(), IN_OPEN), 0);
    ZoxChild child = StartProgram({ZoxconvBinary(), "-r", "t"}, d.path);
    const std::vector<std::string> first = Events(in, kBound * 1000);
    kill(child.pid, SIGSTOP);
    ASSERT_TRUE(WaitStopped(child.pid, kBound));
    const size_t before = first.size() + Events(in, -1).size();
    kill(child.pid, SIGINT);
    kill(child.pid, SIGCONT);
    RunResult r = FinishZox(child, "", kBound);
    const size_t after = Events(in, -1).size();
    close(in);
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.killedBy, 0);
    // A slow wake may find the scan over already; that run tells nothing of the scan.
    if (before >= size_t(kDirs) && attempt < kAttempts) {
      fs::remove(d.path + "/t/D1999/M.obj");
      fs::remove(d.path + "/t/D1999/M.mtl");
      continue;
    }
    ASSERT_LT(before, size_t(kDirs)) << "the scan was never caught in " << kAttempts << " tries";
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.err;
    EXPECT_LE(after, 1u) << before << " directories opened before the signal";
    EXPECT_FALSE(d.Exists("t/D1999/M.obj"));
    break;
  }
}

// Under a low memory limit every worker may end at its start: the run says so once and ends,
// instead of starting workers without end. Which limit does that depends on the machine, so a
// range is tried; every one must end in time with a few lines.
TEST(ZoxconvFaults, WorkersThatCannotStartEndTheRun) {
  if (SanitizerBuild()) GTEST_SKIP() << "the sanitizer build cannot run under a memory limit";
  TempDir d;
  for (const char* n : {"A.OBT", "B.OBT", "C.OBT"}) d.Write(n, Obt(3));
  bool seen = false;
  for (long kb = 12000; kb <= 40000; kb += 2000) {
    for (const std::vector<std::string>& format : {std::vector<std::string>{"-f", "ply"},
                                                    std::vector<std::string>{"-f", "png", "-s", "64"}}) {
      std::vector<std::string> args = {"--force", "-j", "2"};
      args.insert(args.end(), format.begin(), format.end());
      for (const char* n : {"A.OBT", "B.OBT", "C.OBT"}) args.push_back(n);
      const RunResult r = WithMemoryLimit(kb, args, d.path);
      const std::string what = std::to_string(kb) + " KB, " + format[1];
      ASSERT_FALSE(r.timedOut) << what;
      EXPECT_LE(Count(r.err, "\n"), 4) << what << "\n" << r.err.substr(0, 2000);
      EXPECT_FALSE(Has(r.err, "terminate called")) << what << "\n" << r.err.substr(0, 2000);
      if (Has(r.err, "a worker process ended before it took an input")) {
        seen = true;
        EXPECT_EQ(r.exitCode, 1) << what;
        EXPECT_EQ(Count(r.err, "worker process"), 1) << what << r.err;
        EXPECT_TRUE(Has(r.err, "zoxconv: 0 converted, 3 failed, 0 skipped\n")) << what << r.err;
      }
    }
  }
  if (!seen) GTEST_SKIP() << "no limit between 12 and 40 MB let zoxconv start and stopped its workers";
}

// Two inputs of a run never write one output, however their names and the numbered names meet.
TEST(ZoxconvFaults, EveryInputOfARunGetsAnOutputOfItsOwn) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;   // name, bytes
    std::vector<std::string> args;
    std::string outDir;
  } cases[] = {
      {"numbered name meets a stem",
       {{"d1/R.OBT", Obt(11)}, {"d2/R.OBT", Obt(12)}, {"d3/R-OBT-2.OBT", Obt(13)}},
       {"-o", "out", "d1/R.OBT", "d2/R.OBT", "d3/R-OBT-2.OBT"},
       "out"},
      {"the same, the stem first",
       {{"d3/R-OBT-2.OBT", Obt(13)}, {"d1/R.OBT", Obt(11)}, {"d2/R.OBT", Obt(12)}},
       {"-o", "out", "d3/R-OBT-2.OBT", "d1/R.OBT", "d2/R.OBT"},
       "out"},
      {"extension name meets a stem, beside the inputs",
       {{"w/R.OBT", Obt(21)}, {"w/R.RAW", Raw(22)}, {"w/R-OBT.OBT", Obt(23)}, {"w/r-obt-2.RAW", Raw(24)}},
       {"w/R.OBT", "w/R.RAW", "w/R-OBT.OBT", "w/r-obt-2.RAW"},
       "w"},
  };
  for (const Case& c : cases) {
    for (bool force : {false, true}) {
      TempDir d;
      for (const auto& [name, bytes] : c.inputs) d.Write(name, bytes);
      if (force) Bounded(c.args, d.path);   // the outputs are there: --force replaces them
      std::vector<std::string> args = c.args;
      if (force) args.insert(args.begin(), "--force");
      const std::string what = std::string(c.what) + (force ? ", --force" : "");
      RunResult r = Bounded(args, d.path);
      EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
      EXPECT_EQ(r.err, "zoxconv: " + std::to_string(c.inputs.size()) + " converted, 0 failed, 0 skipped\n") << what;
      // Each input's k in exactly one .obj, each .obj with its own .mtl.
      std::vector<std::string> objs;
      for (const std::string& n : Names(d.path + "/" + c.outDir))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".obj") objs.push_back(n);
      EXPECT_EQ(objs.size(), c.inputs.size()) << what;
      std::set<std::string> stems;
      for (std::string o : objs) {
        for (char& ch : o) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        stems.insert(o);
      }
      EXPECT_EQ(stems.size(), objs.size()) << what << ": names that differ only in case";
      for (const auto& [name, bytes] : c.inputs) {
        const std::string k = bytes.substr(bytes.find("0 0 0") + 6, 2);
        int holders = 0;
        for (const std::string& o : objs) {
          holders += Has(d.Read(c.outDir + "/" + o), "\nv " + k + " 0 0\n");
          EXPECT_TRUE(d.Exists(c.outDir + "/" + o.substr(0, o.size() - 4) + ".mtl")) << what << o;
        }
        EXPECT_EQ(holders, 1) << what << ": " << name;
      }
    }
  }
}

// A full disk under --force onto an output of two files (an .obj and its .mtl, a .gltf and its
// .bin): one of them cannot be written, and the other stays the old one with it.
TEST(ZoxconvFaults, AnOutputOfTwoFilesIsReplacedTogetherOrNotAtAll) {
  struct Case {
    const char* format;
    const char* main;
    const char* companion;
    const char* newCompanion;   // a part of the companion as written without the limit
  } cases[] = {{"obj", "R.obj", "R.mtl", "newmtl Holz"}, {"gltf", "R.gltf", "R.bin", ""}};
  for (const Case& c : cases) {
    TempDir d;
    std::string raw;
    for (int i = 0; i < 300; ++i)
      raw += "0 0 0 " + std::to_string(i + 1) + ".25 0 0 0 1 " + std::to_string(i) + " Holz\n";
    d.Write("R.RAW", raw);
    d.Write(c.main, "old main");
    d.Write(c.companion, "old companion");
    // Files may grow to 2 KB: enough for one of the new files, not for both.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ZoxChild child = StartProgram({ZoxconvBinary(), "--force", "-f", c.format, "R.RAW"}, d.path);
    setrlimit(RLIMIT_FSIZE, &old);
    RunResult r = FinishZox(child, "", kBound);
    EXPECT_EQ(r.exitCode, 1) << c.format << r.err;
    EXPECT_EQ(d.Read(c.main), "old main") << c.format;
    EXPECT_EQ(d.Read(c.companion), "old companion") << c.format;
    EXPECT_FALSE(AnyTemporary(d.path)) << c.format;
    // Without the limit both are replaced.
    r = Bounded({"--force", "-f", c.format, "R.RAW"}, d.path);
    EXPECT_EQ(r.exitCode, 0) << c.format << r.err;
    EXPECT_NE(d.Read(c.main), "old main") << c.format;
    EXPECT_NE(d.Read(c.companion), "old companion") << c.format;
    EXPECT_TRUE(Has(d.Read(c.companion), c.newCompanion)) << c.format;
  }
}

// zoxconv types an input by its content: an input whose output would be the input itself (the
// same name, or a hard link to it) is refused, and stays as it was.
TEST(ZoxconvFaults, AnOutputThatIsTheInputIsRefused) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<std::string> args;
    std::string refused;   // the output named in the message
  } cases[] = {
      {"obj", "model.obj", {"--force", "model.obj"}, "model.obj"},
      {"its mtl", "M.mtl", {"--force", "M.mtl"}, "M.mtl"},
      {"png", "pic.png", {"-f", "png", "--force", "pic.png"}, "pic.png"},
      // Said before the output's being there: without --force too.
      {"png without --force", "pic.png", {"-f", "png", "pic.png"}, "pic.png"},
      {"obj without --force", "model.obj", {"model.obj"}, "model.obj"},
      {"stl by -o", "S.OBT", {"--force", "-o", "S.OBT", "-f", "stl", "S.OBT"}, "S.OBT"},
      {"sheet", "S.OBT", {"-f", "sheet", "--force", "-o", "S.OBT", "S.OBT"}, "S.OBT"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write(c.input, Obt(5));
    RunResult r = Bounded(c.args, d.path);
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, "zoxconv: " + c.refused + ": is the input")) << c.what << "\n" << r.err;
    EXPECT_EQ(d.Read(c.input), Obt(5)) << c.what;
    EXPECT_EQ(d.List(), std::vector<std::string>{c.input}) << c.what;
  }
  // An output that is a hard link to the input, or a symbolic link to it, is the input too.
  for (const char* format : {"ply", "png"})
    for (const bool symbolic : {false, true}) {
      const std::string what = std::string(format) + (symbolic ? ", a symbolic link" : ", a hard link");
      TempDir d;
      d.Write("M.OBT", Obt(5));
      fs::create_directories(d.path + "/out");
      const std::string out = "out/M." + std::string(format);
      ASSERT_EQ(symbolic ? symlink("../M.OBT", (d.path + "/" + out).c_str())
                         : link((d.path + "/M.OBT").c_str(), (d.path + "/" + out).c_str()),
                0);
      RunResult r = Bounded({"--force", "-f", format, "-o", "out", "M.OBT"}, d.path);
      EXPECT_EQ(r.exitCode, 1) << what << "\n" << r.err;
      EXPECT_TRUE(Has(r.err, "zoxconv: " + out + ": is the input itself; not replaced")) << what << "\n" << r.err;
      EXPECT_EQ(d.Read("M.OBT"), Obt(5)) << what;
    }
}

// A sheet wider or higher than PNG pictures can be is refused before anything is drawn.
TEST(ZoxconvFaults, ASheetTooLargeIsRefusedBeforeDrawing) {
  TempDir d;
  for (int i = 0; i < 245; ++i) d.Write("in/O" + std::to_string(1000 + i) + ".OBT", Obt(2));
  struct Case {
    const char* columns;
    const char* size;   // width x height of the sheet
  } cases[] = {{"--columns=245", "1003520 x 4096"}, {"--columns=1", "4096 x 1003520"}};
  for (const Case& c : cases) {
    RunResult r = Bounded({"-f", "sheet", "-s", "4096", c.columns, "-o", "s.png", "in"}, d.path);
    ASSERT_FALSE(r.timedOut) << c.columns;
    EXPECT_EQ(r.exitCode, 1) << c.columns << r.err;
    EXPECT_EQ(r.err, std::string("zoxconv: s.png: a sheet of ") + c.size +
                         " pixels is larger than PNG pictures can be (at most 1000000 pixels a side); use fewer "
                         "--columns, a smaller -s or fewer inputs\nzoxconv: 0 converted, 245 failed, 0 skipped\n")
        << c.columns;
    EXPECT_FALSE(d.Exists("s.png"));
    EXPECT_FALSE(AnyTemporary(d.path));
  }
  // The largest width that fits is drawn.
  RunResult r = Bounded({"-f", "sheet", "-s", "16", "--columns=245", "-o", "s.png", "in"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(d.Exists("s.png"));
}

// Coordinates beyond 32-bit floats fail in the formats that store them so; text formats keep them
// exactly; no file holds an infinity or a NaN.
TEST(ZoxconvFaults, CoordinatesAFormatCannotHoldFailThatInput) {
  struct Case {
    const char* format;
    const char* coordinate;
    const char* fault;   // "" converts
  } cases[] = {
      {"stl", "4e38", "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)"},
      {"ply", "4e38", "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)"},
      {"glb", "4e38", "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)"},
      {"gltf", "4e38", "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)"},
      {"gltf", "3e38", ""},
      {"stl", "3e38", ""},
      {"obj", "4e38", ""},
      {"dxf", "1e308", ""},
      {"obj", "1e308", ""},
      {"pov", "4e38", ""},
      {"pov", "1e308", "coordinates too large for a POV-Ray scene's camera"},
      {"png", "1e308", ""},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("BIG.RAW", std::string("0 0 0 ") + c.coordinate + " 0 0 0 1 0\n");
    d.Write("OK.RAW", Raw(1));
    const std::string what = std::string(c.format) + " " + c.coordinate;
    RunResult r = Bounded({"-f", c.format, "BIG.RAW", "OK.RAW"}, d.path);
    const bool fails = *c.fault != 0;
    EXPECT_EQ(r.exitCode, fails ? 1 : 0) << what << "\n" << r.err;
    if (fails) {
      EXPECT_EQ(r.err, "zoxconv: BIG.RAW: " + std::string(c.fault) + "\nzoxconv: 1 converted, 1 failed, 0 skipped\n")
          << what;
      for (const std::string& n : d.List()) EXPECT_EQ(n.rfind("BIG.", 0) == 0, n == "BIG.RAW") << what << n;
    }
    for (const std::string& n : d.List()) {
      if (n.find(".RAW") != std::string::npos) continue;
      const std::string bytes = d.Read(n);
      if (n.find(".glb") != std::string::npos || n.find(".ply") != std::string::npos || n.find(".bin") != std::string::npos ||
          n.find(".stl") != std::string::npos || n.find(".png") != std::string::npos)
        continue;
      EXPECT_FALSE(Has(bytes, "inf") || Has(bytes, "nan")) << what << ": " << n;
      if (!fails && n == std::string("BIG.") + c.format && std::string(c.format) != "pov") {
        EXPECT_TRUE(Has(bytes, std::string(c.coordinate).replace(1, 1, "e+"))) << what << ": " << n;
      }
    }
  }
}

// A line of nine numbers is a triangle however many digits they have, within the reader's buffer,
// where it lies in the file: the same output as the same numbers written short.
TEST(ZoxconvFaults, NumbersOfAnyLengthOnATriangleLine) {
  auto longForm = [](const std::string& v) {   // "1" -> "1.000...0", "0.5" -> "0.5000...0": 300 characters
    const std::string s = v.find('.') == std::string::npos ? v + "." : v;
    return s + std::string(300 - s.size(), '0');
  };
  const std::string shortLine = "0 0 0 1 0 0 0.5 2 3 Holz\n";
  std::string longLine;
  for (const char* v : {"0", "0", "0", "1", "0", "0", "0.5", "2", "3"}) longLine += longForm(v) + " ";
  longLine += "Holz\n";
  std::string pad;
  while (pad.size() < 31900) pad += "0 0 0 1 0 0 0 1 0\n";
  struct Case {
    const char* what;
    std::string before;   // lines before the long one
  } cases[] = {{"first line", ""}, {"across the buffer's refill", pad}};
  for (const Case& c : cases) {
    TempDir d;
    d.Write("short/T.RAW", "Teil\n" + c.before + shortLine + "0 0 0 1 1 1 2 2 2\n");
    d.Write("long/T.RAW", "Teil\n" + c.before + longLine + "0 0 0 1 1 1 2 2 2\n");
    for (const char* format : {"obj", "obt"}) {
      RunResult s = Bounded({"-f", format, "short/T.RAW"}, d.path);
      RunResult l = Bounded({"-f", format, "long/T.RAW"}, d.path);
      ASSERT_EQ(s.exitCode, 0) << s.err;
      EXPECT_EQ(l.exitCode, 0) << c.what << " " << format << "\n" << l.err;
      const std::string out = std::string("T.") + (std::string(format) == "obj" ? "obj" : "OBT");
      EXPECT_EQ(d.Read("long/" + out), d.Read("short/" + out)) << c.what << " " << format;
    }
  }
}

// A worker killed in the middle of a write: the parent tells that input's end, removes what the
// worker left (its temporary file, a new .mtl without its .obj) and converts the rest.
TEST(ZoxconvFaults, WhatAKilledWorkerLeftIsRemoved) {
  for (const Caught& c : kCaught) {
    const char* format = c.format;
    const std::string big = Surface(c.triangles);
    TempDir d;
    std::vector<std::string> argv = {ZoxconvBinary(), "-j", "1", "--force", "--no-weld", "-f", format,
                                     "-s", "4096", "-o", "out"};
    const bool obj = std::string(format) == "obj";
    for (int i = 0; i < 4; ++i) {
      const std::string n = "in/O" + std::to_string(i) + ".RAW";
      d.Write(n, big);
      argv.push_back(n);
      // Old outputs to replace: a replacement goes through a temporary file beside them.
      if (obj) {
        d.Write("out/O" + std::to_string(i) + ".obj", "old obj");
        d.Write("out/O" + std::to_string(i) + ".mtl", "old mtl");
      }
    }
    fs::create_directories(d.path + "/out");
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, (d.path + "/out").c_str(), IN_CREATE), 0);
    ZoxChild child = StartProgram(argv, d.path);
    bool killed = false;
    // Each time the worker is seen writing (a file without a name yet, or a temporary file where
    // the file system makes no unnamed files), it is stopped; if it still is, it dies.
    for (int tries = 0; !killed && tries < 40; ++tries) {
      if (WaitForWriteIn(child.pid, d.path + "/out", ".zox-", kBound) == 0) break;
      const std::vector<pid_t> workers = ChildrenOf(child.pid);
      if (workers.size() != 1) continue;
      kill(workers[0], SIGSTOP);
      ASSERT_TRUE(WaitStopped(workers[0], kBound));
      if (HoldsUnnamedFileIn(workers[0], d.path + "/out") || AnyTemporary(d.path + "/out")) {
        kill(workers[0], SIGKILL);
        killed = true;
      }
      kill(workers[0], SIGCONT);
    }
    close(in);
    RunResult r = FinishZox(child, "", kBound);
    ASSERT_TRUE(killed) << format << ": no write was caught";
    EXPECT_EQ(r.exitCode, 1) << format << r.err;
    EXPECT_EQ(Count(r.err, "the conversion ended abnormally (signal 9)"), 1) << format << r.err;
    EXPECT_TRUE(Has(r.err, "zoxconv: 3 converted, 1 failed, 0 skipped\n")) << format << r.err;
    EXPECT_FALSE(AnyTemporary(d.path)) << format;
    // Every .obj with its .mtl, and no .mtl alone.
    std::set<std::string> objs, mtls;
    for (const std::string& n : Names(d.path + "/out")) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".obj") objs.insert(n.substr(0, n.size() - 4));
      if (n.size() > 4 && n.substr(n.size() - 4) == ".mtl") mtls.insert(n.substr(0, n.size() - 4));
    }
    EXPECT_EQ(objs, mtls) << format;
    EXPECT_EQ(Names(d.path + "/out").size(), obj ? 8u : 3u) << format;
    // The input whose worker was killed keeps its old pair whole.
    if (obj) {
      int old = 0;
      for (int i = 0; i < 4; ++i) {
        const std::string o = d.Read("out/O" + std::to_string(i) + ".obj"), m = d.Read("out/O" + std::to_string(i) + ".mtl");
        EXPECT_EQ(o == "old obj", m == "old mtl") << i;
        old += o == "old obj";
      }
      EXPECT_EQ(old, 1);
    }
  }
}

// A worker's small outputs wait, whole and without names, to land together. Caught while several
// wait: a worker killed outright leaves none of them and no temporary file, those inputs fail as
// any killed worker's input does, and a new worker gives every other input its output, whole; a
// signal to the run ends it with none of the waiting ones either.
TEST(ZoxconvFaults, OutputsWaitingToLandAreThereWholeOrNotAtAll) {
  constexpr int kInputs = 60;
  TempDir d;
  std::vector<std::string> inputs;
  for (int i = 0; i < kInputs; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "in/N%02d.OBT", i);
    d.Write(n, Obt(i + 1));
    inputs.push_back(n);
  }
  std::vector<std::string> args = {"-q", "-j", "1", "-o", "whole"};
  args.insert(args.end(), inputs.begin(), inputs.end());
  ASSERT_EQ(Bounded(args, d.path).exitCode, 0);   // what each output holds when nothing disturbs the run
  // Outputs wait only where there are syncs to save: on a disk. When the temporary folder is in
  // memory, in the folder the test runs in.
  std::string out = d.path + "/out", outside;
  if (InMemoryOnly(d.path)) {
    char here[] = "zoxtest-out-XXXXXX";
    ASSERT_TRUE(mkdtemp(here));
    outside = fs::absolute(here).string();
    out = outside + "/out";
    if (InMemoryOnly(outside)) {
      fs::remove_all(outside);
      GTEST_SKIP() << "no folder on a disk here";
    }
  }
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const int sig : {SIGKILL, SIGTERM}) {
    bool caught = false;
    for (int attempt = 0; attempt < 30 && !caught; ++attempt) {
      fs::remove_all(out);
      fs::create_directories(out);
      std::vector<std::string> argv = {ZoxconvBinary(), "-j", "1", "-o", out};
      argv.insert(argv.end(), inputs.begin(), inputs.end());
      ZoxChild child = StartProgram(argv, d.path);
      bool sawWorker = false;
      // Files without names, or named temporary files where the file system makes no unnamed ones.
      auto waiting = [&](pid_t worker) {
        int n = UnnamedFilesIn(worker, out);
        for (const std::string& name : Names(out)) n += name.rfind(".zox-", 0) == 0;
        return n;
      };
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kBound);
           !caught && std::chrono::steady_clock::now() < until;) {
        const std::vector<pid_t> workers = ChildrenOf(child.pid);
        if (workers.size() != 1) {
          if (sawWorker) break;   // the run has ended
          continue;
        }
        sawWorker = true;
        if (waiting(workers[0]) < 4) continue;
        kill(workers[0], SIGSTOP);
        ASSERT_TRUE(WaitStopped(workers[0], kBound));
        // Two outputs' files at least wait, none of them named.
        if (waiting(workers[0]) >= 4) {
          caught = true;
          // The run's signal to the worker too, as a terminal's goes to the group: it takes it
          // before it can land anything.
          kill(workers[0], sig);
          if (sig != SIGKILL) kill(child.pid, sig);
        }
        kill(workers[0], SIGCONT);
      }
      RunResult r = FinishZox(child, "", kBound);
      if (!caught) continue;
      ASSERT_FALSE(r.timedOut) << sig;
      EXPECT_FALSE(AnyTemporary(d.path)) << sig;
      EXPECT_FALSE(AnyTemporary(out)) << sig;
      int pairs = 0;
      for (const std::string& input : inputs) {
        const std::string stem = fs::path(input).stem().string();
        const bool obj = fs::exists(out + "/" + stem + ".obj"), mtl = fs::exists(out + "/" + stem + ".mtl");
        EXPECT_EQ(obj, mtl) << sig << " " << stem;
        if (!obj || !mtl) continue;
        ++pairs;
        EXPECT_EQ(read(out + "/" + stem + ".obj"), d.Read("whole/" + stem + ".obj")) << sig << " " << stem;
        EXPECT_EQ(read(out + "/" + stem + ".mtl"), d.Read("whole/" + stem + ".mtl")) << sig << " " << stem;
      }
      EXPECT_EQ(Names(out).size(), size_t(2 * pairs)) << sig;
      if (sig == SIGKILL) {
        const int failed = Count(r.err, "the conversion ended abnormally (signal 9)");
        EXPECT_GE(failed, 2) << r.err;
        EXPECT_EQ(pairs, kInputs - failed) << r.err;
        EXPECT_TRUE(Has(r.err, "zoxconv: " + std::to_string(kInputs - failed) + " converted, " +
                                   std::to_string(failed) + " failed, 0 skipped\n")) << r.err;
        EXPECT_EQ(r.exitCode, 1) << r.err;
      } else {
        EXPECT_TRUE(r.killedBy == SIGTERM || r.exitCode == 128 + SIGTERM) << r.exitCode << r.err;
        EXPECT_LE(pairs, kInputs - 2);
      }
    }
    EXPECT_TRUE(caught) << "no worker was caught with outputs waiting, signal " << sig;
  }
  if (!outside.empty()) fs::remove_all(outside);
}

// Out of memory fails that input in this program's words, and the run goes on: memory the
// machine will not give (a limit on the address space), and extended memory used up.
TEST(ZoxconvFaults, OutOfMemoryFailsThatInputOnly) {
  TempDir d;
  std::string huge = "Teil\n";
  char line[200];
  for (int i = 0; i < 150000; ++i) {
    std::snprintf(line, sizeof line, "%d.125 %d.5 1 %d.25 0 2 0 %d.75 3\n", i % 997, i % 991, i % 983, i % 977);
    huge += line;
  }
  d.Write("HUGE.RAW", huge);
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "0 0 0 1 0 0 0 1 0\n";   // 18000 points: four RAW pages
  d.Write("BIG.RAW", big);
  d.Write("SMALL.OBT", Obt(4));
  d.Write("SMALL.RAW", Raw(4));
  struct Case {
    const char* what;
    long limitKb;   // 0: none
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    const char* input;
  } cases[] = {
      // About 40 MB for HUGE (mostly the room the reader reserves), 21 MB for SMALL: a limit between.
      {"obj, the address space", 30000, {}, {"-j", "1", "--force", "HUGE.RAW", "SMALL.OBT"}, "HUGE.RAW"},
      // The menu's writers and the pictures read the page store in extended memory.
      {"obt, extended memory", 0, {{"ZOX_XMS_KB", "126"}}, {"-j", "1", "-f", "obt", "--force", "BIG.RAW", "SMALL.RAW"}, "BIG.RAW"},
      {"png, extended memory", 0, {{"ZOX_XMS_KB", "126"}}, {"-j", "1", "-f", "png", "--force", "BIG.RAW", "SMALL.OBT"}, "BIG.RAW"},
  };
  for (const Case& c : cases) {
    if (c.limitKb > 0 && SanitizerBuild()) continue;   // no memory limit there
    RunResult r = c.limitKb > 0 ? WithMemoryLimit(c.limitKb, c.args, d.path, c.env) : Bounded(c.args, d.path, c.env);
    ASSERT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, 1) << c.what << r.err;
    EXPECT_EQ(r.err, std::string("zoxconv: ") + c.input + ": out of memory\nzoxconv: 1 converted, 1 failed, 0 skipped\n")
        << c.what;
    EXPECT_FALSE(AnyTemporary(d.path));
  }
  // A sheet is one output: the first cell that finds no memory ends the run, said plainly, whether
  // it is drawn in the run's own process or in a worker.
  for (const char* jobs : {"1", "3"}) {
    RunResult r = Bounded({"-f", "sheet", "-j", jobs, "-o", "s.png", "SMALL.OBT", "BIG.RAW"}, d.path,
                          {{"ZOX_XMS_KB", "64"}});
    EXPECT_EQ(r.exitCode, 1) << jobs;
    EXPECT_EQ(r.out, "") << jobs;
    EXPECT_EQ(r.err, "zoxconv: SMALL.OBT: out of memory\nzoxconv: s.png: not written\n") << jobs;
    EXPECT_FALSE(d.Exists("s.png")) << jobs;
    EXPECT_FALSE(AnyTemporary(d.path)) << jobs;
  }
}

// One input is converted without a worker, so the core's fatal end happens in the run's own
// process: it must still be that input's failure in the worker's words (its reason, or the end's
// exit code), with the summary after it, exit code 1 and nothing left behind, as when the same
// input is the first of two and a worker converts it.
TEST(ZoxconvFaults, AFatalEndOfTheOneInputIsToldAsAWorkersIs) {
  TempDir d;
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "0 0 0 1 0 0 0 1 0\n";   // 18000 points: four RAW pages
  d.Write("BIG.RAW", big);
  d.Write("SMALL.OBT", Obt(4));
  const std::string badPool = "ZOX_XMS_KB: \"abc\" is not a whole number of KB from 0 to 4294967295\n";
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    std::vector<std::string> args;
    std::string before;   // what the core said on its way out
    std::string line;     // the input's line
  } cases[] = {
      {"extended memory used up", {{"ZOX_XMS_KB", "126"}}, {"-f", "png", "BIG.RAW"}, "", "BIG.RAW: out of memory"},
      {"obt, extended memory used up", {{"ZOX_XMS_KB", "126"}}, {"-f", "obt", "BIG.RAW"}, "", "BIG.RAW: out of memory"},
      {"an end with its own exit code", {{"ZOX_XMS_KB", "abc"}}, {"-f", "png", "SMALL.OBT"}, badPool,
       "SMALL.OBT: the conversion ended abnormally (exit code 2)"},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      const std::string what = std::string(c.what) + (json ? ", --json" : "");
      std::vector<std::string> args = {"--force", "-o", "out"};
      if (json) args.push_back("--json");
      args.insert(args.end(), c.args.begin(), c.args.end());
      fs::remove_all(d.path + "/out");
      const RunResult alone = Bounded(args, d.path, c.env);
      ASSERT_FALSE(alone.timedOut) << what;
      EXPECT_EQ(alone.exitCode, 1) << what << alone.err;
      const std::string input = c.args.back(), stem = input.substr(0, input.find('.'));
      const std::string output = "out/" + stem + "." + (c.args[1] == std::string("obt") ? "OBT" : c.args[1]);
      if (json) {
        EXPECT_EQ(alone.err, c.before) << what;
        EXPECT_EQ(alone.out, "{\"type\":\"result\",\"input\":\"" + input + "\",\"output\":\"" + output +
                                 "\",\"status\":\"failed\",\"message\":\"" + c.line + "\"}\n"
                                 "{\"type\":\"summary\",\"converted\":0,\"failed\":1,\"skipped\":0}\n")
            << what;
      } else {
        EXPECT_EQ(alone.err, c.before + "zoxconv: " + c.line + "\nzoxconv: 0 converted, 1 failed, 0 skipped\n") << what;
        EXPECT_EQ(alone.out, "") << what;
      }
      EXPECT_FALSE(fs::exists(d.path + "/" + output)) << what;
      EXPECT_FALSE(AnyTemporary(d.path)) << what;
      // The same input first of two: a worker converts it, and its line is the same.
      if (json) continue;
      args.push_back("SMALL.OBT");
      const RunResult two = Bounded(args, d.path, c.env);
      EXPECT_EQ(two.err.substr(0, c.before.size() + c.line.size() + 10), c.before + "zoxconv: " + c.line + "\n")
          << what << two.err;
    }
  }
}

TEST(ZoxconvFaults, ALongPathIsToldWhole) {
  TempDir d;
  std::string dir;
  for (int i = 0; i < 6; ++i) dir += std::string(200, char('a' + i)) + "/";
  d.Write(dir + "BAD.RAW", "0 0 0 1 0 0 0 1 0\n1 0 0 1 0 0 0 zero 0\n");
  for (const char* format : {"obj", "png"}) {
    RunResult r = Bounded({"-j", "2", "-f", format, dir + "BAD.RAW"}, d.path);
    EXPECT_EQ(r.exitCode, 1) << format;
    EXPECT_EQ(r.err, "zoxconv: " + dir + "BAD.RAW:2: not a number\nzoxconv: 0 converted, 1 failed, 0 skipped\n")
        << format;
  }
}

TEST(ZoxconvFaults, OutputFileAndOutputsThatAreNoFiles) {
  TempDir d;
  d.Write("A.OBT", Obt(6));
  // One input named twice is one input: -o names its file.
  RunResult r = Bounded({"-o", "out.png", "A.OBT", "./A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fs::is_regular_file(d.path + "/out.png"));
  EXPECT_EQ(d.Read("out.png").substr(1, 3), "PNG");
  // A device or a pipe is no place for outputs; the run says so and writes nothing.
  for (const char* where : {"/dev/stdout", "/dev/null"}) {
    r = Bounded({"-o", where, "A.OBT"}, d.path);
    EXPECT_EQ(r.exitCode, 2) << where;
    EXPECT_EQ(r.err, std::string("zoxconv: -o ") + where +
                         ": is a device or pipe, not a directory; outputs go into files only (-o names their "
                         "directory, or with one input the output file by a format's extension; -o - is standard "
                         "output)\n"
                         "Try 'zoxconv --help' for more information.\n")
        << where;
    EXPECT_EQ(r.out, "") << where;
  }
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "out.png"}));
}

// A thumbnail run killed outright while it draws: its output file is made only when the picture is
// ready to be written, so no empty temporary file stands beside the output meanwhile or after. One
// input is drawn by the run's own process, the first of two by a worker.
TEST(ZoxconvFaults, ARunKilledWhileItDrawsLeavesNoEmptyFile) {
  for (const bool alone : {true, false}) {
    TempDir d;
    d.Write("in/A.RAW", Surface(30000));
    d.Write("in/B.RAW", Surface(30000));
    fs::create_directories(d.path + "/out");
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, (d.path + "/in").c_str(), IN_CLOSE_NOWRITE), 0);
    std::vector<std::string> args = {ZoxconvBinary(), "-f", "png", "-s", "4096", "-j", "1", "-o", "out", "in/A.RAW"};
    if (!alone) args.push_back("in/B.RAW");
    ZoxChild child = StartProgram(args, d.path);
    // The input read, the drawing goes on: the process that draws is stopped there.
    const std::vector<std::string> read = Events(in, kBound * 1000);
    close(in);
    ASSERT_FALSE(read.empty()) << alone;
    const std::vector<pid_t> workers = ChildrenOf(child.pid);
    ASSERT_EQ(workers.size(), alone ? 0u : 1u);
    const pid_t drawer = alone ? child.pid : workers[0];
    kill(drawer, SIGSTOP);
    ASSERT_TRUE(WaitStopped(drawer, kBound));
    EXPECT_EQ(EmptyTemporaries(d.path + "/out"), std::vector<std::string>{}) << alone;
    kill(drawer, SIGKILL);
    kill(child.pid, SIGKILL);
    RunResult r = FinishZox(child, "", kBound);
    EXPECT_EQ(r.killedBy, SIGKILL) << alone;
    EXPECT_EQ(EmptyTemporaries(d.path + "/out"), std::vector<std::string>{}) << alone;
  }
}

// A signal ends a conversion wherever it is, not only where it next writes: stopped after it has
// read its input (while it makes the output in memory), signalled, let go, it makes no file any
// more. One input is converted by the run's own process, which takes the signal itself; the first
// of two by a worker, which gets it from the parent.
TEST(ZoxconvFaults, ASignalEndsAConversionBeforeItWritesAgain) {
  for (const bool alone : {true, false}) {
    for (const Caught& c : kCaught) {
      const std::string what = std::string(c.format) + (alone ? ", one input" : ", two inputs");
      TempDir d;
      d.Write("in/A.RAW", Surface(c.triangles));
      d.Write("in/B.RAW", Surface(c.triangles));
      constexpr int kAttempts = 8;
      for (int attempt = 1;; ++attempt) {
        fs::remove_all(d.path + "/out");
        fs::create_directories(d.path + "/out");
        const int in = inotify_init1(IN_CLOEXEC), out = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(out, 0);
        ASSERT_GE(inotify_add_watch(in, (d.path + "/in").c_str(), IN_CLOSE_NOWRITE), 0);
        ASSERT_GE(inotify_add_watch(out, (d.path + "/out").c_str(), IN_CREATE), 0);
        std::vector<std::string> args = {ZoxconvBinary(), "-j", "1", "-f", c.format, "-s", "4096",
                                         "-o", "out", "in/A.RAW"};
        if (!alone) args.push_back("in/B.RAW");
        ZoxChild child = StartProgram(args, d.path);
        const bool read = !Events(in, kBound * 1000).empty();
        const std::vector<pid_t> workers = ChildrenOf(child.pid);
        ASSERT_TRUE(read) << what;
        ASSERT_EQ(workers.size(), alone ? 0u : 1u) << what;
        const pid_t converter = alone ? child.pid : workers[0];
        kill(converter, SIGSTOP);
        ASSERT_TRUE(WaitStopped(converter, kBound));
        const bool early = Events(out, -1).empty();   // nothing written yet: caught in the middle
        kill(child.pid, SIGINT);
        kill(converter, SIGCONT);
        RunResult r = FinishZox(child, "", kBound);
        const std::vector<std::string> after = Events(out, -1);
        close(in);
        close(out);
        ASSERT_FALSE(r.timedOut) << what;
        EXPECT_EQ(r.exitCode, 128 + SIGINT) << what << r.err;
        EXPECT_EQ(r.err, "") << what;
        if (!early && attempt < kAttempts) continue;   // woken too late: it was writing already
        ASSERT_TRUE(early) << what << ": the conversion was never caught before it wrote";
        EXPECT_EQ(after, std::vector<std::string>{}) << what;
        EXPECT_EQ(Names(d.path + "/out"), std::vector<std::string>{}) << what;
        break;
      }
    }
  }
}
