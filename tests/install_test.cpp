// make install into a temporary DESTDIR: every file in its place, a second install changing
// nothing, uninstall removing it all; the desktop entry through desktop-file-validate, the MIME
// types through update-mime-database and GIO's type guess, the manual pages through groff, and
// the thumbnailer's command line run as a file manager substitutes it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zoxrun.h"

namespace fs = std::filesystem;

namespace {

struct Shell {
  int code = -1;
  std::string out;   // standard output and standard error
};

Shell Sh(const std::string& cmd) {
  Shell r;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The tests are built into the top of the build tree, beside zox and zoxconv.
std::string BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

std::string Slurp(const std::string& path) {
  std::ifstream i(path, std::ios::binary);
  std::stringstream s;
  s << i.rdbuf();
  return s.str();
}

struct Installed : ::testing::Test {
  TempDir dest;
  std::string root() const { return dest.path + "/usr/local"; }
  Shell Make(const std::string& target) const {
    return Sh("make -s -C " + SourceDir() + " " + target + " BUILD=" + BuildDir() + " DESTDIR=" + dest.path);
  }
  void SetUp() override {
    const Shell r = Make("install-built");
    ASSERT_EQ(r.code, 0) << r.out;
  }
  // Every regular file below DESTDIR with its size, time and bytes.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dest.path))
      if (e.is_regular_file())
        t[fs::relative(e.path(), dest.path).string()] =
            std::to_string(e.last_write_time().time_since_epoch().count()) + " " + Slurp(e.path().string());
    return t;
  }
};

TEST_F(Installed, EveryFileInItsPlace) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"bin/zox", BuildDir() + "/zox"},
      {"bin/zoxconv", BuildDir() + "/zoxconv"},
      {"share/man/man1/zox.1", SourceDir() + "/data/zox.1"},
      {"share/man/man1/zoxconv.1", SourceDir() + "/data/zoxconv.1"},
      {"share/applications/zox.desktop", SourceDir() + "/data/zox.desktop"},
      {"share/mime/packages/zox.xml", SourceDir() + "/data/zox-mime.xml"},
      {"share/thumbnailers/zox.thumbnailer", SourceDir() + "/data/zox.thumbnailer"},
      {"share/doc/zox/README.md", SourceDir() + "/README.md"},
  };
  if (fs::exists(SourceDir() + "/NOTICE")) files.push_back({"share/doc/zox/NOTICE", SourceDir() + "/NOTICE"});
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(dest.path)) count += e.is_regular_file();
  EXPECT_EQ(count, files.size());
  for (const auto& [where, from] : files) {
    SCOPED_TRACE(where);
    const std::string path = root() + "/" + where;
    ASSERT_TRUE(fs::is_regular_file(path));
    if (where.rfind("bin/", 0) == 0) {
      EXPECT_EQ(access(path.c_str(), X_OK), 0);
    } else {
      EXPECT_EQ(Slurp(path), Slurp(from));
    }
  }
  const Shell zox = Sh(root() + "/bin/zox --version");
  EXPECT_EQ(zox.code, 0);
  EXPECT_EQ(zox.out, "zox 2.1\n");
  const Shell conv = Sh(root() + "/bin/zoxconv --version");
  EXPECT_EQ(conv.code, 0);
}

TEST_F(Installed, ASecondInstallChangesNothingAndUninstallRemovesAll) {
  const auto first = Tree();
  ASSERT_FALSE(first.empty());
  const Shell again = Make("install-built");
  ASSERT_EQ(again.code, 0) << again.out;
  EXPECT_TRUE(Tree() == first);
  const Shell gone = Make("uninstall");
  ASSERT_EQ(gone.code, 0) << gone.out;
  EXPECT_TRUE(Tree().empty());
}

// Uninstall takes away the directories the install made, and none that were there before it.
TEST_F(Installed, UninstallRemovesTheDirectoriesItMadeAndNoOther) {
  auto dirs = [&] {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dest.path))
      if (e.is_directory()) all.push_back(fs::relative(e.path(), dest.path).string());
    std::sort(all.begin(), all.end());
    return all;
  };
  ASSERT_EQ(Make("uninstall").code, 0);
  EXPECT_EQ(dirs(), std::vector<std::string>{});
  fs::create_directories(root() + "/bin");
  fs::create_directories(root() + "/share/man/man1");
  ASSERT_EQ(Make("install-built").code, 0);
  ASSERT_EQ(Make("install-built").code, 0);   // a second install makes nothing new
  ASSERT_EQ(Make("uninstall").code, 0);
  EXPECT_EQ(dirs(), (std::vector<std::string>{"usr", "usr/local", "usr/local/bin", "usr/local/share",
                                              "usr/local/share/man", "usr/local/share/man/man1"}));
}

