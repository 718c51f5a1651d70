// OBJ (and its MTL) without the library: the common large text format, where the library's
// reading is most of a conversion's time.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/import.h"
#include "platform/paths.h"

namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && Space(s.front())) s.remove_prefix(1);
  while (!s.empty() && Space(s.back())) s.remove_suffix(1);
  return s;
}

// The next word of s, taken off it.
std::string_view NextWord(std::string_view& s) {
  size_t a = 0;
  while (a < s.size() && Space(s[a])) ++a;
  size_t b = a;
  while (b < s.size() && !Space(s[b])) ++b;
  std::string_view w = s.substr(a, b - a);
  s.remove_prefix(b);
  return w;
}

bool Number(std::string_view w, double& v) { return ParseReal(w.data(), w.data() + w.size(), v); }

uint8_t Byte255(double v) { return v <= 0 ? 0 : v >= 1 ? 255 : uint8_t(v * 255 + 0.5); }

// The Kd colours of an MTL file by material name; a material without Kd is absent.
void ReadMtl(const std::string& path, std::unordered_map<std::string, MeshMaterial>& out) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return;
  std::string_view all(bytes), current;
  std::string name;
  while (!all.empty()) {
    const size_t eol = all.find('\n');
    std::string_view line = all.substr(0, eol);
    all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
    const std::string_view key = NextWord(line);
    if (key == "newmtl") {
      name = std::string(Trim(line));
    } else if (key == "Kd" && !name.empty()) {
      double c[3];
      bool ok = true;
      for (double& v : c) ok = ok && Number(NextWord(line), v);
      if (ok) out[name] = {name, Byte255(c[0]), Byte255(c[1]), Byte255(c[2])};
    }
  }
}

}  // namespace

bool ReadObj(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault) {
  mesh = Mesh{};
  mesh.typ = RAW;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) {
    fault = "cannot be opened";
    return false;
  }
  const std::string dir = PathDir(path);
  std::unordered_map<std::string, MeshMaterial> library;
  std::unordered_map<std::string, uint16_t> used;
  std::vector<double> points;
  int material = -1;
  auto use = [&](const std::string& name) {
    // A triangle's material is 16 bits: materials past that many share the last one.
    if (mesh.materials.size() >= 65535 && !used.count(name)) return int(mesh.materials.size() - 1);
    auto [it, neu] = used.try_emplace(name, uint16_t(mesh.materials.size()));
    if (neu) {
      auto m = library.find(name);
      // As the library makes them: a material of no known colour is grey 0.6, the one before
      // any usemtl its default material.
      MeshMaterial mm = m != library.end() ? m->second : MeshMaterial{name, 153, 153, 153};
      if (mm.name.empty()) mm.name = "#999999";
      mesh.materials.push_back(mm);
    }
    return int(it->second);
  };
  auto object = [&](std::string_view name) {
    const std::string n = name.empty() ? stem : ImportName(std::string(name));
    if (!mesh.objects.empty() && mesh.objects.back().triangles.empty()) mesh.objects.back().name = n;
    else mesh.objects.push_back({n, {}});
  };
  std::vector<size_t> face;
  std::string_view all(bytes);
  size_t lineNo = 0;
  while (!all.empty()) {
    ++lineNo;
    const size_t eol = all.find('\n');
    std::string_view line = all.substr(0, eol);
    all.remove_prefix(eol == std::string_view::npos ? all.size() : eol + 1);
    const std::string_view key = NextWord(line);
    if (key == "v") {
      double p[3];
      for (double& v : p)
        if (!Number(NextWord(line), v)) {
          fault = "line " + std::to_string(lineNo) + ": not a number";
          mesh = Mesh{};
          return false;
        }
      // OBJ is y-up: (x y z) is (x -z y) in the z-up of OBT and RAW, as the obj writer turns it.
      const double zUp[3] = {p[0], p[2] == 0 ? 0.0 : -p[2], p[1]};
      points.insert(points.end(), zUp, zUp + 3);
    } else if (key == "f") {
      face.clear();
      const long n = long(points.size() / 3);
      for (std::string_view w = NextWord(line); !w.empty() && w[0] != '#'; w = NextWord(line)) {
        long k = 0;
        const auto r = std::from_chars(w.data(), w.data() + w.size(), k);
        if (r.ec != std::errc() || (r.ptr != w.data() + w.size() && *r.ptr != '/')) k = 0;
        if (k < 0) k += n + 1;   // counted back from the last point so far
        if (k < 1 || k > n) {
          fault = "line " + std::to_string(lineNo) + ": a face of a point that is not there";
          mesh = Mesh{};
          return false;
        }
        face.push_back(size_t(k - 1));
      }
      if (face.size() < 3) continue;
      if (mesh.objects.empty()) object({});
      if (material < 0) material = use("");
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        MeshTriangle t;
        const size_t c[3] = {face[0], face[i], face[i + 1]};
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) t.v[a][b] = points[c[a] * 3 + b];
        t.material = uint16_t(material);
        mesh.objects.back().triangles.push_back(t);
      }
    } else if (key == "o" || key == "g") {
      object(Trim(line));
    } else if (key == "usemtl") {
      material = use(ImportName(std::string(Trim(line))));
    } else if (key == "mtllib") {
      ReadMtl(dir + std::string(Trim(line)), library);
    }
  }
  std::erase_if(mesh.objects, [](const MeshObject& o) { return o.triangles.empty(); });
  if (mesh.objects.empty()) {
    mesh = Mesh{};
    fault = "no triangles";
    return false;
  }
  return true;
}
