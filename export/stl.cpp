// The binary STL writer: an 80-byte header, the count, and per triangle its normal, corners and
// a zero attribute, all 32-bit floats. Leans on export/numbers.h.
#include <cmath>
#include <cstdint>

#include "export/formats.h"
#include "export/numbers.h"

void WriteStl(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill) {
  uint64_t count = 0;
  for (const MeshObject& o : mesh.objects) count += o.triangles.size();
  // The header must not begin with "solid": readers would take the file for ASCII STL.
  std::string header = "binary STL written by zoxconv";
  header.resize(80, ' ');
  spill.Reserve(out, 84 + count * 50);
  out += header;
  AppendLE<uint32_t>(out, uint32_t(count));
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& tri : o.triangles) {
      struct {
        std::array<double, 3> v[3];
      } t{{Oriented(tri.v[0], opt.up), Oriented(tri.v[1], opt.up), Oriented(tri.v[2], opt.up)}};
      const double ax = t.v[1][0] - t.v[0][0], ay = t.v[1][1] - t.v[0][1], az = t.v[1][2] - t.v[0][2];
      const double bx = t.v[2][0] - t.v[0][0], by = t.v[2][1] - t.v[0][1], bz = t.v[2][2] - t.v[0][2];
      double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (double& c : n) c = len > 0 && std::isfinite(len) ? c / len : 0;
      char rec[50];
      float f[12] = {float(n[0]), float(n[1]), float(n[2])};
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) f[3 + 3 * k + c] = float(t.v[k][c]);
      std::memcpy(rec, f, 48);
      rec[48] = rec[49] = 0;
      out.append(rec, 50);
      spill(out);
    }
}
