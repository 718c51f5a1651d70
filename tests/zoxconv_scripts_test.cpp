// End-to-end tests of zoxconv in scripts: inputs from a list, one output on standard output,
// --info and --json, --update, --shard, and GNU parallel sharing one folder between jobs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

// Four points, two triangles in colours 4 and 1.
const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";
// Two named objects with textures; the second name has a code page 437 umlaut (0x84).
const std::string SmallRaw =
    "Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\nD\x84" "ch\n0 0 1 1 0 1 0.125 1 1.000001 Ziegel\n"
    "0 0 1 1 0 1 0.125 1 1.000001 Ziegel\n";

// Its second point line holds a letter: "faulty point line" at line 5.
const std::string BadObt = "HM_OBT\n1.0\n3\n0 0 0\n1 x 0\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

RunResult RunWithInput(const std::vector<std::string>& args, const std::string& dir, const std::string& in) {
  std::vector<std::string> argv = {ZoxconvBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  ZoxChild child = StartProgram(argv, dir);
  return FinishZox(child, in);
}

// An OBT of n triangles in a strip, big enough in every format to fill a pipe many times over.
std::string StripObt(int n) {
  std::string s = "HM_OBT\n1.000000\n" + std::to_string(n + 2) + "\n";
  for (int i = 0; i < n + 2; ++i)
    s += std::to_string(i % 1000 * 10) + " " + std::to_string(i / 1000 * 20 + i % 2 * 10) + " 0\n";
  s += std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " 3\n";
  return s;
}

// Every line of text checked by Python's JSON reader: the objects' "type" fields, one per line.
std::vector<std::string> JsonTypes(const TempDir& d, const std::string& text) {
  d.Write("lines.jsonl", text);
  RunResult r = RunProgram("python3",
                           {"-c",
                            "import json,sys\n"
                            "for l in open(sys.argv[1], encoding='utf-8'):\n"
                            "    print(json.loads(l)['type'])\n",
                            d.path + "/lines.jsonl"},
                           d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err << text;
  std::vector<std::string> types;
  size_t start = 0;
  for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
    types.push_back(r.out.substr(start, nl - start));
  return types;
}

// A Python expression over the JSON lines (as a list "L"), printed.
std::string JsonQuery(const TempDir& d, const std::string& text, const std::string& expr) {
  d.Write("lines.jsonl", text);
  RunResult r = RunProgram("python3",
                           {"-c",
                            "import json,sys\n"
                            "L=[json.loads(l) for l in open(sys.argv[1], encoding='utf-8')]\n"
                            "print(" + expr + ")\n",
                            d.path + "/lines.jsonl"},
                           d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return r.out;
}

timespec MtimeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mtim;
}

void SetMtime(const std::string& path, time_t sec) {
  timespec t[2] = {{sec, 0}, {sec, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, 0), 0) << path;
}

}  // namespace

TEST(ZoxconvScripts, HelpNamesTheScriptOptions) {
  TempDir d;
  RunResult h = RunZoxconv({"--help"}, d.path);
  for (const char* opt : {"--files-from", "--null", "-o -", "--update", "--shard", "--info", "--json"})
    EXPECT_TRUE(Has(h.out, opt)) << opt;
}

TEST(ZoxconvFileLists, NamesAreTakenAsGivenOneALineOrNulSeparated) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string list;   // written to list.txt; fed to standard input as well
    std::vector<std::string> outputs;
  } cases[] = {
      {"lines, an empty one skipped, a last one without its end",
       {"--files-from=list.txt"}, "A.OBT\n\nwith space.OBT\n-dash.OBT", {"A.obj", "with space.obj", "-dash.obj"}},
      {"standard input", {"--files-from", "-"}, "A.OBT\n-dash.OBT\n", {"A.obj", "-dash.obj"}},
      {"NUL-separated, a newline inside a name", {"-0", "--files-from=list.txt"},
       std::string("new\nline.OBT\0\0A.OBT\0", 20), {"new\nline.obj", "A.obj"}},
      {"a star in a listed name is part of the name", {"--files-from=list.txt"}, "st*r.OBT\n", {"st*r.obj"}},
      {"the arguments first, then the list", {"A.OBT", "--files-from=list.txt"}, "-dash.OBT\n",
       {"A.obj", "-dash.obj"}},
  };
  for (const Case& c : cases) {
    TempDir d;
    for (const char* n : {"A.OBT", "with space.OBT", "-dash.OBT", "new\nline.OBT", "st*r.OBT", "stXr.OBT"})
      d.Write(n, SmallObt);
    d.Write("list.txt", c.list);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-f", "obj", "-v"});
    RunResult r = RunWithInput(args, d.path, c.list);
    EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.err;
    EXPECT_TRUE(Has(r.err, std::to_string(c.outputs.size()) + " converted, 0 failed")) << c.what << r.err;
    for (const std::string& o : c.outputs) EXPECT_TRUE(d.Exists(o)) << c.what << ": " << o;
    // The inputs in the order the list gives them: the verbose lines name their outputs so.
    if (c.outputs.size() > 1) {
      EXPECT_LT(r.err.find(c.outputs.front()), r.err.find(c.outputs.back())) << c.what;
    }
    EXPECT_FALSE(d.Exists("stXr.obj")) << c.what;
  }
}

