// The safe write as zoxconv users meet it, through the real binary: every output's data is synced
// before its temporary file is renamed onto the target, a new file gets the rights the umask gives,
// and whether a file may be replaced goes by the owner's, the group's or the others' write bit,
// for another user and for root alike.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

const std::string SmallObt = "HM_OBT\n1.000000\n4\n0 0 0\n100 0 0\n0 100 0\n0 0 -50\n2\n0 1 2 4\n0 1 3 1\n";
const std::string SmallRaw = "Boden\n0 0 0 1.5 0 0 0 2.25 0 Gras\n";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Format {
  const char* format;
  const char* input;
  std::vector<std::string> outputs;
};
const Format Formats[] = {
    {"obj", "A.OBT", {"A.mtl", "A.obj"}}, {"stl", "A.OBT", {"A.stl"}}, {"glb", "B.RAW", {"B.glb"}},
    {"png", "A.OBT", {"A.png"}},          {"obt", "B.RAW", {"B.OBT"}}, {"raw", "A.OBT", {"A.RAW"}},
    {"sheet", "A.OBT", {"sheet.png"}},
};

void Inputs(const TempDir& d) {
  d.Write("A.OBT", SmallObt);
  d.Write("B.RAW", SmallRaw);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

}  // namespace

TEST(SafeWrite, TheDataIsSyncedBeforeTheRename) {
  if (!HaveProgram("strace")) GTEST_FAIL() << "strace is needed: scripts/install-deps.sh";
  for (const Format& f : Formats) {
    TempDir d;
    Inputs(d);
    RunResult r = RunProgram({"strace", "-f", "-y", "-qq", "-o", "calls", "-e",
                              "trace=write,fsync,fdatasync,close,rename,renameat,renameat2,openat,linkat",
                              ZoxconvBinary(), "-q", "-f", f.format, f.input},
                             d.path, nullptr, {{"ASAN_OPTIONS", "detect_leaks=0"}});   // no leak check under a tracer
    if (r.exitCode != 0 && (Has(r.err, "ptrace") || Has(r.err, "Operation not permitted")))
      GTEST_SKIP() << "tracing is not allowed here: " << r.err;
    ASSERT_EQ(r.exitCode, 0) << f.format << r.err;
    // Per temporary file: what happened to it, in order. A temporary file is a ".zox-" name moved
    // onto the target, or a file made without a name (O_TMPFILE, "#inode" to strace) and linked
    // under the target's name through its descriptor.
    std::map<std::string, std::vector<std::string>> events;
    std::map<std::string, std::string> unnamedOn;   // "pid fd" -> its file's "#inode"
    std::set<std::string> renamedTo;
    std::istringstream in(d.Read("calls"));
    for (std::string l; std::getline(in, l);) {
      const std::string pid = l.substr(0, l.find(' '));
      // "PID  name(args) = result", the pid padded to a width of its own
      const size_t call = l.find_first_not_of(' ', l.find(' '));
      std::string name = l.substr(call, l.find('(', call) - call);
      const size_t at = l.find(".zox-"), unnamed = l.find("/#");
      std::string temp;
      if (at != std::string::npos) {
        temp = l.substr(at, l.find_first_of(">\"", at) - at);
      } else if (unnamed != std::string::npos) {
        temp = l.substr(unnamed + 1, l.find('>', unnamed) - unnamed - 1);
        if (name == "openat") unnamedOn[pid + " " + l.substr(l.rfind("= ") + 2, l.find('<', l.rfind("= ")) - l.rfind("= ") - 2)] = temp;
      } else if (name == "linkat" && l.find("\"/proc/self/fd/") != std::string::npos) {
        const size_t fd = l.find("\"/proc/self/fd/") + 15;
        temp = unnamedOn[pid + " " + l.substr(fd, l.find('"', fd) - fd)];
      }
      if (temp.empty()) continue;
      if (name.rfind("rename", 0) == 0 || name == "linkat") {
        name = "rename";
        const size_t to = l.rfind(", \"");
        const size_t end = l.find('"', to + 3);
        renamedTo.insert(l.substr(to + 3, end - to - 3));
      }
      if (name == "fdatasync") name = "fsync";
      if (name != "openat") events[temp].push_back(name);
    }
    EXPECT_EQ(renamedTo, std::set<std::string>(f.outputs.begin(), f.outputs.end())) << f.format;
    for (auto [temp, calls] : events) {
      // write... fsync, close, rename (or write... fsync, link, close): nothing written after the
      // sync, the file named last.
      std::string seq;
      for (const std::string& c : calls) seq += c + " ";
      if (!calls.empty() && calls.back() == "close" && temp[0] == '#') calls.pop_back();
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.back(), "rename") << f.format << " " << temp << ": " << seq;
      bool synced = false;
      for (size_t i = 0; i + 1 < calls.size(); ++i) {
        if (calls[i] == "fsync") synced = true;
        if (calls[i] == "write") {
          EXPECT_FALSE(synced) << f.format << " " << temp << ": written after the sync: " << seq;
        }
      }
      EXPECT_TRUE(synced) << f.format << " " << temp << ": " << seq;
    }
  }
}

