// The README keeps its word: every example command under "Command line", "Converting" and
// "Environment" ends with the exit code its comment states and shows the texts it quotes, its
// links lead somewhere, and NOTICE carries the font's acknowledgement whole.
// Leans on the real binary (on PATH as zox, headless) and on the samples, copied per block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tests/support/zoxrun.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// What the README cannot say on the command's line: the keys a user types in the window, and
// the files the run must leave. keys null: the command brings its own key source.
struct Typed {
  const char* keys;
  std::vector<std::string> writes;
};

const std::map<std::string, Typed> kTyped = {
    {"zox samples/SPHERE.OBT -4", {"ESC", {}}},
    {"zox \"samples/*\" -S 3", {"ESC", {}}},
    {"zox samples/SPHERE.OBT -G2", {"ESC", {}}},   // the help's key stays for the view
    {"zox", {"a", {}}},
    {"zox samples/NOSUCH.OBT", {"", {}}},
    {"zox samples/SPHERE.OBT -G 4", {"", {}}},
    {"zox \"mine/*\"", {"TAB + F4 F2 J ESC", {"mine/CUBES.RAW", "mine/HOUSE.RAW"}}},
    {"ZOX_DISPLAY=headless ZOX_KEYS='F8 snap:four.png ESC' zox samples/SPHERE.OBT", {nullptr, {"four.png"}}},
    {"ZOX_DISPLAY=headless ZOX_KEYS='F8' zox samples/SPHERE.OBT", {nullptr, {}}},
    {"ZOX_DISPLAY=headless ZOX_KEYS='F8 F11' zox samples/SPHERE.OBT", {nullptr, {}}},
    {"ZOX_DISPLAY=headless ZOX_KEYS='ESC' ZOX_SNAPSHOT=last.png zox samples/SPHERE.OBT", {nullptr, {"last.png"}}},
    {"printf '\\0B\\033' | ZOX_DISPLAY=headless zox samples/SPHERE.OBT", {nullptr, {}}},
    {"printf '\\0B' | ZOX_DISPLAY=headless zox samples/SPHERE.OBT", {nullptr, {}}},
    {"ZOX_DISPLAY=headless ZOX_XMS_KB=0 zox samples/SPHERE.OBT", {nullptr, {}}},
};

struct Line {
  std::string command;
  int exitCode = -1;                  // -1: a set-up line, which must simply succeed
  std::vector<std::string> quoted;    // texts in double quotes in the comment
};

// The code blocks (indented lines) of one "## " section; a block without a line that states an
// exit code (the synopsis) is no example.
std::vector<std::vector<Line>> Examples(const std::string& readme, const std::string& section) {
  std::vector<std::vector<Line>> blocks;
  bool in = false, inBlock = false;
  const std::regex code(R"(exit code (\d+))"), quote("\"([^\"]*)\"");
  for (const std::string& l : Lines(readme)) {
    if (l.rfind("## ", 0) == 0) in = l == "## " + section;
    bool isCode = in && l.rfind("    ", 0) == 0;
    if (!isCode) {
      inBlock = false;
      continue;
    }
    if (!inBlock) blocks.emplace_back();
    inBlock = true;
    Line line;
    std::string text = l.substr(4), comment;
    size_t hash = text.rfind("  # ");
    if (hash != std::string::npos) {
      comment = text.substr(hash + 4);
      text = text.substr(0, hash);
    }
    line.command = text.substr(0, text.find_last_not_of(' ') + 1);
    std::smatch m;
    if (std::regex_search(comment, m, code)) line.exitCode = std::stoi(m[1]);
    for (std::sregex_iterator q(comment.begin(), comment.end(), quote), e; q != e; ++q)
      line.quoted.push_back((*q)[1]);
    blocks.back().push_back(line);
  }
  std::erase_if(blocks, [](const std::vector<Line>& b) {
    return std::none_of(b.begin(), b.end(), [](const Line& l) { return l.exitCode >= 0; });
  });
  return blocks;
}

std::string BinDir() { return fs::path(ZoxBin()).parent_path().string(); }

