// The Wavefront OBJ and MTL writer. Leans on export/weld.h and export/numbers.h.
#include <charconv>
#include <cstdint>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

void WriteObj(const Mesh& mesh, const ExportOptions& opt, const std::string& mtlFile, std::string& obj,
              std::string& mtl, const Spill& spill) {
  // The file's own name, byte for byte, or the reader would not find it; only line ends could cut it.
  std::string lib = mtlFile;
  for (char& c : lib)
    if (c == '\r' || c == '\n') c = ' ';
  obj += "# written by zoxconv\nmtllib " + lib + "\n";
  // OBJ and MTL readers split lines at blanks: names are single words.
  const std::vector<std::string> materials = MaterialNames(mesh, NameToken);
  const std::vector<std::string> objects = ObjectNames(mesh, NameToken);
  std::vector<std::string> usemtl;
  for (const std::string& m : materials) usemtl.push_back("usemtl " + m + "\n");
  uint64_t base = 1;   // OBJ numbers positions from 1 across the whole file
  for (size_t oi = 0; oi < mesh.objects.size(); ++oi) {
    const MeshObject& o = mesh.objects[oi];
    obj += "o " + objects[oi] + "\n";
    IndexedObject io = IndexObject(o, opt.weld);
    spill.Reserve(obj, io.size() * 32 + o.triangles.size() * 24);
    for (size_t i = 0; i < io.size(); ++i) {
      const std::array<double, 3> src = io.Position(i), p = Oriented(src.data(), opt.up);
      char line[100] = "v";
      char* q = line + 1;
      for (double c : p) {
        *q++ = ' ';
        q = std::to_chars(q, line + sizeof line, c == 0 ? 0.0 : c).ptr;   // -0 written as 0
      }
      *q++ = '\n';
      obj.append(line, q);
      spill(obj);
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
      spill(obj);
    }
    base += io.size();
  }
  WriteMtl(mesh, mtl);
}

void WriteMtl(const Mesh& mesh, std::string& mtl) {
  const std::vector<std::string> materials = MaterialNames(mesh, NameToken);
  mtl += "# written by zoxconv\n";
  for (size_t i = 0; i < mesh.materials.size(); ++i) {
    const MeshMaterial& m = mesh.materials[i];
    mtl += "newmtl " + materials[i] + "\nKd ";
    AppendNumber(mtl, m.r / 255.0);
    mtl += ' ';
    AppendNumber(mtl, m.g / 255.0);
    mtl += ' ';
    AppendNumber(mtl, m.b / 255.0);
    mtl += "\nKa 0 0 0\nKs 0 0 0\nd 1\nillum 1\n\n";
  }
}
