// --info and --json for zoxconv. The inputs are read as a conversion reads them (LoadMesh), one
// after the other in one child process (reading is quick next to writing, and the order stays the
// user's); an input whose reading ends that process fails alone, and a new one goes on.
#include "zoxconv/info.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <vector>

#include "zoxconv/convert.h"
#include "zoxconv/json.h"
#include "export/formats.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "platform/process.h"

namespace {

std::string Number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  return std::string(buf, r.ptr);
}

const char* TypeName(OTyp t) { return t == OBT ? "OBT" : t == RAW ? "RAW" : "unknown"; }

bool Degenerate(const MeshTriangle& t) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = t.v[1][k] - t.v[0][k];
    b[k] = t.v[2][k] - t.v[0][k];
  }
  return a[1] * b[2] - a[2] * b[1] == 0 && a[2] * b[0] - a[0] * b[2] == 0 && a[0] * b[1] - a[1] * b[0] == 0;
}

std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What one input holds, as lines each ending with '\n'. Kind 'o': read, the lines for the output;
// 'f': faulty, its line for the output (JSON); 'e': faulty, its line for standard error.
char Describe(const Job& job, const Options& opt, std::string& text) {
  auto Line = [&](const std::string& l) { text += l + "\n"; };
  Mesh mesh;
  std::string fault;
  Longint line = 0;
  if (!LoadMesh(job.input, job.typ, &mesh, fault, line)) {
    if (opt.json) {
      Line("{\"type\":\"info\",\"input\":" + JsonString(job.input) + ",\"fault\":" + JsonString(fault) +
           (line > 0 ? ",\"line\":" + std::to_string(line) : std::string()) + "}");
      return 'f';
    }
    Line("zoxconv: " + job.input + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + fault);
    return 'e';
  }
  const long points = PunktAnz;
  FreeHandle();
  MeshNamesToUtf8(mesh);
  const OTyp typ = job.typ == OBT || job.typ == RAW ? job.typ : mesh.typ;
  size_t triangles = 0, degenerate = 0;
  std::vector<size_t> perMaterial(mesh.materials.size());
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles) {
      ++triangles;
      if (t.material < perMaterial.size()) ++perMaterial[t.material];
      if (Degenerate(t)) ++degenerate;
    }
  const MeshBox box = BoundsOf(mesh);
  if (opt.json) {
    std::string j = "{\"type\":\"info\",\"input\":" + JsonString(job.input) + ",\"format\":\"" + TypeName(typ) +
                    "\",\"triangles\":" + std::to_string(triangles) + ",\"points\":" + std::to_string(points) +
                    ",\"degenerate\":" + std::to_string(degenerate) + ",\"objects\":[";
    for (size_t i = 0; i < mesh.objects.size(); ++i)
      j += std::string(i ? "," : "") + "{\"name\":" + JsonString(mesh.objects[i].name) +
           ",\"triangles\":" + std::to_string(mesh.objects[i].triangles.size()) + "}";
    j += "],\"bounds\":{\"min\":[" + Number(box.lo[0]) + "," + Number(box.lo[1]) + "," + Number(box.lo[2]) +
         "],\"max\":[" + Number(box.hi[0]) + "," + Number(box.hi[1]) + "," + Number(box.hi[2]) + "]},\"materials\":[";
    bool first = true;
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
      if (perMaterial[m] == 0) continue;
      const MeshMaterial& mat = mesh.materials[m];
      j += std::string(first ? "" : ",") + "{\"name\":" + JsonString(mat.name) + ",\"rgb\":[" +
           std::to_string(mat.r) + "," + std::to_string(mat.g) + "," + std::to_string(mat.b) +
           "],\"triangles\":" + std::to_string(perMaterial[m]) + "}";
      first = false;
    }
    Line(j + "]}");
    return 'o';
  }
  Line(job.input + ": " + TypeName(typ) + ", " + Plural(mesh.objects.size(), "object", "objects") + ", " +
       Plural(triangles, "triangle", "triangles") + ", " + Plural(size_t(points), "point", "points"));
  for (const MeshObject& o : mesh.objects)
    Line("  object " + o.name + ": " + Plural(o.triangles.size(), "triangle", "triangles"));
  if (triangles > 0) {
    const char* axis = "xyz";
    std::string b = "  bounds:";
    for (int k = 0; k < 3; ++k)
      b += std::string(k ? "," : "") + " " + axis[k] + " " + Number(box.lo[k]) + " .. " + Number(box.hi[k]);
    Line(b);
  }
  for (size_t m = 0; m < mesh.materials.size(); ++m)
    if (perMaterial[m] > 0) {
      const MeshMaterial& mat = mesh.materials[m];
      // OBT triangles carry colour numbers (colour0..colour7), RAW ones texture names.
      Line(std::string("  ") + (typ == OBT ? "" : "material ") + mat.name + " (" + std::to_string(mat.r) + " " +
           std::to_string(mat.g) + " " + std::to_string(mat.b) + "): " + Plural(perMaterial[m], "triangle", "triangles"));
    }
  if (degenerate > 0) Line("  fault: " + Plural(degenerate, "triangle has", "triangles have") + " no area");
  if (triangles == 0) Line("  fault: no triangles");
  return 'o';
}

}  // namespace

