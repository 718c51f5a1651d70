// End-to-end tests of the zoxconv binary: the command line, output names and the clash rule,
// safe writes, bad input, exit codes, and the exact numbers written for small objects.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

// Four points, two triangles in colours 4 and 1; file Z -50 stays -50 in every export.
const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";
// Two named objects with textures; numbers that a fixed point would not keep.
const std::string SmallRaw =
    "Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\nDach\n0 0 1 1 0 1 0.125 1 1.000001 Ziegel\n";

// A directory iterator promises no order, so the names are sorted by byte to be compared with
// fixed lists. It looks into one directory and gives bare names, which serves for out/, as
// TempDir's own List() shows the top level alone.
std::vector<std::string> fs_list(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search restarts one byte after each hit, so overlapping hits would count too. Callers put a
// newline before a short part such as "\nv ", so that hits lie at the start of a line.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Root reads and writes everywhere: rights are tested as a second user. Anyone else is one already.
RunResult RunAsUser(const std::vector<std::string>& args, const std::string& dir) {
  // SecondUser fills user before its address is passed on; when it returns false the program runs
  // as the caller, and why goes unused. Tests that use this open the temporary directory to 0777
  // first, so that the other user can work in it.
  TestUser user;
  std::string why;
  return SecondUser(user, why) ? RunZoxconv(args, dir, {}, &user) : RunZoxconv(args, dir);
}

}  // namespace

TEST(ZoxconvCommandLine, HelpAndVersion) {
  TempDir d;
  RunResult h = RunZoxconv({"--help"}, d.path);
  EXPECT_EQ(h.exitCode, 0);
  // rfind from position 0 can match at the very start and nowhere else, so a result of 0 means
  // "begins with". The tests below use the same form for headers and message prefixes.
  EXPECT_EQ(h.out.rfind("Usage: zoxconv [OPTION]... INPUT...\n", 0), 0u);
  for (const char* opt : {"--format", "--output", "--force", "--jobs", "--recursive", "--no-weld", "--size",
                          "--view", "--colour", "--invert", "--columns", "--quiet", "--verbose", "--version"})
    EXPECT_TRUE(Has(h.out, opt)) << opt;
  RunResult v = RunZoxconv({"--version"}, d.path);
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out.rfind("zoxconv ", 0), 0u);
}

