// zoxconv -f png and -f sheet through the real binary: pictures by their pixels and sizes, the
// sheet's grid, faulty inputs told with their line and drawn as such, outputs not replaced
// without --force, sheets whose cells the workers draw (the same bytes as -j 1, a worker that
// ends, a signal); and the manual pages naming every option the programs know.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <zlib.h>

#include "tests/support/procwatch.h"
#include "tests/support/runprog.h"
#include "tests/support/zoxrun.h"

namespace {

// Upright in the front plane: 100 along x, 50 up along z.
const std::string kUpright = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 0 50\n1\n0 1 2 3\n");
const std::string kBroken = Dos("HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 0 50\n1\n0 1 7 3\n");

TEST(ZoxconvPng, OnePicturePerInputBesideIt) {
  TempDir d;
  d.Write("UP.OBT", kUpright);
  d.Write("up2.obt", kUpright);
  const RunResult r = RunZoxconv({"-f", "png", "-s", "64", "--view=front", "--colour", "UP.OBT", "up2.obt"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: 2 converted, 0 failed, 0 skipped\n");
  for (const char* png : {"UP.png", "up2.png"}) {
    const Snapshot s = ReadSnapshot(d.path + "/" + png);
    ASSERT_TRUE(s.ok) << png;
    EXPECT_EQ(s.w, 64);
    EXPECT_EQ(s.h, 64);
    // The corners the front view puts at (4, 44), (58, 44) and (4, 18), in colour 3's yellow.
    EXPECT_EQ(s.at(4, 44), 14);
    EXPECT_EQ(s.at(58, 44), 14);
    EXPECT_EQ(s.at(4, 18), 14);
    // 55 + 27 + 55 pixels less the three corners, and the slant's second pixel (57, 44) lies
    // on the base line.
    EXPECT_EQ(s.Count(14), 55 + 27 + 55 - 3 - 1);
  }
  // Only the pictures came: no temporary file is left beside them.
  EXPECT_EQ(d.List(), (std::vector<std::string>{"UP.OBT", "UP.png", "up2.obt", "up2.png"}));
}

TEST(ZoxconvPng, FaultyInputsAndExistingOutputs) {
  TempDir d;
  d.Write("GOOD.OBT", kUpright);
  d.Write("BAD.OBT", kBroken);
  d.Write("OLD.OBT", kUpright);
  d.Write("OLD.png", "keep me");
  const RunResult r = RunZoxconv({"-f", "png", "GOOD.OBT", "BAD.OBT", "OLD.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zoxconv: BAD.OBT:8: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("OLD.png: exists; not replaced (use --force)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("1 converted, 2 failed"), std::string::npos) << r.err;
  EXPECT_TRUE(d.Exists("GOOD.png"));
  EXPECT_FALSE(d.Exists("BAD.png"));
  EXPECT_EQ(d.Read("OLD.png"), "keep me");
  const RunResult forced = RunZoxconv({"-f", "png", "--force", "-q", "OLD.OBT"}, d.path);
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(ReadSnapshot(d.path + "/OLD.png").w, 256);
}

TEST(ZoxconvSheet, GridOfTheInputsWithAFaultyCell) {
  TempDir d;
  for (const char* n : {"A.OBT", "B.OBT", "C.OBT", "E.OBT", "F.OBT"}) d.Write(std::string("objs/") + n, kUpright);
  d.Write("objs/D.OBT", kBroken);
  const RunResult r = RunZoxconv({"-f", "sheet", "--columns=4", "-s", "100", "-o", "s.png", "objs"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zoxconv: objs/D.OBT:8: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("5 converted, 1 failed"), std::string::npos) << r.err;
  const Snapshot s = ReadSnapshot(d.path + "/s.png");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.w, 400);
  EXPECT_EQ(s.h, 200);
  // Every filled cell is framed in colour 7 and has lines of colour 15 inside; the two cells
  // after the last input stay black.
  for (int c = 0; c < 6; ++c) {
    const int x = (c % 4) * 100, y = (c / 4) * 100;
    EXPECT_EQ(s.at(x, y + 50), 7) << c;
    EXPECT_GT(s.Count(15, x + 1, y + 1, x + 98, y + 98), 30) << c;
  }
  EXPECT_EQ(s.Count(0, 200, 100, 399, 199), 200L * 100);
  // The default name, and a second run that may not replace it.
  const RunResult plain = RunZoxconv({"-f", "sheet", "-q", "objs/A.OBT"}, d.path);
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(ReadSnapshot(d.path + "/sheet.png").w, 256);
  const RunResult again = RunZoxconv({"-f", "sheet", "objs/B.OBT"}, d.path);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("sheet.png: exists; not replaced"), std::string::npos) << again.err;
}

std::string Slurp(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  std::stringstream s;
  s << i.rdbuf();
  return s.str();
}

// The image data of a PNG file inflated by zlib itself, its check value included; empty when
// the stream is not whole and right.
std::string InflatedData(const std::string& path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string data;
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    const size_t n = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
    if (bytes.compare(at + 4, 4, "IDAT") == 0) data += bytes.substr(at + 8, n);
    at += 12 + n;
  }
  std::string out(size, '\0');
  uLongf got = uLongf(size);
  const int r = uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(data.data()),
                           uLong(data.size()));
  return r == Z_OK && got == size ? out : std::string();
}

// With -j the cells are drawn by several worker processes: a tall sheet (many bands, cells taken
// out of order by the workers) is the same file as the one -j 1 draws in the run's own process,
// read back whole by libpng and by zlib.
TEST(ZoxconvSheet, TheCellsDrawnByWorkersMakeTheSameFile) {
  TempDir d;
  for (int i = 0; i < 240; ++i) {
    // Each cell its own triangle, so that no two cells are alike.
    const std::string obt = "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n" + std::to_string(i % 17) + " 0 " +
                            std::to_string(10 + i) + "\n1\n0 1 2 3\n";
    d.Write("objs/" + std::to_string(1000 + i) + ".OBT", i == 77 ? kBroken : Dos(obt));
  }
  Snapshot one;
  std::string oneFile, oneErr;
  for (const char* jobs : {"1", "3", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("s") + jobs + ".png";
    const RunResult r = RunZoxconv({"-f", "sheet", "-q", "-j", jobs, "-s", "64", "-o", out, "objs"}, d.path);
    EXPECT_EQ(r.exitCode, 1) << r.err;   // the broken cell
    const Snapshot s = ReadSnapshot(d.path + "/" + out);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.w, 256);
    ASSERT_EQ(s.h, 60 * 64);
    // What zlib says of the stream, its check value among it (libpng stops at the last row).
    EXPECT_FALSE(InflatedData(d.path + "/" + out, size_t(s.h) * (size_t(s.w) + 1)).empty());
    if (one.pix.empty()) {
      one = s;
      oneFile = d.Read(out);
      oneErr = r.err;
      EXPECT_GT(s.Count(15), 240L * 30);
      continue;
    }
    EXPECT_TRUE(s.pix == one.pix);
    EXPECT_TRUE(s.pal == one.pal);
    EXPECT_TRUE(d.Read(out) == oneFile);
    EXPECT_EQ(r.err, oneErr);
  }
}

// Every kind of input between the good ones, each faulty sample and a file without triangles, in
// several styles: the workers' sheet is byte for byte the one drawn in the run's own process,
// with the same faulty cells, the same lines in the same order, and the same counts.
TEST(ZoxconvSheet, WorkersDrawEveryKindOfCellAsTheRunItselfDoes) {
  TempDir d;
  std::vector<std::string> kinds;
  for (const auto& e : std::filesystem::directory_iterator(SourceDir() + "/samples"))
    if (e.is_regular_file()) kinds.push_back(e.path().string());
  for (const auto& e : std::filesystem::directory_iterator(SourceDir() + "/samples/bad"))
    kinds.push_back(e.path().string());
  std::sort(kinds.begin(), kinds.end());
  ASSERT_GE(kinds.size(), 15u);
  int n = 0, faulty = 0;
  for (int round = 0; round < 3; ++round) {
    for (const std::string& k : kinds) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d", n++);
      d.Write("objs/" + std::string(name) + std::filesystem::path(k).filename().string(), Slurp(k));
      faulty += k.find("/bad/") != std::string::npos;
    }
    d.Write("objs/" + std::to_string(n++) + "EMPTY.RAW", "no triangles here\n");
    ++faulty;
  }
  const std::vector<std::vector<std::string>> styles = {
      {"-v"}, {"--view=four", "--colour", "-s", "96"}, {"--invert", "-s", "100", "--columns=7", "--view=top"}};
  for (const auto& style : styles) {
    std::string reference, referenceErr;
    for (const char* jobs : {"1", "2", "4", "16"}) {
      SCOPED_TRACE(std::string(jobs) + " " + style[0]);
      std::vector<std::string> args = {"-f", "sheet", "--force", "-j", jobs, "-o", "s.png", "objs"};
      args.insert(args.end(), style.begin(), style.end());
      const RunResult r = RunZoxconv(args, d.path);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find("zoxconv: " + std::to_string(n - faulty) + " converted, " + std::to_string(faulty) +
                           " failed, 0 skipped\n"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("EMPTY.RAW: no triangles\n"), std::string::npos) << r.err;
      const std::string sheet = d.Read("s.png");
      ASSERT_TRUE(ReadSnapshot(d.path + "/s.png").ok);
      if (reference.empty()) {
        reference = sheet;
        referenceErr = r.err;
        continue;
      }
      EXPECT_TRUE(sheet == reference);
      EXPECT_EQ(r.err, referenceErr);
    }
  }
}