TEST(SafeWrite, ANewFileGetsTheRightsTheUmaskGives) {
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
    for (const Format& f : Formats) {
      TempDir d;
      Inputs(d);
      char set[16];
      std::snprintf(set, sizeof set, "umask %03o", unsigned(mask));
      RunResult r = RunProgram({"/bin/sh", "-c", std::string(set) + "; exec \"$0\" \"$@\"", ZoxconvBinary(), "-q", "-f",
                                f.format, "-o", "out/", f.input},
                               d.path);
      ASSERT_EQ(r.exitCode, 0) << f.format << r.err;
      for (const std::string& o : f.outputs)
        EXPECT_EQ(ModeOf(d.path + "/out/" + o), 0666 & ~mask) << f.format << " " << o << " umask " << set;
    }
  }
}

// Rights through the real binary run by a second user (who is not the owner): the group's bit
// counts for a member of the file's group, the others' bit for anybody else, the owner's for the
// owner; root is judged the same way.
TEST(SafeWrite, WhoMayReplaceGoesByTheBitsForEveryUser) {
  TestUser user;
  std::string why;
  if (!SecondUser(user, why)) GTEST_SKIP() << why;
  ASSERT_EQ(geteuid(), 0u);
  TempDir d;
  chmod(d.path.c_str(), 0755);
  struct Case {
    const char* what;
    bool asUser;    // run by the second user, else by root
    uid_t owner;    // of the file to replace
    gid_t group;
    mode_t mode;
    bool replaced;
  } cases[] = {
      {"member, group bit", true, 0, user.gid, 0664, true},
      {"member, no group bit", true, 0, user.gid, 0644, false},
      {"member, only the others' bit", true, 0, user.gid, 0646, false},
      {"other, others' bit", true, 0, 0, 0666, true},
      {"other, group bit only", true, 0, 0, 0664, false},
      {"owner, group bit only", true, user.uid, user.gid, 0464, false},
      {"owner, owner's bit", true, user.uid, 0, 0644, true},
      {"root other, group bit only", false, user.uid, user.gid, 0664, false},
      {"root other, others' bit", false, user.uid, user.gid, 0646, true},
      {"root member, group bit", false, user.uid, 0, 0464, true},
      {"root member, no group bit", false, user.uid, 0, 0446, false},
  };
  for (const Case& c : cases) {
    const std::string work = d.path + "/w";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    chmod(work.c_str(), 0777);   // the temporary file may be made beside the target
    chmod(d.Write("w/A.OBT", SmallObt).c_str(), 0644);
    const std::string target = d.Write("w/A.stl", "old bytes");
    ASSERT_EQ(chown(target.c_str(), c.owner, c.group), 0) << c.what;
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0) << c.what;
    std::vector<std::string> argv = {ZoxconvBinary(), "-f", "stl", "--force", "A.OBT"};
    ZoxChild child = StartProgram(argv, work, nullptr, {}, c.asUser ? &user : nullptr);
    RunResult r = FinishZox(child, "", 60);
    const std::string now = d.Read("w/A.stl");
    if (c.replaced) {
      EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
      EXPECT_NE(now, "old bytes") << c.what;
      EXPECT_EQ(ModeOf(target), c.mode) << c.what;   // the replacement keeps the rights
    } else {
      EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err;
      EXPECT_TRUE(Has(r.err, "zoxconv: A.stl: Permission denied\n")) << c.what << ": " << r.err;
      EXPECT_EQ(now, "old bytes") << c.what;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.OBT", "A.stl"})) << c.what;
  }
}
