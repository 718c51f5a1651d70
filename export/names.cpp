// What the exporters ask of a whole Mesh: its names in UTF-8 (the files hold code page 437,
// today's formats want UTF-8), names each format can hold and keep apart, its bounds. Leans on
// platform/console for the code page.
#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "export/formats.h"
#include "platform/console.h"

MeshBox BoundsOf(const Mesh& mesh) {
  MeshBox b;
  std::fill(b.lo, b.lo + 3, std::numeric_limits<double>::infinity());
  std::fill(b.hi, b.hi + 3, -std::numeric_limits<double>::infinity());
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles)
      for (const auto& v : t.v)
        for (int c = 0; c < 3; ++c) {
          b.lo[c] = std::min(b.lo[c], v[c]);
          b.hi[c] = std::max(b.hi[c], v[c]);
        }
  if (b.lo[0] > b.hi[0]) b = MeshBox();
  return b;
}

void MeshNamesToUtf8(Mesh& mesh) {
  for (MeshObject& o : mesh.objects) o.name = Cp437ToUtf8(o.name);
  for (MeshMaterial& m : mesh.materials) m.name = Cp437ToUtf8(m.name);
}

bool HasTriangles(const Mesh& mesh) {
  return std::any_of(mesh.objects.begin(), mesh.objects.end(),
                     [](const MeshObject& o) { return !o.triangles.empty(); });
}

std::string NameToken(const std::string& name) {
  std::string t = name.empty() ? std::string("unnamed") : name;
  for (char& c : t)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  return t;
}

std::vector<std::string> DistinctNames(const std::vector<std::string>& names,
                                       std::string (*safe)(const std::string&)) {
  std::vector<std::string> out;
  out.reserve(names.size());
  std::map<std::string, std::string> given;   // source name -> its safe name
  std::set<std::string> taken;
  for (const std::string& n : names) {
    auto it = given.find(n);
    if (it != given.end()) {
      out.push_back(it->second);
      continue;
    }
    std::string s = safe(n);
    for (int k = 2; taken.count(s); ++k) {
      const std::string suffix = "_" + std::to_string(k);
      s = safe(safe(n) + suffix);
      // A format's length limit cuts the end: the number goes in before it.
      if (s.size() < suffix.size() || s.compare(s.size() - suffix.size(), suffix.size(), suffix) != 0)
        s = s.substr(0, s.size() > suffix.size() ? s.size() - suffix.size() : 0) + suffix;
    }
    taken.insert(s);
    given.emplace(n, s);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> ObjectNames(const Mesh& mesh, std::string (*safe)(const std::string&)) {
  std::vector<std::string> names;
  for (const MeshObject& o : mesh.objects) names.push_back(o.name);
  return DistinctNames(names, safe);
}

std::vector<std::string> MaterialNames(const Mesh& mesh, std::string (*safe)(const std::string&)) {
  std::vector<std::string> names;
  for (const MeshMaterial& m : mesh.materials) names.push_back(m.name);
  return DistinctNames(names, safe);
}
