// --info and --json for zoxconv. An input is read as a conversion reads it (LoadMesh), in this
// process, one after the other: reading is quick next to writing, and the order stays the user's.
#include "app/zoxconv_info.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "app/zoxconv_write.h"
#include "export/formats.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "platform/process.h"

namespace {

// Reads inputs one after the other and reports what they hold as text or as JSON lines, and
// supplies the JSON lines for conversion results too. RunInfo prepares the reader once, then
// Describe loads each planned input, counts its triangles and prints them; nothing is converted.
// Text taken from files or messages goes through JsonString on its way into JSON. Report lines
// pass through Line to the stream chosen here: standard error when "-" is the converted file's
// output, so that the two never mix.
FILE* Out() { return IsStandardOutput("-") ? stderr : stdout; }

void Line(const std::string& text) {
  std::fputs(text.c_str(), Out());
  std::fputc('\n', Out());
}

// The length of the well-formed UTF-8 character at s[i], 0 when there is none.
size_t Utf8Length(const std::string& s, size_t i) {
  const unsigned char c = s[i];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // C0 and C1 could only start overlong forms of ASCII, and a lead above F4 would pass U+10FFFF. A
  // character cut off by the end of the text also gives 0.
  if (n == 0 || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4) || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  const unsigned char d = s[i + 1 < s.size() ? i + 1 : i];
  // The second byte has tighter bounds after four leads: E0 and F0 would allow overlong forms, ED
  // surrogates, F4 values past U+10FFFF. So ED A0 80, which would be U+D800, gives 0.
  if ((n == 3 && ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0))) ||
      (n == 4 && ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90))))
    return 0;
  return n;
}

// The shortest digits that read back as the same double, with a point whatever the locale. Minus
// zero equals 0 and so prints as "0", not "-0".
std::string Number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v == 0 ? 0.0 : v);
  return std::string(buf, r.ptr);
}

const char* TypeName(OTyp t) { return t == OBT ? "OBT" : t == RAW ? "RAW" : "unknown"; }

// Tests whether the cross product of two edges is exactly zero, with no tolerance: a thin sliver
// still has an area. Corners (0,0,0), (1,1,1), (2,2,2) give edges (1,1,1) and (2,2,2), and each
// component is 2 - 2 = 0.
bool Degenerate(const MeshTriangle& t) {
  double a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    a[k] = t.v[1][k] - t.v[0][k];
    b[k] = t.v[2][k] - t.v[0][k];
  }
  return a[1] * b[2] - a[2] * b[1] == 0 && a[2] * b[0] - a[0] * b[2] == 0 && a[0] * b[1] - a[1] * b[0] == 0;
}

// Zero takes the plural. The words may carry a verb, as in "1 triangle has" and "2 triangles
// have".
std::string Plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One input: true when it was read.
bool Describe(const Job& job, const Options& opt) {
  Mesh mesh;
  std::string fault;
  Longint line = 0;
  if (!LoadMesh(job.input, job.typ, &mesh, fault, line)) {
    if (opt.json) {
      Line("{\"type\":\"info\",\"input\":" + JsonString(job.input) + ",\"fault\":" + JsonString(fault) +
           (line > 0 ? ",\"line\":" + std::to_string(line) : std::string()) + "}");
    } else {
      std::fprintf(stderr, "zoxconv: %s%s: %s\n", job.input.c_str(),
                   line > 0 ? (":" + std::to_string(line)).c_str() : "", fault.c_str());
    }
    return false;
  }
  // The point count comes from the reader's global, not from the mesh, so it is taken before
  // FreeHandle.
  const long points = PunktAnz;
  FreeHandle();
  MeshNamesToUtf8(mesh);
  // A job without a definite type takes the one the mesh carries.
  const OTyp typ = job.typ == OBT || job.typ == RAW ? job.typ : mesh.typ;
  size_t triangles = 0, degenerate = 0;
  std::vector<size_t> perMaterial(mesh.materials.size());
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles) {
      ++triangles;
      // An index outside the material table counts in the total only, so the counts per material
      // can add up to less than it.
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
      // Unused materials are left out, so the comma depends on first and not on m: with material 0
      // unused, material 1 opens the list without a comma.
      if (perMaterial[m] == 0) continue;
      const MeshMaterial& mat = mesh.materials[m];
      j += std::string(first ? "" : ",") + "{\"name\":" + JsonString(mat.name) + ",\"rgb\":[" +
           std::to_string(mat.r) + "," + std::to_string(mat.g) + "," + std::to_string(mat.b) +
           "],\"triangles\":" + std::to_string(perMaterial[m]) + "}";
      first = false;
    }
    Line(j + "]}");
    return true;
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
  // These faults are only reported: the input was read, so the result stays true and the exit code
  // is unaffected.
  if (degenerate > 0) Line("  fault: " + Plural(degenerate, "triangle has", "triangles have") + " no area");
  if (triangles == 0) Line("  fault: no triangles");
  return true;
}

}  // namespace

// Returns the text with its quotes, ready to be joined into a line. Each branch moves i on by what
// it consumed.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
      ++i;
    } else if (c < 0x20) {
      const char* named = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : nullptr;
      if (named) {
        out += named;
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
      ++i;
    } else if (const size_t n = Utf8Length(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      // U+FFFD stands in for one bad byte, and the scan resumes at the next, so ED A0 80 yields
      // three of them.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out + "\"";
}

int RunInfo(const Options& opt, const PlanResult& plan) {
  // Arguments that failed in planning already count towards exit code 1, even when every job is
  // read.
  int faulty = int(plan.errors.size());
  for (const std::string& e : plan.errors) {
    if (opt.json) JsonError(e);
    else std::fprintf(stderr, "zoxconv: %s\n", e.c_str());
  }
  StartConverting();
  for (const Job& job : plan.jobs) {
    if (!Describe(job, opt)) ++faulty;
    // Flushed before the signal check, so that a run ended there has already put out this input's
    // lines.
    std::fflush(Out());
    ZoxCheckSignal();
  }
  return faulty > 0 ? 1 : 0;
}

// The message key is left out when there is no message. The flush lets a program reading the lines
// follow the run as it goes.
void JsonResult(const Job& job, JobStatus status, const std::string& message) {
  const char* word = status == JobStatus::Converted ? "converted" : status == JobStatus::Failed ? "failed" : "skipped";
  Line("{\"type\":\"result\",\"input\":" + JsonString(job.input) + ",\"output\":" + JsonString(job.output) +
       ",\"status\":\"" + word + "\"" + (message.empty() ? std::string() : ",\"message\":" + JsonString(message)) +
       "}");
  std::fflush(Out());
}

// Does not flush. StartWorker flushes all streams before it forks, so a line still buffered is not
// copied into the worker and written twice.
void JsonError(const std::string& message) {
  Line("{\"type\":\"error\",\"message\":" + JsonString(message) + "}");
}

// Plain integers need no escaping. Flushing is left to the caller or the normal end of the
// process.
void JsonSummary(int converted, int failed, int skipped) {
  Line("{\"type\":\"summary\",\"converted\":" + std::to_string(converted) + ",\"failed\":" + std::to_string(failed) +
       ",\"skipped\":" + std::to_string(skipped) + "}");
}
