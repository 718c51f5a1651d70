// The binary little-endian PLY writer: every object's positions in one vertex list and one face
// list, the material's colour on each vertex (corners welded only within one colour), or on each
// face when asked. Leans on export/weld.h and export/numbers.h.
#include <cstdint>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

namespace {

uint32_t Rgb(const MeshMaterial& m) { return uint32_t(m.r) << 16 | uint32_t(m.g) << 8 | m.b; }

}  // namespace

void WritePly(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill) {
  const bool onVertex = !opt.plyFaceColours;
  // Vertex colours: corners of one position but of two colours are two vertices. A material
  // beyond the list is black, as key 0 is.
  std::vector<uint32_t> colourOf;
  for (const MeshMaterial& m : mesh.materials) colourOf.push_back(Rgb(m));
  std::vector<IndexedObject> parts;
  parts.reserve(mesh.objects.size());
  uint64_t vertices = 0, faces = 0;
  for (const MeshObject& o : mesh.objects) {
    parts.push_back(IndexObject(o, opt.weld, onVertex ? &colourOf : nullptr));
    vertices += parts.back().size();
    faces += o.triangles.size();
  }
  out += "ply\nformat binary_little_endian 1.0\ncomment written by zoxconv\nelement vertex ";
  AppendInt(out, int64_t(vertices));
  out += "\nproperty float x\nproperty float y\nproperty float z\n";
  const char* const colours = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  if (onVertex) out += colours;
  out += "element face ";
  AppendInt(out, int64_t(faces));
  out += "\nproperty list uchar int vertex_indices\n";
  if (!onVertex) out += colours;
  out += "end_header\n";
  const size_t vertexSize = onVertex ? 15 : 12, faceSize = onVertex ? 13 : 16;
  // A material's red, green and blue; one the table does not know is black.
  const auto PutColour = [&colourOf](char* at, uint16_t m) {
    const uint32_t c = m < colourOf.size() ? colourOf[m] : 0;
    at[0] = char(c >> 16);
    at[1] = char(c >> 8);
    at[2] = char(c);
  };
  spill.Reserve(out, vertices * vertexSize + faces * faceSize);
  for (const IndexedObject& io : parts)
    AppendRecords(out, spill, io.size(), vertexSize, [&](char* at, size_t first, size_t k) {
      for (size_t i = first; i < first + k; ++i, at += vertexSize) {
        const std::array<double, 3> q = io.Position(i), p = Oriented(q.data(), opt.up);
        const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
        std::memcpy(at, f, 12);
        if (onVertex) PutColour(at + 12, io.Material(i));
      }
    });
  uint32_t base = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TriangleList& triangles = mesh.objects[i].triangles;
    const uint32_t* corners = parts[i].corners.data();
    AppendRecords(out, spill, triangles.size(), faceSize, [&](char* at, size_t first, size_t k) {
      for (size_t t = first; t < first + k; ++t, at += faceSize) {
        at[0] = 3;
        const int32_t v[3] = {int32_t(base + corners[3 * t]), int32_t(base + corners[3 * t + 1]),
                              int32_t(base + corners[3 * t + 2])};
        std::memcpy(at + 1, v, 12);
        if (!onVertex) PutColour(at + 13, triangles.Material(t));
      }
    });
    base += uint32_t(parts[i].size());
  }
}
