// The Wavefront OBJ and MTL writer. Leans on export/weld.h and export/numbers.h.
#include <charconv>
#include <cstdint>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

static bool IsControl(char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7f'; }

// OBJ and MTL split lines at blanks: a material name keeps its other characters.
static std::string Token(const std::string& s) {
  std::string t = s.empty() ? std::string("unnamed") : s;
  for (char& c : t)
    if (c == ' ' || IsControl(c)) c = '_';
  return t;
}

// A statement's rest of line: no line end or other control character inside it, as readers
// differ in what they make of them.
static std::string Line(const std::string& s) {
  std::string t = s;
  for (char& c : t)
    if (IsControl(c)) c = '_';
  return t;
}

void WriteObj(const Mesh& mesh, bool weld, const std::string& mtlFile, std::string& obj, std::string& mtl) {
  // The file's own name, byte for byte, or the reader would not find it; only line ends could cut it.
  std::string lib = mtlFile;
  for (char& c : lib)
    if (c == '\r' || c == '\n') c = ' ';
  obj += "# written by zoxconv\nmtllib " + lib + "\n";
  std::vector<std::string> usemtl;
  for (const MeshMaterial& m : mesh.materials) usemtl.push_back("usemtl " + Token(m.name) + "\n");
  uint64_t base = 1;   // OBJ numbers positions from 1 across the whole file
  for (const MeshObject& o : mesh.objects) {
    obj += "o " + Line(o.name) + "\n";
    IndexedObject io = IndexObject(o, weld);
    obj.reserve(obj.size() + io.positions.size() * 32 + o.triangles.size() * 24);
    for (const auto& p : io.positions) {
      char line[100] = "v";
      char* q = line + 1;
      for (double c : p) {
        *q++ = ' ';
        q = std::to_chars(q, line + sizeof line, c == 0 ? 0.0 : c).ptr;   // -0 written as 0
      }
      *q++ = '\n';
      obj.append(line, q);
    }
    int current = -1;
    for (size_t t = 0; t < o.triangles.size(); ++t) {
      const int m = o.triangles[t].material;
      if (m != current && m < int(usemtl.size())) {
        obj += usemtl[size_t(m)];
        current = m;
      }
      char line[80] = "f";
      char* p = line + 1;
      for (int k = 0; k < 3; ++k) {
        *p++ = ' ';
        p = std::to_chars(p, line + sizeof line, base + io.corners[3 * t + k]).ptr;
      }
      *p++ = '\n';
      obj.append(line, p);
    }
    base += io.positions.size();
  }

  mtl += "# written by zoxconv\n";
  for (const MeshMaterial& m : mesh.materials) {
    mtl += "newmtl " + Token(m.name) + "\nKd ";
    AppendNumber(mtl, m.r / 255.0);
    mtl += ' ';
    AppendNumber(mtl, m.g / 255.0);
    mtl += ' ';
    AppendNumber(mtl, m.b / 255.0);
    mtl += "\nKa 0 0 0\nKs 0 0 0\nd 1\nillum 1\n\n";
  }
}