TEST_F(Installed, DesktopEntryValidates) {
  const Shell r = Sh("desktop-file-validate " + root() + "/share/applications/zox.desktop");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(Installed, ManualPagesFormatWithoutWarnings) {
  for (const char* page : {"zox.1", "zoxconv.1"}) {
    const Shell r = Sh("groff -man -ww -z " + root() + "/share/man/man1/" + page);
    EXPECT_EQ(r.code, 0) << page;
    EXPECT_EQ(r.out, "") << page;
  }
}

// The type a file manager sees, with only the installed tree and the system's database.
// The type GIO gives file with the install's share directory first in the search path (or last).
std::string TypeOf(const std::string& share, const std::string& home, const std::string& file, bool oursFirst = true) {
  const std::string dirs = oursFirst ? share + ":/usr/share" : "/usr/share:" + share;
  const Shell r = Sh("XDG_DATA_HOME=" + home + " XDG_DATA_DIRS=" + dirs + " gio info -a standard::content-type '" + file + "'");
  const std::string key = "standard::content-type: ";
  const size_t at = r.out.find(key);
  if (at == std::string::npos) return "?" + r.out;
  return r.out.substr(at + key.size(), r.out.find('\n', at) - at - key.size());
}

TEST_F(Installed, MimeTypesByTheirContent) {
  const std::string share = root() + "/share";
  const Shell db = Sh("update-mime-database " + share + "/mime");
  ASSERT_EQ(db.code, 0) << db.out;
  EXPECT_TRUE(fs::exists(share + "/mime/model/x-obt.xml"));
  EXPECT_TRUE(fs::exists(share + "/mime/model/x-raw-triangles.xml"));
  TempDir files;
  const std::string home = files.path + "/home";
  fs::create_directories(home);
  struct Case {
    std::string name, bytes, type;
  };
  const std::vector<Case> cases = {
      {"HOUSE.OBT", Slurp(SourceDir() + "/samples/HOUSE.OBT"), "model/x-obt"},
      {"lower.obt", Dos("HM_OBT\n1.0\n0\n0\n"), "model/x-obt"},
      {"SCENE.RAW", Slurp(SourceDir() + "/samples/SCENE.RAW"), "model/x-raw-triangles"},
      {"numbers.raw", Dos("1 2 3 4 5 6 7 8 9\n"), "model/x-raw-triangles"},
      {"negative.raw", Dos("-1 2 3 4 5 6 7 8 9\n"), "model/x-raw-triangles"},
      {"named.raw", Dos("Wheel\n1 2 3 4 5 6 7 8 9\n"), "model/x-raw-triangles"},
      // A camera's raw image keeps its own type, though its bytes hold a line end and a digit.
      {"P1000001.RAW", std::string("IIU\0\x08\0\0\0\x01\n1\n2\xff\xfe", 15), "image/x-panasonic-rw"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeOf(share, home, files.Write(c.name, c.bytes)), c.type) << c.name;
  // Every bundled sample, written by this project and by other programs' habits alike.
  int samples = 0;
  for (const auto& e : fs::directory_iterator(SourceDir() + "/samples")) {
    const std::string ext = e.path().extension().string();
    if (ext != ".OBT" && ext != ".RAW") continue;
    ++samples;
    EXPECT_EQ(TypeOf(share, home, e.path().string()), ext == ".OBT" ? "model/x-obt" : "model/x-raw-triangles")
        << e.path();
  }
  EXPECT_GE(samples, 5);
}

// Only what looks like a RAW triangle list is claimed: binary files named .raw keep the system's
// type, and files without the extension are claimed by content only when it has triangle lines,
// whether ZOX's MIME data comes first in the search path or last.
TEST_F(Installed, MimeTypesClaimOnlyTriangleLists) {
  const std::string share = root() + "/share";
  const Shell db = Sh("update-mime-database " + share + "/mime");
  ASSERT_EQ(db.code, 0) << db.out;
  TempDir files;
  const std::string home = files.path + "/home";
  fs::create_directories(home);
  const std::string raw = "model/x-raw-triangles";
  std::vector<std::string> binaries;
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 80; ++i) {
    std::string bytes(4096, '\0');
    for (char& c : bytes) c = char(next() >> 24);
    binaries.push_back(files.Write("random" + std::to_string(i) + ".raw", bytes));
  }
  std::string audio;
  for (int i = 0; i < 8000; ++i) {
    const int16_t v = int16_t(8000 * std::sin(i / 10.0));
    audio.append(reinterpret_cast<const char*>(&v), 2);
  }
  binaries.push_back(files.Write("audio.raw", audio));
  std::string disk = std::string("\xeb\x3c\x90MSDOS5.0") + std::string(499, '\0') + "\x55\xaa" + std::string(8192, '\0');
  binaries.push_back(files.Write("disk.raw", disk));
  binaries.push_back(files.Write("zeros.raw", std::string(4096, '\0')));
  struct Case {
    std::string name, bytes;
    bool claimed;
  };
  const std::vector<Case> texts = {
      {"shopping", "Milch\n2 Brot\n3 Eier\n", false},
      {"LICENSE", "                    Terms\n\n1. Definitions.\n\n   \"License\" shall mean 2 things.\n", false},
      {"log", "2026-12-26 03:00:01 start\n2026-12-26 03:00:02 ok 1 2 3\n", false},
      {"angle", "<?xml version=\"1.0\"?>\n<list>\n<item>2 apples at 0.5</item>\n</list>\n", false},
      {"notes", "1 2 3\n", false},
      {"tri", "1 2 3 4 5 6 7 8 9\n", true},
      {"tri-crlf", "Wheel\r\n0.5 0 0 1 0 0 0 1 0\r\n", true},
      {"tri-negative", "-1.5 -2 3 4 5 6 7 8 9\n", true},
      {"tri-tabs", "0\t0\t0\t1\t0\t0\t0\t1\t0\n", true},
      {"tri-named-lf", "Boden\n-3.0000 -2.0000 -0.0200 3.0000 -2.0000 -0.0200 3.0000 2.0000 -0.0200\n", true},
      // Text named .raw is a RAW list, whatever it holds: the thumbnailer then says so.
      {"lines.raw", "Milch\r\nBrot\r\n", true},
  };
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "ours first" : "ours last");
    int claimed = 0;
    for (const std::string& b : binaries) claimed += TypeOf(share, home, b, first) == raw;
    EXPECT_EQ(claimed, 0);
    EXPECT_EQ(TypeOf(share, home, binaries.back(), first), "image/x-panasonic-rw");
    for (const Case& c : texts)
      EXPECT_EQ(TypeOf(share, home, files.Write(c.name, c.bytes), first) == raw, c.claimed) << c.name;
    for (const auto& e : fs::directory_iterator(SourceDir() + "/samples"))
      if (e.path().extension() == ".RAW") {
        // a sample copied without its extension is still a RAW list by its content
        const std::string copy = files.Write("noext-" + e.path().stem().string(), Slurp(e.path().string()));
        EXPECT_EQ(TypeOf(share, home, copy, first), raw) << copy;
      }
  }
}