TEST(ZoxconvFileLists, UnreadableOrEmptyLists) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  RunResult missing = RunZoxconv({"--files-from=nothing.txt"}, d.path);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_TRUE(Has(missing.err, "zoxconv: cannot read the list of inputs nothing.txt: ")) << missing.err;
  mkdir((d.path + "/adir").c_str(), 0777);
  RunResult dir = RunZoxconv({"--files-from=adir"}, d.path);
  EXPECT_EQ(dir.exitCode, 2) << dir.err;
  EXPECT_TRUE(Has(dir.err, "cannot read the list of inputs adir")) << dir.err;
  // find that found nothing: a run of nothing, not a usage error.
  RunResult empty = RunWithInput({"--files-from=-"}, d.path, "\n\n");
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_TRUE(Has(empty.err, "0 converted, 0 failed, 0 skipped")) << empty.err;
  EXPECT_FALSE(d.Exists("A.obj"));
}

TEST(ZoxconvStandardOutput, TheOneOutputIsTheFileARunWouldWrite) {
  struct Case {
    const char* format;
    const char* input;
    const char* file;   // what a run into a directory writes
  } cases[] = {
      {"stl", "A.OBT", "A.stl"}, {"ply", "A.OBT", "A.ply"}, {"glb", "A.OBT", "A.glb"}, {"dxf", "B.RAW", "B.dxf"},
      {"pov", "B.RAW", "B.pov"}, {"obt", "B.RAW", "B.OBT"}, {"raw", "A.OBT", "A.RAW"}, {"png", "A.OBT", "A.png"},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    d.Write("B.RAW", SmallRaw);
    RunResult file = RunZoxconv({"-q", "-f", c.format, "-o", "files", c.input}, d.path);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    RunResult out = RunZoxconv({"-q", "-f", c.format, "-o", "-", c.input}, d.path);
    EXPECT_EQ(out.exitCode, 0) << c.format << out.err;
    EXPECT_EQ(out.err, "") << c.format;
    EXPECT_FALSE(out.out.empty()) << c.format;
    EXPECT_TRUE(out.out == d.Read(std::string("files/") + c.file)) << c.format;
    EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "B.RAW", "files"})) << c.format;
  }
  // The picture on standard output is a picture.
  TempDir d;
  d.Write("A.OBT", SmallObt);
  RunResult png = RunZoxconv({"-f", "png", "-s", "64", "-o", "-", "A.OBT"}, d.path);
  d.Write("got.png", png.out);
  Snapshot s = ReadSnapshot(d.path + "/got.png");
  EXPECT_TRUE(s.ok);
  EXPECT_EQ(s.w, 64);
}

TEST(ZoxconvStandardOutput, ObjComesWithoutItsMaterialLibrary) {
  TempDir d;
  d.Write("B.RAW", SmallRaw);
  ASSERT_EQ(RunZoxconv({"-q", "-o", "files", "B.RAW"}, d.path).exitCode, 0);
  std::string expected = d.Read("files/B.obj");
  const std::string lib = "mtllib B.mtl\n";
  ASSERT_TRUE(Has(expected, lib));
  expected.erase(expected.find(lib), lib.size());
  RunResult out = RunZoxconv({"-o", "-", "B.RAW"}, d.path);
  EXPECT_EQ(out.exitCode, 0) << out.err;
  EXPECT_EQ(out.out, expected);
  EXPECT_EQ(Count(out.out, "usemtl "), 2);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"B.RAW", "files"}));   // no -.obj, no .mtl
  // A file named "-" in the folder is neither read as a target nor replaced.
  d.Write("-", "mine");
  EXPECT_EQ(RunZoxconv({"-q", "-f", "stl", "-o", "-", "B.RAW"}, d.path).exitCode, 0);
  EXPECT_EQ(d.Read("-"), "mine");
}

TEST(ZoxconvStandardOutput, MoreThanOneOutputIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-o", "-", "A.OBT", "C.OBT"}, "-o - takes a single input"},
      {{"-o", "-", "in"}, "-o - takes a single input"},   // a folder of two
      {{"-o", "-", "in/*"}, "-o - takes a single input"},
      {{"-o", "-", "--files-from=list.txt"}, "-o - takes a single input"},
      {{"-f", "sheet", "-o", "-", "A.OBT"}, "-o -: format sheet is not one file"},
      {{"-f", "gltf", "-o", "-", "A.OBT"}, "-o -: format gltf is not one file"},   // and its .bin
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    d.Write("C.OBT", SmallObt);
    d.Write("in/X.OBT", SmallObt);
    d.Write("in/Y.OBT", SmallObt);
    d.Write("list.txt", "A.OBT\nC.OBT\n");
    RunResult r = RunZoxconv(c.args, d.path);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(Has(r.err, std::string("zoxconv: ") + c.says)) << r.err;
    EXPECT_EQ(r.out, "") << c.says;
    EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "C.OBT", "in", "list.txt"})) << c.says;
  }
}

