// Runs the real binary for end-to-end tests (bounded in time or as a second user where asked)
// and reads its snapshots.
#include "tests/support/zoxrun.h"

#include <grp.h>
#include <png.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

TempDir::TempDir() {
  char tmpl[] = "/tmp/zoxtest-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so the template has to be a writable array.
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  // The calls that take ec report errors through it instead of throwing, since an exception
  // leaving a destructor would end the test process.
  std::error_code ec;
  // Give back write permission first so that read-only fixtures can be removed.
  for (auto it = fs::recursive_directory_iterator(path, ec); it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  // The walk covers only what lies below path; the directory itself needs write permission too
  // before its entries can be removed.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string full = path + "/" + name;
  // name may lead through subdirectories: "a/b.txt" first makes a.
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream o(full, std::ios::binary);
  o << bytes;
  return full;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty asks Exists.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream i(path + "/" + name, std::ios::binary);
  std::stringstream s;
  s << i.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const { return fs::exists(path + "/" + name); }

std::vector<std::string> TempDir::List(const std::string& sub) const {
  std::vector<std::string> v;
  for (auto& e : fs::directory_iterator(sub.empty() ? path : path + "/" + sub)) v.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(v.begin(), v.end());
  return v;
}

// Returns once every copy of the pipe's write end is closed, so a process that the child started
// and that inherited the stream also keeps it waiting.
static std::string ReadAll(int fd) {
  std::string s;
  char b[65536];
  ssize_t n;
  while ((n = read(fd, b, sizeof b)) > 0) s.append(b, size_t(n));
  return s;
}

std::string ZoxBin() {
  const char* bin = getenv("ZOX_BIN");
  return bin ? bin : ZOX_TEST_BIN;
}

bool SecondUser(TestUser& user, std::string& why) {
  if (geteuid() != 0) {
    why = "only root can act as a second user";
    return false;
  }
  const passwd* pw = getpwnam("nobody");
  if (!pw) {
    // The exit status does not matter, because the lookup after it decides: useradd fails when the
    // account is left from an earlier run, and getpwnam then finds it.
    std::system("useradd --system --no-create-home --shell /usr/sbin/nologin zoxtest >/dev/null 2>&1");
    pw = getpwnam("zoxtest");
  }
  // An account with uid 0 would be root again, and tests of rights would prove nothing with it.
  if (!pw || pw->pw_uid == 0) {
    why = "neither the user nobody nor one made with useradd is there";
    return false;
  }
  user = TestUser{pw->pw_uid, pw->pw_gid, pw->pw_name};
  return true;
}

namespace {
// The copies of programs made for second users, in one folder of this test process under /tmp;
// removed when the process that made them ends (not by a forked child that exits).
struct ProgramCopies {
  std::mutex m;
  std::string dir;
  pid_t maker = 0;
  std::map<std::string, std::string> byPath;
  ~ProgramCopies() {
    std::error_code ec;
    if (!dir.empty() && getpid() == maker) fs::remove_all(dir, ec);
  }
};
ProgramCopies copies;
}  // namespace

// A program of the build may lie below a folder only its owner may enter (a checkout in a home
// or mktemp folder of mode 0700), out of a second user's reach: that user runs a copy of it in a
// folder everyone may pass through. A name looked up in PATH is the system's and reached as it is.
static std::string ProgramFor(const std::string& program) {
  if (program.find('/') == std::string::npos) return program;
  // Held over both lookup and copying, so that two threads asking for the same program share one
  // copy.
  std::lock_guard<std::mutex> lock(copies.m);
  auto found = copies.byPath.find(program);
  if (found != copies.byPath.end()) return found->second;
  if (copies.dir.empty()) {
    char tmpl[] = "/tmp/zoxprog-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    copies.dir = tmpl;
    copies.maker = getpid();
    // mkdtemp makes the folder 0700; this turns it into 0711, which lets others reach a file by
    // its full path without listing the folder.
    fs::permissions(copies.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  // The running number keeps programs of equal file name apart: /a/zox and /b/zox become 0-zox and
  // 1-zox.
  const std::string copy = copies.dir + "/" + std::to_string(copies.byPath.size()) + "-" +
                           fs::path(program).filename().string();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copies.byPath[program] = copy;
}

// The end of a child that could not start its program: the reason on its standard error, 127.
[[noreturn]] static void GiveUp(const std::string& why) {
  const ssize_t said = write(2, why.data(), why.size());
  (void)said;
  // _exit runs no exit handlers or static destructors and flushes no stdio buffers, all of which
  // the child inherited from the test process.
  _exit(127);
}

ZoxChild StartProgram(const std::vector<std::string>& args, const std::string& dir, const char* keys,
                      const std::map<std::string, std::string>& env, const TestUser* as) {
  // Run as another user, the program is its reachable copy; argv[0] stays as given, so that
  // what the program says about itself does not depend on who runs it.
  const std::string program = as ? ProgramFor(args[0]) : args[0];
  // Why a child gives up, made before the fork: a test then shows more than exit code 127.
  const std::string noDir = "cannot enter " + dir + (as ? " as " + as->name : "") + "\n";
  const std::string noRun = "cannot run " + program + (as ? " as " + as->name : "") + "\n";
  int pin[2], pout[2], perr[2];
  if (pipe(pin) || pipe(pout) || pipe(perr)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pin[0], 0);
    dup2(pout[1], 1);
    dup2(perr[1], 2);
    // A child that kept pin[1] would hold a write end of its own standard input and never see the
    // end of it.
    close(pin[1]); close(pout[0]); close(perr[0]);
    // The order matters: setuid comes last because giving up root also gives up the right to
    // change groups. Exit code 126 keeps this failure apart from the 127 of GiveUp.
    if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(126);
    // Entered after the change of user, so it is that user's rights that decide.
    if (chdir(dir.c_str()) != 0) GiveUp(noDir);
    setenv("ZOX_DISPLAY", "headless", 1);
    // Values the test process itself carries are cleared first, then keys is set, and env comes
    // last so that it overrides both.
    unsetenv("ZOX_KEYS");
    unsetenv("ZOX_SNAPSHOT");
    unsetenv("ZOX_XMS_KB");
    if (keys) setenv("ZOX_KEYS", keys, 1);
    for (auto& [k, v] : env) {
      if (v.empty()) unsetenv(k.c_str());
      else setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Returns only on failure, so the line after it is reached only when the program did not
    // start.
    execvp(program.c_str(), argv.data());
    GiveUp(noRun);
  }
  // The parent drops its copies of the child's ends; if it kept pout[1] or perr[1], ReadAll would
  // never see the end of the output.
  close(pin[0]); close(pout[1]); close(perr[1]);
  return ZoxChild{pid, pin[1], pout[0], perr[0]};
}

// Input, standard output and standard error are served at the same time, because a pipe holds only
// a limited amount: a child blocked on a full standard error would never finish its standard
// output, and reading one after the other would hang.
RunResult FinishZox(ZoxChild& c, const std::string& stdinData, int boundSeconds) {
  RunResult r;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    if (boundSeconds <= 0) return;
    std::unique_lock<std::mutex> lock(m);
    // The predicate covers a wake-up without cause and a run that ended before this thread began
    // to wait; only a wait that times out with done still false leads to the kill.
    if (!cv.wait_for(lock, std::chrono::seconds(boundSeconds), [&] { return done; })) {
      r.timedOut = true;
      kill(c.pid, SIGKILL);
    }
  });
  std::thread feeder([&] {
    size_t off = 0;
    while (off < stdinData.size()) {
      ssize_t n = write(c.in, stdinData.data() + off, stdinData.size() - off);
      if (n <= 0) break;
      // A write may take only part of the data, so the next one goes on from what was taken.
      off += size_t(n);
    }
    // Closing is what tells the child that its input has ended; with empty stdinData this happens
    // at once.
    close(c.in);
  });
  std::thread errReader([&] { r.err = ReadAll(c.err); });
  r.out = ReadAll(c.out);
  errReader.join();
  feeder.join();
  close(c.out); close(c.err);
  int st = 0;
  // Waited for only after both outputs are drained, since a child with a full pipe could not exit.
  waitpid(c.pid, &st, 0);
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  // Joined before r is returned, because the watchdog writes r.timedOut and uses locals of this
  // function.
  watchdog.join();
  // A signal is reported as shells do it: SIGKILL (9) gives 137.
  r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.killedBy = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
  // Back to -1 throughout, so the caller keeps no closed descriptors or reaped pid.
  c = ZoxChild{};
  return r;
}

ZoxChild StartZox(const std::vector<std::string>& args, const std::string& dir, const char* keys,
                  const std::map<std::string, std::string>& env, const TestUser* as) {
  std::vector<std::string> argv{ZoxBin()};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProgram(argv, dir, keys, env, as);
}

RunResult RunZox(const std::vector<std::string>& args, const std::string& dir, const char* keys,
                 const std::map<std::string, std::string>& env, const std::string& stdinData) {
  ZoxChild c = StartZox(args, dir, keys, env);
  return FinishZox(c, stdinData);
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& dir, const char* keys,
                     const std::map<std::string, std::string>& env, const std::string& stdinData) {
  ZoxChild c = StartProgram(args, dir, keys, env);
  return FinishZox(c, stdinData);
}

long Snapshot::Count(uint8_t c, int x1, int y1, int x2, int y2) const {
  long n = 0;
  // Clipping to the picture lets the default bounds of 1 << 30 mean the whole of it, and keeps
  // at() within pix. A rectangle wholly outside counts 0.
  for (int y = std::max(0, y1); y <= std::min(h - 1, y2); ++y)
    for (int x = std::max(0, x1); x <= std::min(w - 1, x2); ++x)
      if (at(x, y) == c) ++n;
  return n;
}

struct PngSource {
  const std::string* bytes;
  size_t pos;
};

static void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in ReadSnapshot, so the copy below never
  // reads past the end of the bytes.
  if (src->pos + n > src->bytes->size()) png_error(png, "truncated");
  std::memcpy(out, src->bytes->data() + src->pos, n);
  src->pos += n;
}

Snapshot ReadSnapshot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Snapshot{};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngSource src{&bytes, 0};
  Snapshot s;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here with a non-zero value; a damaged file thus gives a
  // Snapshot with ok false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Snapshot{};
  }
  png_set_read_fn(png, &src, ReadFromMemory);
  png_read_info(png, info);
  // Only an 8-bit palette image holds one colour number per byte, which pix and Count build on;
  // other kinds are refused, not converted.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Snapshot{};
  }
  s.w = int(png_get_image_width(png, info));
  s.h = int(png_get_image_height(png, info));
  png_colorp plte = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &plte, &n);
  for (int i = 0; i < n; ++i) {
    // Three bytes per entry, so colour 2 starts at pal[6].
    s.pal.push_back(plte[i].red);
    s.pal.push_back(plte[i].green);
    s.pal.push_back(plte[i].blue);
  }
  s.pix.resize(size_t(s.w) * s.h);
  std::vector<png_bytep> rows(s.h);
  // libpng writes through these pointers straight into pix, which must keep its size from here on:
  // with w 640, row 2 starts at byte 1280.
  for (int y = 0; y < s.h; ++y) rows[y] = s.pix.data() + size_t(y) * s.w;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  // Set last, so that the earlier returns all report failure.
  s.ok = true;
  return s;
}

std::string SourceDir() {
  const char* src = getenv("ZOX_SOURCE_DIR");
  return src ? src : ZOX_TEST_SOURCE_DIR;
}

std::string Dos(const std::string& text) {
  std::string o;
  for (char c : text) {
    // The text must come with bare \n, since a CR already there is kept and "\r\n" would become
    // "\r\r\n".
    if (c == '\n') o += "\r\n";
    else o += c;
  }
  return o;
}

std::string Banner() {
  return "          ZOX   V 2.1          Veltrano\n"
         "           3D Objektfile Betrachter / Konverter\n"
         "          Highlight f\xC3\xBCr Windows und RAW -Objekte\n"
         "\n";
}