// Splits the Exec line at blanks and substitutes each field as the freedesktop thumbnailers
// are run: %s the size, %i the input path, %o the output path, %u the input URI, %% a percent.
std::vector<std::string> ThumbnailCommand(const std::string& entry, int size, const std::string& in,
                                          const std::string& out) {
  std::istringstream lines(entry);
  std::string line, exec;
  while (std::getline(lines, line))
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
  std::vector<std::string> argv;
  std::istringstream words(exec);
  std::string w;
  while (words >> w) {
    std::string a;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '%' || i + 1 == w.size()) {
        a += w[i];
        continue;
      }
      switch (w[++i]) {
        case 's': a += std::to_string(size); break;
        case 'i': a += in; break;
        case 'o': a += out; break;
        case 'u': a += "file://" + in; break;
        default: a += w[i];
      }
    }
    argv.push_back(a);
  }
  return argv;
}

std::string Quoted(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) s += " '" + a + "'";
  return s;
}

TEST_F(Installed, ThumbnailerMakesAPictureOfTheAskedSize) {
  const std::string entry = Slurp(root() + "/share/thumbnailers/zox.thumbnailer");
  EXPECT_NE(entry.find("[Thumbnailer Entry]"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=model/x-obt;model/x-raw-triangles;"), std::string::npos);
  TempDir work;
  const std::string path = "PATH=" + root() + "/bin:/usr/bin:/bin ";
  for (const auto& [sample, size] : std::vector<std::pair<std::string, int>>{
           {"HOUSE.OBT", 128}, {"TORUS.RAW", 256}, {"SPHERE.OBT", 512}}) {
    SCOPED_TRACE(sample);
    // File managers hand a temporary output name that may already exist.
    const std::string out = work.Write("thumb-" + sample + ".png", "");
    const auto argv = ThumbnailCommand(entry, size, SourceDir() + "/samples/" + sample, out);
    ASSERT_GE(argv.size(), 2u);
    EXPECT_EQ(argv[0], "zoxconv");
    const Shell r = Sh("cd " + work.path + " && env -i " + path + Quoted(argv));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const Snapshot s = ReadSnapshot(out);
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.w, size);
    EXPECT_EQ(s.h, size);
    EXPECT_GT(s.Count(15), size);
  }
  const std::string bad = work.Write("BROKEN.OBT", Dos("HM_OBT\n1.0\n1\n0 0 x\n0\n"));
  const auto argv = ThumbnailCommand(entry, 128, bad, work.path + "/bad.png");
  const Shell r = Sh("cd " + work.path + " && env -i " + path + Quoted(argv));
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("BROKEN.OBT"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(work.path + "/bad.png"));
}

// The standard types of today's formats are offered too: each is one shared-mime-info knows
// (a misspelt type would never be asked for), and the command makes a picture of such a file.
TEST_F(Installed, ThumbnailerTakesTodaysFormats) {
  const std::string entry = Slurp(root() + "/share/thumbnailers/zox.thumbnailer");
  const size_t at = entry.find("MimeType=");
  ASSERT_NE(at, std::string::npos);
  std::istringstream types(entry.substr(at + 9, entry.find('\n', at) - at - 9));
  std::string type;
  int known = 0;
  while (std::getline(types, type, ';')) {
    if (type.empty() || type == "model/x-obt" || type == "model/x-raw-triangles") continue;
    EXPECT_TRUE(fs::exists("/usr/share/mime/" + type + ".xml")) << type;
    ++known;
  }
  EXPECT_GE(known, 4);
  TempDir work;
  const std::string stl = work.Write("part.stl",
                                     "solid p\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                     "vertex 0 1 0\nendloop\nendfacet\nendsolid p\n");
  const std::string obj = work.Write("part.obj", "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n");
  const std::string path = "PATH=" + root() + "/bin:/usr/bin:/bin ";
  for (const std::string& in : {stl, obj}) {
    const std::string out = work.path + "/thumb.png";
    const Shell r = Sh("cd " + work.path + " && env -i " + path + Quoted(ThumbnailCommand(entry, 128, in, out)));
    EXPECT_EQ(r.code, 0) << in << r.out;
    const Snapshot s = ReadSnapshot(out);
    ASSERT_TRUE(s.ok) << in;
    EXPECT_EQ(s.w, 128);
    EXPECT_GT(s.Count(15), 64) << in;
    fs::remove(out);
  }
}

// The width and height of the PNG at path (0 0 when it is none).
std::pair<int, int> PngSize(const std::string& path) {
  const std::string b = Slurp(path);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return int(uint8_t(b[at])) << 24 | int(uint8_t(b[at + 1])) << 16 | int(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
  };
  return {be(16), be(20)};
}

// The thumbnail services of the desktops, asked as a file manager asks them, with the install's
// data directories first: a thumbnail in the cache for an OBT and a RAW object, none for a text
// without triangles, none for binary bytes named .raw.
struct Services : Installed {
  TempDir work;
  std::vector<std::string> files;
  void SetUp() override {
    Installed::SetUp();
    if (HasFatalFailure()) return;
    const Shell db = Sh("update-mime-database " + root() + "/share/mime");
    ASSERT_EQ(db.code, 0) << db.out;
    std::string random(4096, '\0');
    uint32_t seed = 99;
    for (char& c : random) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    files = {work.Write("f/HOUSE.OBT", Slurp(SourceDir() + "/samples/HOUSE.OBT")),
             work.Write("f/TORUS.RAW", Slurp(SourceDir() + "/samples/TORUS.RAW")),
             work.Write("f/LIST.RAW", Dos("Milch\nBrot\n")), work.Write("f/bytes.raw", random)};
  }
  // Runs the services' client of tests/tools for the files; its lines by file.
  std::map<std::string, std::string> Ask(const std::string& prefix, const std::string& service) {
    std::string cmd = "cd " + work.path + " && env -i HOME=" + work.path + "/home XDG_CACHE_HOME=" + work.path +
                      "/cache XDG_DATA_HOME=" + work.path + "/home PATH=" + prefix + "/bin:/usr/bin:/bin XDG_DATA_DIRS=" +
                      prefix + "/share:/usr/share " + (service == "tumbler" ? "dbus-run-session -- " : "") +
                      "/usr/bin/python3 " + SourceDir() + "/tests/tools/thumbnail-services.py " + service;
    for (const auto& f : files) cmd += " " + f;
    if (service == "gnome")   // see the GNOME test
      cmd = "unshare --mount --propagation private sh -c 'mount --bind " + root() + " /usr/local && " + cmd + "'";
    const Shell r = Sh(cmd + " 2>/dev/null");
    EXPECT_EQ(r.code, 0) << cmd << "\n" << r.out;
    std::map<std::string, std::string> told;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t sp = line.find(' ');
      if (sp != std::string::npos) told[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return told;
  }
  void Check(const std::map<std::string, std::string>& told) {
    const struct {
      std::string type;
      bool thumbnail;
    } want[] = {{"model/x-obt", true}, {"model/x-raw-triangles", true}, {"model/x-raw-triangles", false},
                {"image/x-panasonic-rw", false}};
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i]);
      auto it = told.find(files[i]);
      ASSERT_NE(it, told.end());
      EXPECT_EQ(it->second.rfind(want[i].type + (want[i].thumbnail ? " thumbnail" : " none"), 0), 0u) << it->second;
    }
    // The cache holds the pictures, 128 pixels wide at most (the "normal" size).
    int pictures = 0;
    for (const auto& e : fs::directory_iterator(work.path + "/cache/thumbnails/normal")) {
      const auto [w, h] = PngSize(e.path().string());
      EXPECT_TRUE(w > 0 && w <= 128 && h > 0 && h <= 128) << e.path() << " " << w << "x" << h;
      ++pictures;
    }
    EXPECT_EQ(pictures, 2);
  }
};