TEST(ZoxconvStandardOutput, AClosedPipeEndsTheRunAsItsSignalDoes) {
  // The reader is gone before the first byte: each format's output is far more than a pipe holds.
  for (const char* format : {"dxf", "stl", "obj", "raw"}) {
    TempDir d;
    d.Write("BIG.OBT", StripObt(20000));
    const std::string script = "exec 3>&1; \"$0\" -f " + std::string(format) +
                               " -o - BIG.OBT 2>err.txt | exec 0<&-; echo ${PIPESTATUS[0]} >&3";
    RunResult r = RunProgram("bash", {"-c", script, ZoxconvBinary()}, d.path);
    EXPECT_EQ(r.out, "141\n") << format << d.Read("err.txt");
    EXPECT_EQ(d.Read("err.txt"), "") << format;
    EXPECT_EQ(d.List(), (std::vector<std::string>{"BIG.OBT", "err.txt"})) << format;
  }
  // No standard output at all: a failure, and never a file named "-".
  TempDir d;
  d.Write("A.OBT", SmallObt);
  RunResult r = RunProgram("bash", {"-c", "exec \"$0\" -f stl -o - A.OBT >&-", ZoxconvBinary()}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: standard output: Bad file descriptor\n");
  EXPECT_EQ(d.List(), std::vector<std::string>{"A.OBT"});
}

TEST(ZoxconvInfo, WhatEachInputHoldsAndNothingIsWritten) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("B.RAW", SmallRaw);
  d.Write("BAD.OBT", BadObt);
  d.Write("FLAT.RAW", "0 0 0 1 1 1 2 2 2\n");
  d.Write("none/readme.txt", "");
  RunResult r = RunZoxconv({"--info", "A.OBT", "B.RAW", "BAD.OBT", "FLAT.RAW", "none"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out,
            "A.OBT: OBT, 1 object, 2 triangles, 4 points\n"
            "  object A: 2 triangles\n"
            "  bounds: x 0 .. 100, y 0 .. 100, z -50 .. 0\n"
            "  colour1 (0 170 0): 1 triangle\n"
            "  colour4 (255 255 255): 1 triangle\n"
            "B.RAW: RAW, 2 objects, 3 triangles, 9 points\n"
            "  object Boden: 1 triangle\n"
            "  object D\xC3\xA4" "ch: 2 triangles\n"
            "  bounds: x 0 .. 1.5, y 0 .. 2.25, z 0 .. 1.000001\n"
            "  material Gras (170 0 0): 1 triangle\n"
            "  material Ziegel (0 170 0): 2 triangles\n"
            "FLAT.RAW: RAW, 1 object, 1 triangle, 3 points\n"
            "  object FLAT: 1 triangle\n"
            "  bounds: x 0 .. 2, y 0 .. 2, z 0 .. 2\n"
            "  material colour0 (170 0 0): 1 triangle\n"
            "  fault: 1 triangle has no area\n");
  EXPECT_TRUE(Has(r.err, "zoxconv: BAD.OBT:5: faulty point line\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: none: no .OBT or .RAW file in this directory\n")) << r.err;
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "B.RAW", "BAD.OBT", "FLAT.RAW", "none"}));
}