// The maths library is linked in but for pow and floor, which only libpng's number texts take: no
// conversion maps the shared one (glb's colours are tabled when the program is built).
TEST(ZoxconvCommandLine, AConversionLoadsNoMathsLibrary) {
#ifndef ZOX_MATHS_LOADED_TO_TURN
  // The skip returns from the test body, so nothing below runs in such a build.
  GTEST_SKIP() << "this build loads the maths library at start";
#endif
  TempDir d;
  d.Write("SMALL.RAW", SmallRaw);
  // Each format writes to a name of its own, so the four runs share one directory without needing
  // --force.
  for (const char* f : {"obj", "stl", "ply", "glb"}) {
    SCOPED_TRACE(f);
    // The dynamic loader names every library it loads on standard error.
    RunResult r = RunZoxconv({"-q", "-f", f, "SMALL.RAW"}, d.path, {{"LD_DEBUG", "libs"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // This has to hold before the next check means anything: if the loader ignored LD_DEBUG,
    // standard error would be empty and the absence of libm.so would prove nothing. The loader's
    // lines also land there despite -q, so the text is searched and not compared whole.
    ASSERT_TRUE(Has(r.err, "libc.so")) << "LD_DEBUG gave nothing to check";
    EXPECT_FALSE(Has(r.err, "libm.so"));
    EXPECT_TRUE(d.Exists(std::string("SMALL.") + f));
  }
}

TEST(ZoxconvCommandLine, UsageErrorsEndWithExitCode2AndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no input given"},
      {{"--bogus", "A.OBT"}, "unknown option '--bogus'"},
      {{"-x", "A.OBT"}, "unknown option '-x'"},
      {{"-f", "fbx", "A.OBT"}, "unknown format 'fbx'"},
      {{"--format=", "A.OBT"}, "unknown format ''"},
      {{"-j", "0", "A.OBT"}, "bad number of jobs '0'"},
      {{"-jx", "A.OBT"}, "bad number of jobs 'x'"},
      {{"--jobs=-3", "A.OBT"}, "bad number of jobs '-3'"},
      {{"-s", "15", "A.OBT"}, "bad size '15'"},
      {{"--size=4097", "A.OBT"}, "bad size '4097'"},
      {{"--columns=0", "A.OBT"}, "bad number of columns '0'"},
      {{"--view=side", "A.OBT"}, "unknown view 'side'"},
      {{"A.OBT", "-o"}, "option '-o' needs a value"},
      {{"--force=yes", "A.OBT"}, "option '--force' takes no value"},
  };
  // Each case gets a fresh directory with a readable A.OBT in it, so a run that converted before
  // it refused its arguments would leave a second file for the List() check to find.
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    RunResult r = RunZoxconv(c.args, d.path);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_TRUE(Has(r.err, std::string("zoxconv: ") + c.says)) << r.err;
    EXPECT_TRUE(Has(r.err, "Try 'zoxconv --help'")) << c.says;
    EXPECT_EQ(d.List(), std::vector<std::string>{"A.OBT"}) << c.says;
  }
}

TEST(ZoxconvCommandLine, JoinedShortOptionsAndDoubleDash) {
  TempDir d;
  d.Write("-A.OBT", SmallObt);
  // "-qfstl" splits into -q and -f with the value stl, the rest of the word; "-j1" carries its
  // value in the same way. After "--" the name "-A.OBT" is an input, though it starts with a dash.
  RunResult r = RunZoxconv({"-qfstl", "-j1", "--", "-A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");   // -q: errors only, no summary
  EXPECT_TRUE(d.Exists("-A.stl"));
}

TEST(ZoxconvOutputs, BesideTheInputsWithTheFormatsExtensions) {
  struct Case {
    const char* format;
    std::vector<std::string> files;
  } cases[] = {
      {"obj", {"A.OBT", "A.mtl", "A.obj"}}, {"stl", {"A.OBT", "A.stl"}}, {"ply", {"A.OBT", "A.ply"}},
      {"glb", {"A.OBT", "A.glb"}},          {"dxf", {"A.OBT", "A.dxf"}}, {"pov", {"A.OBT", "A.pov"}},
      {"raw", {"A.OBT", "A.RAW"}},
  };
  // The lists are in byte order, capitals first: "A.OBT" comes before "A.mtl" because 'O' is 79
  // and 'm' is 109. obj is the one format here that leaves two files, and the output of raw ends
  // in capitals.
  for (const Case& c : cases) {
    TempDir d;
    d.Write("A.OBT", SmallObt);
    RunResult r = RunZoxconv({"-f", c.format, "A.OBT"}, d.path);
    EXPECT_EQ(r.exitCode, 0) << c.format << r.err;
    // The whole of standard error is compared, so a stray warning would fail the test as surely as
    // a wrong count.
    EXPECT_EQ(r.err, "zoxconv: 1 converted, 0 failed, 0 skipped\n") << c.format;
    EXPECT_EQ(d.List(), c.files) << c.format;
  }
}

TEST(ZoxconvOutputs, DirectoryPatternAndRecursiveInputsInByteOrder) {
  TempDir d;
  d.Write("in/b.raw", SmallRaw);
  d.Write("in/A.OBT", SmallObt);
  d.Write("in/notes.txt", "not an object");
  d.Write("in/sub/C.OBT", SmallObt);
  // Without -r the run stays out of in/sub. notes.txt is passed over without a message and enters
  // none of the three counts, and in/A.OBT comes before in/b.raw as 'A' sorts below 'b'.
  RunResult r = RunZoxconv({"-v", "-j", "1", "in"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: in/A.OBT -> in/A.obj\nzoxconv: in/b.raw -> in/b.obj\n"
                   "zoxconv: 2 converted, 0 failed, 0 skipped\n");
  EXPECT_FALSE(d.Exists("in/sub/C.obj"));

  TempDir e;
  e.Write("in/b.raw", SmallRaw);
  e.Write("in/A.OBT", SmallObt);
  e.Write("in/sub/C.OBT", SmallObt);
  // Both levels of out/deeper are made by the run. The outputs lie flat in it: in/sub/C.OBT
  // becomes out/deeper/C.obj, with no sub directory repeated, which is why equal names from
  // different directories can clash.
  r = RunZoxconv({"-r", "-v", "-o", "out/deeper", "in"}, e.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "in/sub/C.OBT -> out/deeper/C.obj"));
  EXPECT_TRUE(e.Exists("out/deeper/A.obj") && e.Exists("out/deeper/b.obj") && e.Exists("out/deeper/C.obj"));

  TempDir p;
  p.Write("ROB1.RAW", SmallRaw);
  p.Write("ROB22.RAW", SmallRaw);
  p.Write("rob2.obt", SmallObt);
  // The question mark stands for exactly one character: ROB1.RAW fits, ROB22.RAW has one too many.
  r = RunZoxconv({"-v", "-o", "o", "ROB?.RAW"}, p.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(p.Exists("o/ROB1.obj"));
  EXPECT_FALSE(p.Exists("o/ROB22.obj"));
  // By now the directory o, made by the run before, matches the star as well, but it adds nothing
  // to the counts. The .stl names differ from the .obj files already in o, so no --force is
  // needed.
  r = RunZoxconv({"-v", "-f", "stl", "-o", "o", "*"}, p.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: ROB1.RAW -> o/ROB1.stl\nzoxconv: ROB22.RAW -> o/ROB22.stl\n"
                   "zoxconv: rob2.obt -> o/rob2.stl\nzoxconv: 3 converted, 0 failed, 0 skipped\n");
}

TEST(ZoxconvOutputs, OutputFileNamedByOptionChoosesTheFormat) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  RunResult r = RunZoxconv({"A.OBT", "-o", "new/thing.glb"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // "glTF" is the magic word that opens a binary glTF file, so this shows that the content, and
  // not just the name, followed the extension.
  EXPECT_EQ(d.Read("new/thing.glb").substr(0, 4), "glTF");
  r = RunZoxconv({"A.OBT", "-f", "dxf", "-o", "named.obj"}, d.path);   // -f wins over the name
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The file is named .obj but begins as DXF text, where group code 999 marks a comment.
  EXPECT_EQ(d.Read("named.obj").rfind("999\nwritten by zoxconv\n0\nSECTION\n", 0), 0u);
  r = RunZoxconv({"A.OBT", "-o", "x.obj"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The library line takes its stem from the output's name x, not from the input's name A, and
  // must match the .mtl file written beside it.
  EXPECT_TRUE(Has(d.Read("x.obj"), "mtllib x.mtl\n"));
  EXPECT_TRUE(d.Exists("x.mtl"));
}

TEST(ZoxconvOutputs, ClashingNamesKeepTheirSourceExtension) {
  TempDir d;
  d.Write("ROBOT.OBT", SmallObt);
  d.Write("ROBOT.RAW", SmallRaw);
  d.Write("other/ROBOT.OBT", SmallObt);
  d.Write("LONE.OBT", SmallObt);
  // Three inputs want out/ROBOT.obj, so all three take their source extension, the first one too.
  // The two .OBT files would then still meet at ROBOT-OBT, so the later one gets "-2". LONE
  // clashes with nobody and keeps its plain name. The report keeps the order of the command line
  // even with two jobs.
  RunResult r = RunZoxconv({"-v", "-j", "2", "-o", "out", "ROBOT.OBT", "ROBOT.RAW", "other/ROBOT.OBT", "LONE.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: ROBOT.OBT -> out/ROBOT-OBT.obj\nzoxconv: ROBOT.RAW -> out/ROBOT-RAW.obj\n"
                   "zoxconv: other/ROBOT.OBT -> out/ROBOT-OBT-2.obj\nzoxconv: LONE.OBT -> out/LONE.obj\n"
                   "zoxconv: 4 converted, 0 failed, 0 skipped\n");
  EXPECT_TRUE(Has(d.Read("out/ROBOT-RAW.obj"), "mtllib ROBOT-RAW.mtl"));
  // The same file named twice is converted once.
  TempDir e;
  e.Write("A.OBT", SmallObt);
  // Three arguments lead to one file here. Were they taken as three inputs, they would clash and
  // get suffixed names; instead one conversion is counted, and the repeats do not count as
  // skipped.
  r = RunZoxconv({"A.OBT", "./A.OBT", "*"}, e.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: 1 converted, 0 failed, 0 skipped\n");
  // So is a file a directory holds beside a link to it, or one below links to.
  TempDir f;
  f.Write("in/A.OBT", SmallObt);
  f.Write("in/B.OBT", SmallObt);
  ASSERT_EQ(mkdir((f.path + "/in/sub").c_str(), 0755), 0);
  // A link's text is read from the directory the link lies in: "A.OBT" means in/A.OBT here, and
  // "../B.OBT" in in/sub means in/B.OBT.
  ASSERT_EQ(symlink("A.OBT", (f.path + "/in/L.OBT").c_str()), 0);
  ASSERT_EQ(symlink("../B.OBT", (f.path + "/in/sub/M.OBT").c_str()), 0);
  r = RunZoxconv({"-v", "-r", "-j", "2", "-f", "stl", "in"}, f.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The outputs bear the names of the real files. No L.stl or M.stl is reported, although L.OBT
  // and sub/M.OBT were found as well.
  EXPECT_EQ(r.err, "zoxconv: in/A.OBT -> in/A.stl\nzoxconv: in/B.OBT -> in/B.stl\n"
                   "zoxconv: 2 converted, 0 failed, 0 skipped\n");
}

TEST(ZoxconvSafety, ExistingOutputNeedsForce) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("A.stl", "old bytes");
  RunResult r = RunZoxconv({"-f", "stl", "A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: A.stl: exists; not replaced (use --force)\nzoxconv: 0 converted, 1 failed, 0 skipped\n");
  EXPECT_EQ(d.Read("A.stl"), "old bytes");
  r = RunZoxconv({"-f", "stl", "--force", "A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // A binary STL file is an 80-byte header, a 4-byte count and 50 bytes for each triangle: 84 + 2
  // * 50 = 184 bytes for the two triangles of SmallObt.
  EXPECT_EQ(d.Read("A.stl").size(), 84u + 2 * 50);
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.stl"}));   // no temporary file left
}

TEST(ZoxconvSafety, ADirectoryOrOtherNonFileIsNeverReplaced) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("B.OBT", SmallObt);
  d.Write("A.ply/keep", "x");
  // A named pipe must be recognised before it is opened: opening one for writing waits until
  // somebody reads from it, so the run would hang instead of failing.
  ASSERT_EQ(mkfifo((d.path + "/B.ply").c_str(), 0644), 0);
  RunResult r = RunZoxconv({"-f", "ply", "--force", "A.OBT", "B.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "zoxconv: A.ply: is a directory; not replaced\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: B.ply: is not a regular file; not replaced\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "0 converted, 2 failed"));
  EXPECT_EQ(d.Read("A.ply/keep"), "x");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.ply", "B.OBT", "B.ply"}));
  // An obj whose .mtl place is taken writes neither file.
  d.Write("C.OBT", SmallObt);
  // Writing C.mtl/x makes C.mtl a directory. ConvertJob checks both targets of an obj before it
  // reads the input, so the bad companion stops C.obj as well.
  d.Write("C.mtl/x", "");
  r = RunZoxconv({"C.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "zoxconv: C.mtl: is a directory; not replaced")) << r.err;
  EXPECT_FALSE(d.Exists("C.obj"));
}

TEST(ZoxconvSafety, OutputDirectoryThatCannotBeMade) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("plain", "a file");
  // The message names the part of the path that stands in the way, plain, and not the whole of
  // plain/sub. The run ends before any job starts, so there is no summary line, here or in the
  // next run.
  RunResult r = RunZoxconv({"-o", "plain/sub", "A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: cannot make the output directory plain: is not a directory\n");
  r = RunZoxconv({"-o", "plain", "A.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: cannot make the output directory plain: is not a directory\n");
  EXPECT_EQ(d.Read("plain"), "a file");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "plain"}));
}

TEST(ZoxconvSafety, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir d;
  chmod(d.path.c_str(), 0777);
  d.Write("in/A.OBT", SmallObt);
  d.Write("out/A.stl", "old bytes");
  chmod((d.path + "/out").c_str(), 0555);       // nobody may create the temporary file here
  // The old file itself stays writable for everybody. A program that wrote straight into it would
  // succeed and destroy the old bytes, so the test tells a write by way of a temporary file from
  // one in place.
  chmod((d.path + "/out/A.stl").c_str(), 0666);
  RunResult r = RunAsUser({"-f", "stl", "--force", "-o", "out", "in/A.OBT"}, d.path);
  // The directory becomes writable again before the checks, since files in a directory without the
  // write right cannot be deleted by an ordinary owner.
  chmod((d.path + "/out").c_str(), 0755);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: out/A.stl: Permission denied\nzoxconv: 0 converted, 1 failed, 0 skipped\n");
  EXPECT_EQ(d.Read("out/A.stl"), "old bytes");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(fs_list(d.path + "/out"), std::vector<std::string>{"A.stl"});
}

// Every output goes through one safe write: a replaced file keeps its rights, and a write that
// cannot be made leaves the old file and nothing else.
TEST(ZoxconvSafety, EveryFormatKeepsTheRightsOfWhatItReplacesAndFailsWhole) {
  struct Case {
    const char* format;
    const char* input;    // in in/
    const char* output;   // in out/
  };
  // obt starts from the RAW file and raw from the OBT file, because an input already in the wanted
  // format is skipped and would write nothing.
  const Case cases[] = {
      {"obt", "A.RAW", "A.OBT"}, {"raw", "A.OBT", "A.RAW"}, {"png", "A.OBT", "A.png"},
      {"sheet", "A.OBT", "sheet.png"}, {"stl", "A.OBT", "A.stl"}, {"obj", "A.OBT", "A.obj"},
  };
  for (const Case& c : cases) {
    TempDir d;
    chmod(d.path.c_str(), 0777);
    d.Write("in/A.OBT", SmallObt);
    d.Write("in/A.RAW", SmallRaw);
    const std::string out = std::string("out/") + c.output;
    const std::string target = d.path + "/" + out;
    d.Write(out, "old bytes");
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so rights
    // that were not carried over would show.
    chmod(target.c_str(), 0640);
    // For sheet, -o names the picture file itself, as one sheet is made for all inputs; the other
    // formats get the directory and derive the name from the input.
    const std::vector<std::string> args = {"-q", "-f", c.format, "--force", "-o",
                                           std::string(c.format) == "sheet" ? out : "out", "in/" + std::string(c.input)};
    RunResult r = RunZoxconv(args, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.format << r.err;
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0) << c.format;
    // The mask drops the file type bits of st_mode and keeps the permission bits with set-user-id,
    // set-group-id and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << c.format;
    const std::string written = d.Read(out);
    EXPECT_NE(written, "old bytes") << c.format;
    if (std::string(c.format) == "png" || std::string(c.format) == "sheet") {
      EXPECT_EQ(written.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << c.format;
      EXPECT_TRUE(ReadSnapshot(target).ok) << c.format;
    }
    std::vector<std::string> names = {c.output};
    if (std::string(c.format) == "obj") names = {"A.mtl", "A.obj"};
    EXPECT_EQ(fs_list(d.path + "/out"), names) << c.format;

    // Nobody may make a file in out/ now: the old file stays, and no temporary file appears.
    d.Write(out, "old bytes");
    chmod(target.c_str(), 0666);
    // The first run left A.mtl behind. It has to go while out/ is still writable, or the last
    // check, which expects the old file alone, would find two names.
    if (std::string(c.format) == "obj") std::filesystem::remove(d.path + "/out/A.mtl");
    chmod((d.path + "/out").c_str(), 0555);
    r = RunAsUser(args, d.path);
    chmod((d.path + "/out").c_str(), 0755);
    EXPECT_EQ(r.exitCode, 1) << c.format;
    EXPECT_TRUE(Has(r.err, "Permission denied")) << c.format << r.err;
    EXPECT_EQ(d.Read(out), "old bytes") << c.format;
    EXPECT_EQ(fs_list(d.path + "/out"), std::vector<std::string>{c.output}) << c.format;
  }
}

TEST(ZoxconvBadInput, OneLinePerFaultAndTheRunGoesOn) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("BADLINE.OBT", "HM_OBT\n1.000000\n3\n0 0 0\n1 x 0\n0 1 0\n1\n0 1 2 0\n");
  d.Write("NOHEAD.OBT", "HM_OBJ\n1.000000\n0\n0\n");
  d.Write("BAD.RAW", "0 0 0 1 0 0 0 1 0\n1 0 0 1 0 0 0 zero 0\n");
  d.Write("Z.RAW", SmallRaw);
  // The star gives five files in byte order: A.OBT, BAD.RAW, BADLINE.OBT, NOHEAD.OBT, Z.RAW; '.'
  // sorts below 'L', so BAD.RAW precedes BADLINE.OBT. The two arguments after it match no file.
  RunResult r = RunZoxconv({"-j", "2", "-f", "ply", "*", "MISSING.OBT", "nothing*.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> lines;
  for (size_t s = 0, e; (e = r.err.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(r.err.substr(s, e - s));
  // The checks below index lines up to 5, so a wrong count must end the test here.
  ASSERT_EQ(lines.size(), 6u) << r.err;
  // The pattern was given last but is reported first, ahead of the faults of the files. A plain
  // name that does not exist, MISSING.OBT, is reported in its turn among the inputs.
  EXPECT_EQ(lines[0], "zoxconv: nothing*.RAW: no .OBT or .RAW file matches this pattern");
  EXPECT_EQ(lines[1].rfind("zoxconv: BAD.RAW:2: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("zoxconv: BADLINE.OBT:5: ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("zoxconv: NOHEAD.OBT:1: ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("zoxconv: MISSING.OBT: ", 0), 0u) << lines[4];
  // Five failures: the pattern, the missing file and the three faulty ones. A.OBT and Z.RAW are
  // the two converted.
  EXPECT_EQ(lines[5], "zoxconv: 2 converted, 5 failed, 0 skipped");
  EXPECT_TRUE(d.Exists("A.ply") && d.Exists("Z.ply"));
  EXPECT_FALSE(d.Exists("BADLINE.ply") || d.Exists("NOHEAD.ply") || d.Exists("BAD.ply"));
}

TEST(ZoxconvBadInput, AConversionEndedByTheCoreFailsThatInputOnly) {
  TempDir d;
  std::string big;
  for (int i = 0; i < 6000; ++i) big += "0 0 0 1 0 0 0 1 0\n";   // 18000 points: four RAW pages
  d.Write("BIG.RAW", big);
  d.Write("SMALL.RAW", "0 0 0 1 0 0 0 1 0\n");
  // Two pages of extended memory: enough for SMALL.RAW only, as the menu's writers read the
  // page store.
  RunResult r = RunZoxconv({"-j", "1", "-f", "obt", "BIG.RAW", "SMALL.RAW"}, d.path, {{"ZOX_XMS_KB", "126"}});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  // In this program's words, not the core's German ones.
  EXPECT_FALSE(Has(r.err, "Allocate PRec ")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: BIG.RAW: out of memory\n")) << r.err;
  EXPECT_TRUE(Has(r.err, "zoxconv: 1 converted, 1 failed, 0 skipped\n")) << r.err;
  EXPECT_EQ(d.List(), (std::vector<std::string>{"BIG.RAW", "SMALL.OBT", "SMALL.RAW"}));
}

// The exporters of today's formats read the object alone, not the viewer's page store: they
// need no extended memory, however large the object.
TEST(ZoxconvBadInput, TodaysFormatsNeedNoExtendedMemory) {
  TempDir d;
  std::string big;
  // The last coordinate runs from 0 to 6, so the 18000 corners lie at nine different positions:
  // two shared by all triangles and seven third corners.
  for (int i = 0; i < 6000; ++i) big += "0 0 0 1 0 0 0 1 " + std::to_string(i % 7) + "\n";   // four pages
  d.Write("BIG.RAW", big);
  for (const char* f : {"obj", "stl", "ply", "glb", "dxf", "pov"}) {
    SCOPED_TRACE(f);
    RunResult r = RunZoxconv({"-q", "-f", f, "-o", std::string("out-") + f, "BIG.RAW"}, d.path, {{"ZOX_XMS_KB", "0"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(d.Exists(std::string("out-") + f + "/BIG." + f));
  }
  // The menu's formats still read the page store, and say so without it.
  RunResult r = RunZoxconv({"-q", "-f", "obt", "-o", "out-obt", "BIG.RAW"}, d.path, {{"ZOX_XMS_KB", "0"}});
  EXPECT_EQ(r.exitCode, 1);
}

TEST(ZoxconvBadInput, DirectoryWithoutObjects) {
  TempDir d;
  d.Write("empty/readme", "");
  RunResult r = RunZoxconv({"empty"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  // The directory itself counts as the one failed input; readme is not reported.
  EXPECT_EQ(r.err, "zoxconv: empty: no .OBT or .RAW file in this directory\nzoxconv: 0 converted, 1 failed, 0 skipped\n");
}

TEST(ZoxconvBadInput, UnreadableDirectory) {
  TempDir d;
  chmod(d.path.c_str(), 0777);
  d.Write("locked/A.OBT", SmallObt);
  chmod((d.path + "/locked").c_str(), 0);
  RunResult r = RunAsUser({"locked"}, d.path);
  // The mode was 0, which would also keep later code from listing or emptying the directory.
  chmod((d.path + "/locked").c_str(), 0755);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "zoxconv: locked: Permission denied (directory not readable)")) << r.err;
}

TEST(ZoxconvNumbers, ObtIntegersAndRawRealsExactly) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  d.Write("S.RAW", SmallRaw);
  // z up: the numbers as the sources hold them
  RunResult r = RunZoxconv({"--up=z", "A.OBT", "S.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string a = d.Read("A.obj");
  EXPECT_TRUE(Has(a, "mtllib A.mtl\no A\nv 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 -50\n")) << a;
  // OBT numbers its points from 0 and obj from 1, so "0 1 2" becomes "f 1 2 3" and "0 1 3" becomes
  // "f 1 2 4".
  EXPECT_TRUE(Has(a, "\nf 1 2 3\n") && Has(a, "\nf 1 2 4\n")) << a;
  EXPECT_EQ(Count(a, "usemtl "), 2);
  const std::string s = d.Read("S.obj");
  EXPECT_TRUE(Has(s, "o Boden\nv 0 0 0\nv 1.5 0 0\nv 0 2.25 0\nusemtl Gras\nf 1 2 3\n")) << s;
  // Vertex numbers run on through the file: Boden used 1 to 3, so Dach starts at 4. The value
  // 1.000001 would come out as 1 if the writer rounded to five decimals.
  EXPECT_TRUE(Has(s, "o Dach\nv 0 0 1\nv 1 0 1\nv 0.125 1 1.000001\nusemtl Ziegel\nf 4 5 6\n")) << s;
  const std::string mtl = d.Read("S.mtl");
  EXPECT_TRUE(Has(mtl, "newmtl Gras\n") && Has(mtl, "newmtl Ziegel\n")) << mtl;
}

TEST(ZoxconvNumbers, WeldingJoinsEqualPositionsOfOneObjectOnly) {
  TempDir d;
  // Two triangles sharing an edge, then a second object reusing a position of the first.
  d.Write("W.RAW", "one\n0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\ntwo\n0 0 0 5 0 0 0 5 0\n");
  RunResult r = RunZoxconv({"W.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string w = d.Read("W.obj");
  // The first object has six corners, two of them shared along the edge from (1,0,0) to (0,1,0),
  // which leaves four. The second keeps its own three, although its (0,0,0) is also a corner of
  // the first.
  EXPECT_EQ(Count(w, "\nv "), 4 + 3);
  // The second triangle finds its first and last corner already there as 2 and 3, and adds just
  // (1,1,0) as number 4.
  EXPECT_TRUE(Has(w, "f 1 2 3\nf 2 4 3\n")) << w;
  EXPECT_TRUE(Has(w, "f 5 6 7\n")) << w;
  r = RunZoxconv({"--no-weld", "--force", "W.RAW"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Without welding each corner is a vertex of its own: three triangles make nine. --force was
  // needed as the first run had left W.obj.
  EXPECT_EQ(Count(d.Read("W.obj"), "\nv "), 9);
}

TEST(ZoxconvMenuFormats, RawToObtAndObtToRawAsTheMenuWritesThem) {
  TempDir d;
  d.Write("ONE.RAW", "0 0 0 1 0 0 0 1 0\n");
  d.Write("TRI.OBT", "HM_OBT\n1.000000\n3\n100 0 -50\n0 250 0\n-5 0 0\n1\n0 1 2 3\n");
  // TRI.OBT is in the wanted format already. That counts as skipped and not as failed, so the exit
  // code stays 0.
  RunResult r = RunZoxconv({"-v", "-f", "obt", "ONE.RAW", "TRI.OBT"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "zoxconv: ONE.RAW -> ONE.OBT\nzoxconv: TRI.OBT: is OBT already; skipped\n"
                   "zoxconv: 1 converted, 0 failed, 1 skipped\n");
  // The lines end in CR LF, and the RAW value 1 comes out as the integer 10000. The RAW line names
  // no texture, and its triangle ends with colour 0.
  EXPECT_EQ(d.Read("ONE.OBT"), "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n10000 0 0\r\n0 10000 0\r\n1\r\n0 1 2 0\r\n");
  r = RunZoxconv({"-f", "raw", "TRI.OBT", "-o", "a-much-longer-name.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Here OBT integers are divided by 100: 250 becomes 2.50000 and -5 becomes -0.05000. A z of 0 is
  // written as -0.00000, and the comparison is byte for byte, so that sign matters. Colour 3
  // becomes the texture name qx_Textur3.
  EXPECT_EQ(d.Read("a-much-longer-name.RAW"),
            "1.00000 0.00000 -0.50000 0.00000 2.50000 -0.00000 -0.05000 0.00000 -0.00000 qx_Textur3\r\n");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"ONE.OBT", "ONE.RAW", "TRI.OBT", "a-much-longer-name.RAW"}));
}

TEST(ZoxconvMenuFormats, ARawTooLargeForObtIsRefused) {
  TempDir d;
  std::string big, ok;
  // The two files lie on either side of the limit: 20001 triangles have 60003 corners and are
  // refused, 20000 have 60000 and just fit.
  for (int i = 0; i < 20001; ++i) big += "0 0 0 1 0 0 0 1 0\n";
  for (int i = 0; i < 20000; ++i) ok += "0 0 0 1 0 0 0 1 0\n";
  d.Write("BIG.RAW", big);
  d.Write("OK.RAW", ok);
  RunResult r = RunZoxconv({"-f", "obt", "BIG.RAW", "OK.RAW"}, d.path);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "zoxconv: BIG.RAW: too large for OBT (20001 triangles; at most 20000)\n"
                   "zoxconv: 1 converted, 1 failed, 0 skipped\n");
  EXPECT_EQ(d.List(), (std::vector<std::string>{"BIG.RAW", "OK.OBT", "OK.RAW"}));
}

TEST(ZoxconvPictures, PngAndSheetTakeTheirOptions) {
  TempDir d;
  d.Write("A.OBT", SmallObt);
  for (const char* f : {"png", "sheet"}) {
    // Both formats get the same options, so each must accept those that matter more to the other,
    // such as --columns for a single png.
    RunResult r = RunZoxconv({"-f", f, "--size=64", "--view=four", "--colour", "--invert", "--columns=3", "A.OBT"}, d.path);
    EXPECT_EQ(r.exitCode, 0) << f << r.err;
    const Snapshot s = ReadSnapshot(d.path + (std::string(f) == "png" ? "/A.png" : "/sheet.png"));
    ASSERT_TRUE(s.ok) << f;
    // One input fills one cell, so the sheet is 64 wide although three columns were asked for, and
    // not 3 * 64 = 192.
    EXPECT_EQ(s.w, 64) << f;
    EXPECT_EQ(s.h, 64) << f;
    // Inverse display: the background, colour 0, is white.
    EXPECT_EQ(s.pal[0], 255) << f;
  }
  EXPECT_EQ(d.List(), (std::vector<std::string>{"A.OBT", "A.png", "sheet.png"}));
}