TEST_F(Services, TumblerMakesThumbnailsOfObjectsOnly) {
  if (Sh("ls /usr/lib/*/tumbler-1/tumblerd").code != 0 || Sh("command -v dbus-run-session").code != 0)
    GTEST_FAIL() << "tumbler and dbus-run-session are needed: scripts/install-deps.sh";
  Check(Ask(root(), "tumbler"));
}

// GNOME's factory runs a thumbnailer in a sandbox that sees only /usr of the system, so the
// install is put in the place of /usr/local for this process alone (a mount namespace of its own).
TEST_F(Services, GnomeFactoryMakesThumbnailsOfObjectsOnly) {
#ifdef __SANITIZE_ADDRESS__
  // The factory's seccomp filter refuses calls the sanitizer runtime makes at start.
  GTEST_SKIP() << "a sanitizer build's zoxconv cannot start in GNOME's thumbnailer sandbox";
#endif
  if (geteuid() != 0) GTEST_SKIP() << "a private mount of /usr/local needs root";
  if (Sh("unshare --mount --propagation private true").code != 0) GTEST_SKIP() << "no mount namespaces here";
  if (Sh("/usr/bin/python3 -c \"import gi; gi.require_version('GnomeDesktop', '3.0')\"").code != 0)
    GTEST_FAIL() << "gir1.2-gnomedesktop-3.0 and python3-gi are needed: scripts/install-deps.sh";
  Check(Ask("/usr/local", "gnome"));
}

}  // namespace