TEST(ZoxconvInfo, JsonEveryLineOneObject) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("B.RAW", SmallRaw);
  d.Write("BAD.OBT", BadObt);
  d.Write("q\"uote.OBT", SmallObt);
  RunResult r = RunZoxconv({"--info", "--json", "A.OBT", "B.RAW", "BAD.OBT", "q\"uote.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(JsonTypes(d, r.out), (std::vector<std::string>{"info", "info", "info", "info"}));
  EXPECT_EQ(JsonQuery(d, r.out,
                      "[(x['input'], x.get('triangles'), x.get('points'), x.get('fault'), x.get('line')) "
                      "for x in L]"),
            "[('A.OBT', 2, 4, None, None), ('B.RAW', 3, 9, None, None), "
            "('BAD.OBT', None, None, 'faulty point line', 5), ('q\"uote.OBT', 2, 4, None, None)]\n");
  EXPECT_EQ(JsonQuery(d, r.out, "[o['name'] for o in L[1]['objects']] == ['Boden', 'D\\u00e4ch'], "
                                "L[1]['bounds'], L[0]['materials'][1]"),
            "True {'min': [0, 0, 0], 'max': [1.5, 2.25, 1.000001]} {'name': 'colour4', 'rgb': [255, 255, 255], "
            "'triangles': 1}\n");
  EXPECT_EQ(JsonQuery(d, r.out, "[m['name'] for m in L[1]['materials']]"), "['Gras', 'Ziegel']\n");
}

TEST(ZoxconvInfo, AnInputThatEndsTheReadingFailsAloneAndAClosedPipeEndsTheRun) {
  TempDir d;
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "0 0 0 1 0 0 0 1 0\n";   // 18000 points: four RAW pages
  d.Write("BIG.RAW", big);
  d.Write("SMALL.OBT", SmallObt);
  // Two pages of extended memory: the core gives up on BIG.RAW, as it ends a conversion.
  RunResult r = RunZoxconv({"--info", "--json", "BIG.RAW", "SMALL.OBT"}, d.path, {{"ZOX_XMS_KB", "126"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "Allocate PRec ")) << r.err;   // the core's own words, not in the JSON
  EXPECT_EQ(JsonQuery(d, r.out, "[(x['input'], x.get('fault'), x.get('triangles')) for x in L]"),
            "[('BIG.RAW', 'the reading ended abnormally (exit code 1)', None), ('SMALL.OBT', None, 2)]\n");
  // The reader of the lines goes away: the run ends as SIGPIPE ends it.
  // Far more text than a pipe holds, so that the run is writing when the reader goes.
  for (int i = 0; i < 1500; ++i) d.Write("many/M" + std::to_string(i) + ".OBT", SmallObt);
  RunResult pipe = RunProgram("bash", {"-c", "\"$0\" --info many 2>err.txt | head -c 10 >/dev/null; "
                                             "echo ${PIPESTATUS[0]}", ZoxconvBinary()}, d.path);
  EXPECT_EQ(pipe.out, "141\n");
  EXPECT_EQ(d.Read("err.txt"), "");
}

TEST(ZoxconvInfo, JsonConversionRunGivesEachInputAndTheSummary) {
  TempDir d;
  d.Write("in/A.OBT", SmallObt);
  d.Write("in/B.RAW", SmallRaw);
  d.Write("in/BAD.OBT", BadObt);
  d.Write("empty/readme.txt", "");
  d.Write("out/B.stl", "old");
  RunResult r = RunZoxconv({"--json", "-q", "-f", "stl", "-j2", "-o", "out", "in", "empty"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(JsonTypes(d, r.out), (std::vector<std::string>{"error", "result", "result", "result", "summary"}));
  EXPECT_EQ(JsonQuery(d, r.out, "[(x['input'], x['output'], x['status'], x.get('message')) for x in L[1:4]]"),
            "[('in/A.OBT', 'out/A.stl', 'converted', None), ('in/B.RAW', 'out/B.stl', 'failed', "
            "'out/B.stl: exists; not replaced (use --force)'), ('in/BAD.OBT', 'out/BAD.stl', 'failed', "
            "'in/BAD.OBT:5: faulty point line')]\n");
  EXPECT_EQ(JsonQuery(d, r.out, "L[4]"), "{'type': 'summary', 'converted': 1, 'failed': 3, 'skipped': 0}\n");
  // A sheet: each input as its cell came out.
  RunResult sheet = RunZoxconv({"--json", "-f", "sheet", "-s", "32", "-o", "s.png", "in"}, d.path);
  EXPECT_EQ(sheet.exitCode, 1);
  EXPECT_EQ(sheet.err, "");
  EXPECT_EQ(JsonQuery(d, sheet.out, "[(x['type'], x.get('input'), x.get('output'), x.get('status')) for x in L]"),
            "[('result', 'in/A.OBT', 's.png', 'converted'), ('result', 'in/B.RAW', 's.png', 'converted'), "
            "('result', 'in/BAD.OBT', 's.png', 'failed'), ('summary', None, None, None)]\n");
  // With the object on standard output the lines go to standard error.
  RunResult o = RunZoxconv({"--json", "-f", "stl", "-o", "-", "in/A.OBT"}, d.path);
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, d.Read("out/A.stl"));
  EXPECT_EQ(JsonTypes(d, o.err), (std::vector<std::string>{"result", "summary"}));
}

TEST(ZoxconvUpdate, OnlyMissingOrOlderOutputsAreWritten) {
  TempDir d;
  for (const char* n : {"A.OBT", "B.OBT", "C.OBT", "D.OBT"}) d.Write(std::string("in/") + n, SmallObt);
  ASSERT_EQ(RunZoxconv({"-q", "-f", "obj", "-o", "out", "in"}, d.path).exitCode, 0);
  const std::string out = d.path + "/out/";
  const time_t past = 1000000000, future = time(nullptr) + 3600;
  // Everything as the first run left it: nothing is written.
  for (const char* n : {"A", "B", "C", "D"})
    for (const char* e : {".obj", ".mtl"}) SetMtime(out + n + e, past + 10);
  for (const char* n : {"A", "B", "C", "D"}) SetMtime(d.path + "/in/" + n + ".OBT", past);
  RunResult same = RunZoxconv({"-u", "-v", "-o", "out", "in"}, d.path);
  EXPECT_EQ(same.exitCode, 0) << same.err;
  EXPECT_TRUE(Has(same.err, "0 converted, 0 failed, 4 skipped")) << same.err;
  EXPECT_TRUE(Has(same.err, "in/A.OBT: up to date; skipped")) << same.err;
  EXPECT_EQ(MtimeOf(out + "A.obj").tv_sec, past + 10);

  // B changed after its output; C's output is gone (a run stopped half way); D's .mtl is gone;
  // an output with the same time as its input is up to date, as make takes it.
  SetMtime(d.path + "/in/B.OBT", future);
  unlink((out + "C.obj").c_str());
  unlink((out + "D.mtl").c_str());
  SetMtime(out + "A.obj", past);
  SetMtime(out + "A.mtl", past);
  d.Write("out/B.obj", "stale");
  SetMtime(out + "B.obj", past + 10);
  RunResult again = RunZoxconv({"--update", "-o", "out", "in"}, d.path);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Has(again.err, "3 converted, 0 failed, 1 skipped")) << again.err;
  EXPECT_EQ(MtimeOf(out + "A.obj").tv_sec, past);
  EXPECT_NE(d.Read("out/B.obj"), "stale");
  EXPECT_TRUE(d.Exists("out/C.obj") && d.Exists("out/D.mtl"));
  EXPECT_TRUE(Has(d.Read("out/B.obj"), "\no B\nv 0 0 0\n"));
}

TEST(ZoxconvUpdate, AnOutputThatIsADirectoryFailsThatInput) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("B.OBT", SmallObt);
  mkdir((d.path + "/A.stl").c_str(), 0777);
  d.Write("B.mtl/keep", "");
  RunResult r = RunZoxconv({"-u", "-f", "stl", "A.OBT", "B.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "zoxconv: A.stl: is a directory; not replaced")) << r.err;
  EXPECT_TRUE(Has(r.err, "1 converted, 1 failed, 0 skipped")) << r.err;
  RunResult obj = RunZoxconv({"-u", "B.OBT"}, d.path);
  EXPECT_EQ(obj.exitCode, 1);
  EXPECT_TRUE(Has(obj.err, "zoxconv: B.mtl: is a directory; not replaced")) << obj.err;
  EXPECT_FALSE(d.Exists("B.obj"));
}

TEST(ZoxconvShard, BadShardsAreUsageErrors) {
  for (const char* s : {"0/3", "4/3", "x/y", "1/0", "3", "/3", "1/", "-1/3", "1/3/5", ""}) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    RunResult r = RunZoxconv({std::string("--shard=") + s, "A.OBT"}, d.path);
    EXPECT_EQ(r.exitCode, 2) << s;
    EXPECT_TRUE(Has(r.err, std::string("zoxconv: bad shard '") + s + "'")) << s << r.err;
    EXPECT_EQ(d.List(), std::vector<std::string>{"A.OBT"});
  }
}

TEST(ZoxconvShard, ThePartsCoverEveryInputOnceWhateverTheOrder) {
  TempDir d;
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("in/O" + std::to_string(i) + ".OBT");
    d.Write(names.back(), SmallObt);
  }
  std::string list, reversed;
  for (const std::string& n : names) list += n + "\n";
  for (auto it = names.rbegin(); it != names.rend(); ++it) reversed += *it + "\n";
  std::map<std::string, int> times;
  std::vector<size_t> sizes;
  for (int k = 1; k <= 3; ++k) {
    const std::string shard = "--shard=" + std::to_string(k) + "/3";
    RunResult r = RunWithInput({shard, "--json", "-f", "stl", "--files-from=-"}, d.path, list);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The same part from the list in another order, as another machine may see it.
    RunResult other = RunWithInput({shard, "--info", "--json", "--files-from=-"}, d.path, reversed);
    const std::string mine = JsonQuery(d, r.out, "sorted(x['input'] for x in L if x['type'] == 'result')");
    EXPECT_EQ(JsonQuery(d, other.out, "sorted(x['input'] for x in L)"), mine);
    const std::string got = JsonQuery(d, r.out, "' '.join(x['input'] for x in L if x.get('status') == 'converted')");
    size_t n = 0;
    for (size_t p = 0, q; p < got.size(); p = q + 1) {
      q = got.find_first_of(" \n", p);
      ++times[got.substr(p, q - p)];
      ++n;
    }
    sizes.push_back(n);
  }
  EXPECT_EQ(times.size(), names.size());
  for (const auto& [name, t] : times) EXPECT_EQ(t, 1) << name;
  for (size_t n : sizes) EXPECT_GE(n, 4u);   // no part left (nearly) empty
}

TEST(ZoxconvShard, GnuParallelJobsConvertEveryInputExactlyOnce) {
  if (!HaveProgram("parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  TempDir d;
  for (int i = 0; i < 30; ++i) d.Write("in/sub" + std::to_string(i % 3) + "/P" + std::to_string(i) + ".OBT", SmallObt);
  d.Write("in/R.RAW", SmallRaw);
  d.Write("home/.keep", "");
  // Each job prints its results as JSON; parallel keeps each job's lines together.
  const std::string script =
      "HOME=\"$PWD/home\" parallel --will-cite -j 3 \"$0\" --shard={}/3 -j 2 -r --json -f ply -o out in ::: 1 2 3";
  RunResult r = RunProgram("bash", {"-c", script, ZoxconvBinary()}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(JsonQuery(d, r.out, "len([x for x in L if x['type'] == 'summary'])"), "3\n");
  EXPECT_EQ(JsonQuery(d, r.out,
                      "sorted(set(x['status'] for x in L if x['type'] == 'result')), "
                      "len([x for x in L if x['type'] == 'result']), "
                      "len(set(x['input'] for x in L if x['type'] == 'result'))"),
            "['converted'] 31 31\n");
  size_t plys = 0;
  for (const auto& e : std::filesystem::directory_iterator(d.path + "/out")) plys += e.path().extension() == ".ply";
  EXPECT_EQ(plys, 31u);
}

TEST(ZoxconvWrites, ANewOutputAppearsOnceUnderItsOwnNameOnly) {
  // Workers writing into one folder meet at its lock: a new output changes the folder once, when
  // it appears whole under its name, with no temporary name made and renamed.
  TempDir d;
  std::vector<std::string> args = {"-q", "-j", "4", "-f", "obj", "-o", "out"};
  std::set<std::string> expected;
  for (int i = 0; i < 24; ++i) {
    const std::string n = "N" + std::to_string(i);
    d.Write("in/" + n + ".OBT", SmallObt);
    args.push_back("in/" + n + ".OBT");
    expected.insert(n + ".obj");
    expected.insert(n + ".mtl");
  }
  mkdir((d.path + "/out").c_str(), 0777);
  {
    // Where the file system cannot make a file without a name, zoxconv writes the usual way.
    const int probe = open((d.path + "/out").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "no O_TMPFILE on this file system";
    const std::string self = "/proc/self/fd/" + std::to_string(probe);
    const bool linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, (d.path + "/probe").c_str(), AT_SYMLINK_FOLLOW) == 0;
    close(probe);
    unlink((d.path + "/probe").c_str());
    if (!linked) GTEST_SKIP() << "no linking of such a file through /proc here";
  }
  const int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(in, 0);
  ASSERT_GE(inotify_add_watch(in, (d.path + "/out").c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE), 0);
  RunResult r = RunZoxconv(args, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::multiset<std::string> created, other;
  alignas(inotify_event) char ev[65536];
  for (ssize_t n; (n = read(in, ev, sizeof ev)) > 0;)
    for (ssize_t off = 0; off < n;) {
      auto* e = reinterpret_cast<inotify_event*>(ev + off);
      (e->mask & IN_CREATE ? created : other).insert(e->len ? e->name : "");
      off += ssize_t(sizeof(inotify_event) + e->len);
    }
  close(in);
  EXPECT_EQ(created, std::multiset<std::string>(expected.begin(), expected.end()));
  EXPECT_TRUE(other.empty()) << *other.begin();
  EXPECT_TRUE(Has(d.Read("out/N3.obj"), "mtllib N3.mtl\no N3\nv 0 0 0\n"));
  EXPECT_TRUE(Has(d.Read("out/N3.mtl"), "newmtl colour4\n"));
}

// Each output is looked at once before it is written, a new one not at all (its folder's listing
// tells that it is missing): workers that look for names in the folder they all write into wait
// for each other at its lock.
TEST(ZoxconvWrites, EachOutputIsLookedAtOnceANewOneNotAtAll) {
  if (!HaveProgram("strace")) GTEST_FAIL() << "strace is needed: scripts/install-deps.sh";
  TempDir d;
  std::vector<std::string> args = {"strace", "-f", "-qq", "-o", "calls", "-e", "trace=%stat,%file",
                                   ZoxconvBinary(), "-q", "--force", "-j", "2", "-f", "obj", "-o", "out"};
  for (int i = 0; i < 6; ++i) {
    d.Write("in/N" + std::to_string(i) + ".OBT", SmallObt);
    args.push_back("in/N" + std::to_string(i) + ".OBT");
  }
  // Half of the outputs are there already, to be replaced.
  for (int i = 0; i < 3; ++i) {
    d.Write("out/N" + std::to_string(i) + ".obj", "old");
    d.Write("out/N" + std::to_string(i) + ".mtl", "old");
  }
  RunResult r = RunProgram(args, d.path, nullptr, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  if (r.exitCode != 0 && (Has(r.err, "ptrace") || Has(r.err, "Operation not permitted")))
    GTEST_SKIP() << "tracing is not allowed here: " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string calls = d.Read("calls");
  for (int i = 0; i < 6; ++i)
    for (const char* ext : {".obj", ".mtl"}) {
      const std::string name = "\"out/N" + std::to_string(i) + ext + "\"";
      int looks = 0;
      std::istringstream in(calls);
      for (std::string l; std::getline(in, l);)
        looks += Has(l, name) && (Has(l, "stat") || Has(l, "access"));
      EXPECT_EQ(looks, i < 3 ? 1 : 0) << name << "\n" << calls;
    }
  EXPECT_EQ(d.Read("out/N1.obj").rfind("# written by zoxconv", 0), 0u);
}

// Every file is synced before it gets its name; a worker's small outputs are synced one after
// another before the first of them is named, so that a disk flushes its cache for many at once.
// Where the folder is in memory only (tmpfs) nothing is synced: nothing would come of it.
TEST(ZoxconvWrites, EachFileIsSyncedBeforeItsNameAndSmallOnesLandTogether) {
  if (!HaveProgram("strace")) GTEST_FAIL() << "strace is needed: scripts/install-deps.sh";
  TempDir temp;
  std::vector<std::string> places = {temp.path}, made;
  // A folder in memory, and one on a disk: where the temporary folder is in memory, the folder
  // the test runs in.
  char shm[] = "/dev/shm/zoxtest-XXXXXX", here[] = "zoxtest-XXXXXX";
  if (access("/dev/shm", W_OK) == 0 && mkdtemp(shm)) made.push_back(shm);
  if (InMemoryOnly(temp.path) && mkdtemp(here)) made.push_back(std::filesystem::absolute(here).string());
  places.insert(places.end(), made.begin(), made.end());
  for (const std::string& place : places) {
    const bool inMemory = InMemoryOnly(place);
    std::vector<std::string> args = {"strace", "-ff", "-qq", "-ttt", "-o", "calls", "-e",
                                     "trace=openat,fsync,fdatasync,sync_file_range,linkat,close,clone,clone3",
                                     ZoxconvBinary(), "-q", "--force", "-j", "1", "-f", "obj", "-o", "out"};
    for (int i = 0; i < 24; ++i) {
      const std::string n = "in/N" + std::to_string(i) + ".OBT";
      std::filesystem::create_directories(place + "/in");
      std::ofstream(place + "/" + n) << SmallObt;
      args.push_back(n);
      // A third of them replace outputs there before: through a temporary name.
      if (i % 3 == 0) {
        std::filesystem::create_directories(place + "/out");
        std::ofstream(place + "/out/N" + std::to_string(i) + ".obj") << "old";
        std::ofstream(place + "/out/N" + std::to_string(i) + ".mtl") << "old";
      }
    }
    RunResult r = RunProgram(args, place, nullptr, {{"ASAN_OPTIONS", "detect_leaks=0"}});
    if (r.exitCode != 0 && (Has(r.err, "ptrace") || Has(r.err, "Operation not permitted")))
      GTEST_SKIP() << "tracing is not allowed here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // One file of calls per thread: a process's own with those of the threads it started, in the
    // order of their times.
    std::map<std::string, std::vector<std::string>> calls;   // thread id: its lines
    std::map<std::string, std::string> threadOf;             // a started thread: the one that started it
    for (const auto& e : std::filesystem::directory_iterator(place)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("calls.", 0) != 0) continue;
      std::ifstream in(e.path());
      std::vector<std::string>& lines = calls[name.substr(6)];
      for (std::string l; std::getline(in, l);) {
        const size_t eq = l.rfind(" = ");
        if (Has(l, "clone") && Has(l, "CLONE_THREAD") && eq != std::string::npos)
          threadOf[l.substr(eq + 3)] = name.substr(6);
        lines.push_back(l);
      }
    }
    int links = 0, syncs = 0, mostSyncedAtOnce = 0;
    for (const auto& [id, own] : calls) {
      if (threadOf.count(id)) continue;
      std::vector<std::string> lines = own;
      for (const auto& [thread, by] : threadOf)
        if (by == id) lines.insert(lines.end(), calls[thread].begin(), calls[thread].end());
      std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return std::stod(a) < std::stod(b);
      });
      std::map<int, bool> synced;   // the unnamed files open, and whether each was synced
      int run = 0;                  // syncs since the last name given
      for (std::string l : lines) {
        l = l.substr(l.find(' ') + 1);   // the time
        const size_t eq = l.rfind(" = ");
        const int fd = std::atoi(l.c_str() + l.find('(') + 1);
        if (l.rfind("openat(", 0) == 0 && Has(l, "O_TMPFILE") && eq != std::string::npos) {
          synced[std::atoi(l.c_str() + eq + 3)] = false;
        } else if (l.rfind("fsync(", 0) == 0 || l.rfind("fdatasync(", 0) == 0) {
          ++syncs;
          ++run;
          synced[fd] = true;
        } else if (l.rfind("sync_file_range(", 0) == 0) {
          ++syncs;
        } else if (l.rfind("linkat(", 0) == 0 && Has(l, "AT_EMPTY_PATH")) {
          ++links;
          EXPECT_TRUE(inMemory || synced[fd]) << place << ": named before it was synced: " << l;
          mostSyncedAtOnce = std::max(mostSyncedAtOnce, run);
          run = 0;
        } else if (l.rfind("close(", 0) == 0) {
          synced.erase(fd);
        }
      }
    }
    EXPECT_EQ(links, 48) << place;
    if (inMemory) {
      EXPECT_EQ(syncs, 0) << place;
    } else {
      EXPECT_GE(mostSyncedAtOnce, 4) << place << ": no two outputs were synced before their names";
    }
    for (int i = 0; i < 24; ++i) {
      std::ifstream obj(place + "/out/N" + std::to_string(i) + ".obj"), mtl(place + "/out/N" + std::to_string(i) + ".mtl");
      const std::string o((std::istreambuf_iterator<char>(obj)), {}), m((std::istreambuf_iterator<char>(mtl)), {});
      EXPECT_TRUE(Has(o, "mtllib N" + std::to_string(i) + ".mtl\n")) << place << " " << i;
      EXPECT_TRUE(Has(m, "newmtl colour4\n")) << place << " " << i;
    }
  }
  for (const std::string& m : made) std::filesystem::remove_all(m);
}

// Small outputs wait to land only for other small jobs: before a large input is converted they
// are named, so that they do not wait while it takes its time, nor go if its worker dies on it.
TEST(ZoxconvWrites, WaitingOutputsLandBeforeALargeInputIsRead) {
  if (!HaveProgram("strace")) GTEST_FAIL() << "strace is needed: scripts/install-deps.sh";
  TempDir temp;
  std::string place = temp.path, made;
  char here[] = "zoxtest-XXXXXX";
  if (InMemoryOnly(place) && mkdtemp(here)) place = made = std::filesystem::absolute(here).string();
  if (InMemoryOnly(place)) {
    if (!made.empty()) std::filesystem::remove_all(made);
    GTEST_SKIP() << "no folder on a disk here: outputs wait only where they are synced";
  }
  std::filesystem::create_directories(place + "/in");
  std::vector<std::string> args = {"strace", "-f", "-qq", "-o", "calls", "-e", "trace=openat,linkat", ZoxconvBinary(),
                                   "-q", "-j", "1", "-f", "stl", "-o", "out"};
  for (int i = 0; i < 6; ++i) {
    std::ofstream(place + "/in/N" + std::to_string(i) + ".OBT") << SmallObt;
    args.push_back("in/N" + std::to_string(i) + ".OBT");
  }
  {
    std::ofstream big(place + "/in/BIG.RAW");
    for (int i = 0; i < 50000; ++i) big << i % 1000 << ".25 1.5 2.5 3 4 5 6 7 " << i % 7 << "\n";
  }
  args.push_back("in/BIG.RAW");
  RunResult r = RunProgram(args, place, nullptr, {{"ASAN_OPTIONS", "detect_leaks=0"}});
  if (r.exitCode != 0 && (Has(r.err, "ptrace") || Has(r.err, "Operation not permitted")))
    GTEST_SKIP() << "tracing is not allowed here: " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The worker's calls: the process that names the outputs.
  std::vector<std::string> lines;
  std::ifstream in(place + "/calls");
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::string worker;
  for (const std::string& l : lines)
    if (Has(l, "linkat(") && Has(l, "out/N0.stl")) worker = l.substr(0, l.find(' '));
  ASSERT_FALSE(worker.empty()) << "no output named through linkat";
  int named = 0;
  bool bigRead = false;
  for (const std::string& l : lines) {
    if (l.substr(0, l.find(' ')) != worker) continue;
    if (Has(l, "openat(") && Has(l, "in/BIG.RAW")) bigRead = true;
    if (Has(l, "linkat(") && Has(l, "out/N")) {
      EXPECT_FALSE(bigRead) << "named after the large input was opened: " << l;
      ++named;
    }
  }
  EXPECT_TRUE(bigRead);
  EXPECT_EQ(named, 6);
  if (!made.empty()) std::filesystem::remove_all(made);
}

TEST(ZoxconvWrites, ANewOutputHasTheRightsOfAnyNewFile) {
  for (const auto& [mask, mode] : std::vector<std::pair<const char*, mode_t>>{{"022", 0644}, {"077", 0600},
                                                                               {"002", 0664}}) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    RunResult r = RunProgram("bash", {"-c", std::string("umask ") + mask + "; exec \"$0\" -f stl A.OBT", ZoxconvBinary()},
                             d.path);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat((d.path + "/A.stl").c_str(), &st), 0) << mask;
    EXPECT_EQ(st.st_mode & 07777, mode) << mask;
  }
}

TEST(ZoxconvFileLists, AFileNamedTwiceOrThroughALinkIsOneInputAHardLinkTwo) {
  TempDir d;
  d.Write("in/A.OBT", SmallObt);
  ASSERT_EQ(symlink("A.OBT", (d.path + "/in/SOFT.OBT").c_str()), 0);
  ASSERT_EQ(link((d.path + "/in/A.OBT").c_str(), (d.path + "/in/HARD.OBT").c_str()), 0);
  mkdir((d.path + "/sub").c_str(), 0777);
  RunResult r = RunWithInput({"-v", "-f", "stl", "-o", "out", "--files-from=-"}, d.path + "/sub",
                             "../in/A.OBT\n../in/SOFT.OBT\n" + d.path + "/in/A.OBT\n../in/../in/A.OBT\n../in\n"
                             "../in/HARD.OBT\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "2 converted, 0 failed, 0 skipped")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: ../in/A.OBT -> out/A.stl\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: ../in/HARD.OBT -> out/HARD.stl\n")) << r.err;
}