// The processor time pid has had, in clock ticks; -1 when it is gone.
long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(all.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int k = 3; k <= 15 && rest >> field; ++k) {
    if (k == 14) utime = std::stol(field);
    if (k == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// A worker that ends without a word (here killed from outside) takes the sheet with it: said so,
// with the input whose cell it held, and neither a half sheet nor a temporary file is left. When it
// held no cell at that moment, the other draws on and the sheet is whole; small cells keep the
// workers busy, so that a few tries find one in the middle of a cell.
TEST(ZoxconvSheet, AWorkerThatEndsAbnormallyFailsTheSheetPlainly) {
  TempDir d;
  const std::string sphere = Slurp(SourceDir() + "/samples/SPHERE.OBT");
  for (int i = 0; i < 1000; ++i) d.Write("objs/" + std::to_string(1000 + i) + ".OBT", sphere);
  bool failed = false;
  for (int attempt = 0; attempt < 5 && !failed; ++attempt) {
    ZoxChild child =
        StartProgram({ZoxconvBinary(), "-f", "sheet", "-q", "-j", "2", "-s", "32", "-o", "s.png", "objs"}, d.path);
    std::vector<pid_t> workers;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (workers.empty() && kill(child.pid, 0) == 0 && std::chrono::steady_clock::now() < until)
      workers = ChildrenOf(child.pid);
    // Once it has drawn for a while (a worker starts idle, before its first cell comes).
    while (!workers.empty() && CpuTicks(workers[0]) < 2 && kill(child.pid, 0) == 0 &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    if (!workers.empty()) kill(workers[0], SIGKILL);
    const RunResult r = FinishZox(child, "", 60);
    ASSERT_FALSE(r.timedOut);
    if (r.exitCode == 0) {
      EXPECT_EQ(ReadSnapshot(d.path + "/s.png").h, 250 * 32) << r.err;
      std::filesystem::remove(d.path + "/s.png");
      continue;
    }
    failed = true;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("zoxconv: s\\.png: the cell of objs/1[0-9]{3}\\.OBT could not be "
                                                   "drawn: its worker process ended \\(signal 9\\)\n")))
        << r.err;
    EXPECT_EQ(d.List(), std::vector<std::string>{"objs"});
  }
  EXPECT_TRUE(failed) << "no worker was caught in the middle of a cell";
}

// The state letter of pid (R running, S sleeping, T stopped, Z zombie), or 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = all.rfind(')');
  return close == std::string::npos || close + 2 >= all.size() ? 0 : all[close + 2];
}