namespace {

// Reads the inputs from index from on, one after the other, and sends each one's kind, text and a
// NUL down fd. The core ends its process on an object it cannot hold (its fatal path): so the
// reading is done here, where that ends only this process.
[[noreturn]] void InfoChild(const Options& opt, const PlanResult& plan, size_t from, int fd) {
  dup2(2, 1);   // what the core says on its fatal path belongs with the messages
  const sigset_t ending = ZoxEndingSignalSet();
  for (int s = 1; s < NSIG; ++s)
    if (sigismember(&ending, s) == 1) signal(s, SIG_DFL);   // nothing of this process needs an orderly end
  sigprocmask(SIG_UNBLOCK, &ending, nullptr);
  StartConverting();
  for (size_t i = from; i < plan.jobs.size(); ++i) {
    std::string text;
    const char kind = Describe(plan.jobs[i], opt, text);
    text.insert(text.begin(), kind);
    text += '\0';
    for (size_t off = 0; off < text.size();) {
      const ssize_t n = write(fd, text.data() + off, text.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      off += size_t(n);
    }
  }
  _exit(0);
}

// A signal for the whole run: the reading process goes with it, then the orderly end.
void EndIfSignalled(pid_t child, const sigset_t& mask) {
  const int sig = ZoxPendingSignal();
  if (sig == 0) return;
  kill(child, sig == SIGPIPE ? SIGTERM : sig);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  ZoxCheckSignal();
}

}  // namespace

int RunInfo(const Options& opt, const PlanResult& plan) {
  int faulty = int(plan.errors.size());
  for (const std::string& e : plan.errors) {
    if (opt.json) JsonError(e);
    else std::fprintf(stderr, "zoxconv: %s\n", e.c_str());
  }
  // The ending signals reach this process only while it waits in ppoll (as in a conversion run).
  const sigset_t ending = ZoxEndingSignalSet();
  sigset_t mask;
  sigprocmask(SIG_BLOCK, &ending, &mask);
  size_t next = 0;
  while (next < plan.jobs.size()) {
    int p[2];
    std::fflush(nullptr);
    const pid_t child = pipe2(p, O_CLOEXEC) == 0 ? fork() : -1;
    if (child == 0) {
      close(p[0]);
      InfoChild(opt, plan, next, p[1]);
    }
    if (child < 0) {
      std::fprintf(stderr, "zoxconv: cannot start a process to read the inputs\n");
      faulty += int(plan.jobs.size() - next);
      break;
    }
    close(p[1]);
    std::string got;
    char chunk[1 << 16];
    for (;;) {
      pollfd fd{p[0], POLLIN, 0};
      ppoll(&fd, 1, nullptr, &mask);
      EndIfSignalled(child, mask);
      const ssize_t n = read(p[0], chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      got.append(chunk, size_t(n));
      for (size_t end; (end = got.find('\0')) != std::string::npos; got.erase(0, end + 1), ++next) {
        if (got[0] != 'o') ++faulty;
        std::fputs(got.substr(1, end - 1).c_str(), got[0] == 'e' ? stderr : JsonStream());
        std::fflush(got[0] == 'e' ? stderr : JsonStream());
      }
    }
    close(p[0]);
    int st = 0;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    EndIfSignalled(child, mask);
    if (next >= plan.jobs.size()) break;
    // The input being read ended its process: told as a fault of its own, the next one goes on.
    const Job& job = plan.jobs[next++];
    ++faulty;
    const std::string how = WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st))
                                            : "exit code " + std::to_string(WEXITSTATUS(st));
    if (opt.json)
      JsonLine("{\"type\":\"info\",\"input\":" + JsonString(job.input) + ",\"fault\":" +
           JsonString("the reading ended abnormally (" + how + ")") + "}");
    else
      std::fprintf(stderr, "zoxconv: %s: the reading ended abnormally (%s)\n", job.input.c_str(), how.c_str());
  }
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  ZoxCheckSignal();
  return faulty > 0 ? 1 : 0;
}
