// The binary little-endian PLY writer: every object's positions in one vertex list, one face list
// with the material's colour per face. Leans on export/weld.h and export/numbers.h.
#include <cstdint>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

void WritePly(const Mesh& mesh, bool weld, std::string& out) {
  std::vector<IndexedObject> parts;
  parts.reserve(mesh.objects.size());
  uint64_t vertices = 0, faces = 0;
  for (const MeshObject& o : mesh.objects) {
    parts.push_back(IndexObject(o, weld));
    vertices += parts.back().positions.size();
    faces += o.triangles.size();
  }
  out += "ply\nformat binary_little_endian 1.0\ncomment written by zoxconv\nelement vertex ";
  AppendInt(out, int64_t(vertices));
  out += "\nproperty float x\nproperty float y\nproperty float z\nelement face ";
  AppendInt(out, int64_t(faces));
  out += "\nproperty list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
         "property uchar blue\nend_header\n";
  out.reserve(out.size() + vertices * 12 + faces * 16);
  for (const IndexedObject& io : parts)
    for (const auto& p : io.positions) {
      float f[3] = {float(p[0]), float(p[1]), float(p[2])};
      out.append(reinterpret_cast<const char*>(f), 12);
    }
  uint32_t base = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const MeshObject& o = mesh.objects[i];
    for (size_t t = 0; t < o.triangles.size(); ++t) {
      char rec[16];
      rec[0] = 3;
      for (int k = 0; k < 3; ++k) {
        int32_t v = int32_t(base + parts[i].corners[3 * t + k]);
        std::memcpy(rec + 1 + 4 * k, &v, 4);
      }
      const uint16_t m = o.triangles[t].material;
      const MeshMaterial none;
      const MeshMaterial& mat = m < mesh.materials.size() ? mesh.materials[m] : none;
      rec[13] = char(mat.r);
      rec[14] = char(mat.g);
      rec[15] = char(mat.b);
      out.append(rec, 16);
    }
    base += uint32_t(parts[i].positions.size());
  }
}