// Workers that all end between two cells (here killed while the run is stopped and they wait for
// their next cell): the run draws the rest itself, and the sheet is the one -j 1 draws.
TEST(ZoxconvSheet, WhenNoWorkerIsLeftTheRunDrawsTheRestItself) {
  TempDir d;
  const std::string sphere = Slurp(SourceDir() + "/samples/SPHERE.OBT");
  // Spheres keep the workers busy; a triangle of its own every few cells tells the cells apart.
  for (int i = 0; i < 1000; ++i) {
    const std::string own = "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n" + std::to_string(i % 23) + " 0 " +
                            std::to_string(10 + i) + "\n1\n0 1 2 3\n";
    d.Write("objs/" + std::to_string(1000 + i) + ".OBT", i % 5 == 3 ? Dos(own) : sphere);
  }
  d.Write("objs/1500.OBT", kBroken);
  const RunResult one = RunZoxconv({"-f", "sheet", "-j", "1", "-s", "32", "-o", "one.png", "objs"}, d.path);
  ASSERT_EQ(one.exitCode, 1) << one.err;
  ZoxChild child = StartProgram({ZoxconvBinary(), "-f", "sheet", "-j", "2", "-s", "32", "-o", "s.png", "objs"}, d.path);
  std::vector<pid_t> workers;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (workers.size() < 2 && kill(child.pid, 0) == 0 && std::chrono::steady_clock::now() < until)
    workers = ChildrenOf(child.pid);
  ASSERT_EQ(workers.size(), 2u) << "the workers were not seen";
  while (CpuTicks(workers[0]) < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  kill(child.pid, SIGSTOP);
  ASSERT_TRUE(WaitStopped(child.pid, 20));
  // Stopped, the parent hands out no cell: the workers finish theirs and wait, sleeping, their
  // processor time standing still.
  for (pid_t w : workers) {
    long before = -2;
    while (std::chrono::steady_clock::now() < until) {
      const long now = CpuTicks(w);
      if (now == before && ProcessState(w) == 'S') break;
      before = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    kill(w, SIGKILL);
  }
  kill(child.pid, SIGCONT);
  const RunResult r = FinishZox(child, "", 60);
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1);   // the broken cell
  EXPECT_EQ(r.err, one.err);
  EXPECT_TRUE(d.Read("s.png") == d.Read("one.png"));
}

// A terminating signal while the workers draw: the run ends with 128 + the signal, the workers
// with it (from the parent alone, or from a terminal as well, as Ctrl-C sends it to all), and no
// sheet or temporary file is left.
TEST(ZoxconvSheet, ASignalWhileTheWorkersDrawEndsTheRunInOrder) {
  TempDir d;
  const std::string sphere = Slurp(SourceDir() + "/samples/SPHERE.OBT");
  for (int i = 0; i < 1000; ++i) d.Write("objs/" + std::to_string(1000 + i) + ".OBT", sphere);
  for (const auto& [sig, toAll] : std::vector<std::pair<int, bool>>{{SIGTERM, false}, {SIGINT, true}}) {
    bool cut = false;
    for (int attempt = 0; attempt < 5 && !cut; ++attempt) {
      SCOPED_TRACE(std::to_string(sig) + (toAll ? " to all" : ""));
      ZoxChild child =
          StartProgram({ZoxconvBinary(), "-f", "sheet", "-q", "-j", "3", "-s", "32", "-o", "s.png", "objs"}, d.path);
      std::vector<pid_t> workers;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (workers.size() < 3 && kill(child.pid, 0) == 0 && std::chrono::steady_clock::now() < until)
        workers = ChildrenOf(child.pid);
      kill(child.pid, sig);
      if (toAll)
        for (pid_t w : workers) kill(w, sig);
      const RunResult r = FinishZox(child, "", 60);
      ASSERT_FALSE(r.timedOut);
      for (pid_t w : workers) EXPECT_NE(kill(w, 0), 0) << "worker " << w << " still there";
      if (r.exitCode == 0) {   // the run was done before the signal came
        std::filesystem::remove(d.path + "/s.png");
        continue;
      }
      cut = true;
      EXPECT_EQ(r.exitCode, 128 + sig);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(d.List(), std::vector<std::string>{"objs"});
    }
    EXPECT_TRUE(cut) << "the run was never cut short";
  }
}

TEST(ZoxconvSheet, OutputDirectoriesAreMadeAndADirectoryGetsSheetPng) {
  TempDir d;
  d.Write("objs/A.OBT", kUpright);
  const struct {
    const char* output;
    const char* made;
  } cases[] = {{"new/sub/s.png", "new/sub/s.png"}, {"dir/", "dir/sheet.png"}, {"objs", "objs/sheet.png"}};
  for (const auto& c : cases) {
    const RunResult r = RunZoxconv({"-f", "sheet", "-q", "-o", c.output, "objs/A.OBT"}, d.path);
    EXPECT_EQ(r.exitCode, 0) << c.output << ": " << r.err;
    EXPECT_EQ(ReadSnapshot(d.path + "/" + c.made).w, 256) << c.output;
  }
}

// A manual page writes "-" as "\-".
std::string Roff(const std::string& option) { return std::regex_replace(option, std::regex("-"), "\\-"); }

TEST(ManualPages, NameEveryOption) {
  TempDir d;
  const RunResult help = RunZoxconv({"--help"}, d.path);
  ASSERT_EQ(help.exitCode, 0);
  const std::string conv = Slurp(SourceDir() + "/data/zoxconv.1");
  std::set<std::string> options;
  const std::regex opt("(^|[ ,])(--?[a-z][a-z-]*)");
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), opt), end; it != end; ++it)
    options.insert((*it)[2]);
  EXPECT_GE(options.size(), 20u);
  for (const std::string& o : options) EXPECT_NE(conv.find(Roff(o)), std::string::npos) << "zoxconv.1 lacks " << o;

  const std::string zox = Slurp(SourceDir() + "/data/zox.1");
  for (const char* o : {"-V", "-O", "-R", "-3", "-4", "-G", "-M", "-S", "-F", "-I", "-E", "--help", "--version",
                        "ZOX_DISPLAY", "ZOX_KEYS", "ZOX_SNAPSHOT", "ZOX_XMS_KB", "EXIT STATUS", "KEYS"})
    EXPECT_NE(zox.find(Roff(o)), std::string::npos) << "zox.1 lacks " << o;
}

}  // namespace