class ReadmeSection : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadmeSection, ExamplesEndWithTheStatedCodes) {
  const std::string readme = ReadText(SourceDir() + "/README.md");
  const auto blocks = Examples(readme, GetParam());
  ASSERT_FALSE(blocks.empty()) << "no example with an exit code under " << GetParam();
  const std::map<std::string, std::string> env = {
      {"PATH", BinDir() + ":" + std::getenv("PATH")}};
  for (const auto& block : blocks) {
    TempDir d;   // each block starts from the project root's samples, copied
    fs::copy(SourceDir() + "/samples", d.path + "/samples", fs::copy_options::recursive);
    for (const Line& l : block) {
      SCOPED_TRACE(l.command);
      const char* keys = nullptr;
      std::vector<std::string> writes;
      if (l.exitCode >= 0) {
        auto t = kTyped.find(l.command);
        ASSERT_NE(t, kTyped.end()) << "a README example the test does not know: add its keys";
        keys = t->second.keys;
        writes = t->second.writes;
      }
      RunResult r = RunProgram({"/bin/sh", "-c", l.command}, d.path, keys, env);
      EXPECT_EQ(r.exitCode, l.exitCode < 0 ? 0 : l.exitCode) << r.err;
      for (const std::string& q : l.quoted)
        EXPECT_NE((r.out + r.err).find(q), std::string::npos) << "\"" << q << "\" not shown";
      for (const std::string& f : writes) EXPECT_TRUE(d.Exists(f)) << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeSection,
                         ::testing::Values("Command line", "Converting", "Environment"));

// Every typed entry belongs to an example the README still gives, so that none is dead.
TEST(Readme, EveryKnownExampleIsStillThere) {
  const std::string readme = ReadText(SourceDir() + "/README.md");
  std::set<std::string> given;
  for (const char* s : {"Command line", "Converting", "Environment"})
    for (const auto& b : Examples(readme, s))
      for (const Line& l : b) given.insert(l.command);
  for (const auto& [command, typed] : kTyped) EXPECT_TRUE(given.count(command)) << command;
}

// The README's word on ZOX_SNAPSHOT: written after ESC cleared the view, only the status lines
// remain, while snap: before ESC holds the picture. The rows between the status lines tell.
TEST(Readme, SnapshotAfterEscHoldsOnlyTheStatusLines) {
  TempDir d;
  std::string sphere = SourceDir() + "/samples/SPHERE.OBT";
  RunResult r = RunZox({sphere, "-4"}, d.path, "snap:view.png ESC", {{"ZOX_SNAPSHOT", "last.png"}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Snapshot view = ReadSnapshot(d.path + "/view.png"), last = ReadSnapshot(d.path + "/last.png");
  ASSERT_TRUE(view.ok && last.ok);
  auto drawn = [](const Snapshot& s) { return long(s.w) * 440 - s.Count(0, 0, 20, s.w - 1, 459); };
  EXPECT_GT(drawn(view), 1000);
  EXPECT_EQ(drawn(last), 0);
  EXPECT_GT(long(last.w) * last.h - last.Count(0), 0);   // the status lines are there
}

// GitHub's anchor of a heading: lower case, punctuation dropped, spaces as hyphens.
std::string Slug(const std::string& heading) {
  std::string s;
  for (unsigned char c : heading) {
    if (std::isalnum(c) || c == '-' || c == '_') s += char(std::tolower(c));
    else if (c == ' ') s += '-';
  }
  return s;
}

TEST(Readme, LinksLeadToFilesAndHeadings) {
  const std::string readme = ReadText(SourceDir() + "/README.md");
  const std::regex link(R"(\]\(([^)#:\s]*)(#[^)\s]*)?\))");
  std::set<std::string> targets;
  for (std::sregex_iterator m(readme.begin(), readme.end(), link), e; m != e; ++m) {
    std::string file = (*m)[1].str().empty() ? "README.md" : (*m)[1].str();
    targets.insert(file);
    SCOPED_TRACE((*m)[0].str());
    ASSERT_TRUE(fs::exists(SourceDir() + "/" + file));
    if ((*m)[2].matched) {
      std::set<std::string> anchors;
      for (const std::string& l : Lines(ReadText(SourceDir() + "/" + file)))
        if (l.rfind("#", 0) == 0) anchors.insert(Slug(l.substr(l.find(' ') + 1)));
      EXPECT_TRUE(anchors.count((*m)[2].str().substr(1)));
    }
  }
  EXPECT_TRUE(targets.count("docs/quirks.md"));
  EXPECT_TRUE(targets.count("NOTICE"));
}

// The acknowledgement as the font data's licence gives it, every line (tabs as they are).
const char* const kAcknowledgement =
    "\t\t- The Hershey Fonts were originally created by Dr.\n"
    "\t\t\tA. V. Hershey while working at the U. S.\n"
    "\t\t\tNational Bureau of Standards.\n"
    "\t\t- The format of the Font data in this distribution\n"
    "\t\t\twas originally created by\n"
    "\t\t\t\tJames Hurt\n"
    "\t\t\t\tCognition, Inc.\n"
    "\t\t\t\t900 Technology Park Drive\n"
    "\t\t\t\tBillerica, MA 01821\n"
    "\t\t\t\t(mit-eddie!ci-dandelion!hurt)\n";

TEST(Notice, CarriesTheFontAcknowledgementWhole) {
  const std::string notice = ReadText(SourceDir() + "/NOTICE");
  EXPECT_NE(notice.find(kAcknowledgement), std::string::npos);
  // Where the font package's own statement is on the machine, it must say the same (Debian
  // writes it one space in).
  const std::string debian = ReadText("/usr/share/doc/hershey-fonts-data/copyright");
  if (debian.empty()) return;
  std::string indented;
  for (const std::string& l : Lines(kAcknowledgement)) indented += " " + l + "\n";
  EXPECT_NE(debian.find(indented), std::string::npos);
}

}  // namespace
