// The pictures in docs/ are what their commands make today: scripts/docpictures.sh makes them
// anew with this build's binary, and every committed PNG must equal its new one pixel for pixel.
// Leans on the script's list of commands and on the README, which shows each command.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/zoxrun.h"

namespace fs = std::filesystem;

namespace {

std::string Script() { return SourceDir() + "/scripts/docpictures.sh"; }

std::set<std::string> Pngs(const std::string& dir) {
  std::set<std::string> names;
  for (auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".png") names.insert(e.path().filename().string());
  return names;
}

TEST(DocPictures, EachCommittedPictureIsWhatItsCommandMakes) {
  TempDir out;
  std::string bindir = fs::path(ZoxBin()).parent_path().string();
  RunResult r = RunProgram({"/bin/bash", Script(), "--bin", bindir, "--out", out.path}, out.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  std::string docs = SourceDir() + "/docs";
  // A picture without a command, or a command whose picture is not committed, is drift too.
  ASSERT_EQ(Pngs(docs), Pngs(out.path));
  ASSERT_FALSE(Pngs(docs).empty());
  for (const std::string& name : Pngs(docs)) {
    Snapshot committed = ReadSnapshot(docs + "/" + name);
    Snapshot made = ReadSnapshot(out.path + "/" + name);
    ASSERT_TRUE(committed.ok && made.ok) << name;
    ASSERT_EQ(committed.w, made.w) << name;
    ASSERT_EQ(committed.h, made.h) << name;
    long differ = 0;
    for (size_t i = 0; i < made.pix.size(); ++i) differ += committed.pix[i] != made.pix[i];
    EXPECT_EQ(differ, 0) << name << ": pixels differ; scripts/docpictures.sh makes it anew";
    EXPECT_EQ(committed.pal, made.pal) << name;
  }
}

// The README gives each picture's command word for word, so that a reader can make it too.
TEST(DocPictures, ReadmeShowsEveryCommand) {
  TempDir d;
  RunResult r = RunProgram({"/bin/bash", Script(), "--list"}, d.path);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::ifstream in(SourceDir() + "/README.md");
  std::stringstream readme;
  readme << in.rdbuf();
  std::istringstream lines(r.out);
  int n = 0;
  for (std::string cmd; std::getline(lines, cmd); ++n)
    EXPECT_NE(readme.str().find(cmd), std::string::npos) << cmd;
  EXPECT_GE(n, 2);
}

}  // namespace
