// The binary STL writer: an 80-byte header, the count, and per triangle its normal, corners and
// a zero attribute, all 32-bit floats. Leans on export/numbers.h.
#include <cmath>
#include <cstdint>

#include "export/formats.h"
#include "export/numbers.h"

StlWriter::StlWriter(const ExportOptions& opt, std::string& out, const Spill& spill, uint64_t count)
    : up_(opt.up), out_(out), spill_(spill) {
  // The header must not begin with "solid": readers would take the file for ASCII STL.
  std::string header = "binary STL written by zoxconv";
  header.resize(kCountAt, ' ');
  out_ += header;
  out_ += CountField(count);
}

std::string StlWriter::CountField(uint64_t count) {
  std::string field;
  AppendLE<uint32_t>(field, uint32_t(count));
  return field;
}

void StlWriter::Add(const double* corners) {
  const std::array<double, 3> v[3] = {Oriented(corners, up_), Oriented(corners + 3, up_), Oriented(corners + 6, up_)};
  const double ax = v[1][0] - v[0][0], ay = v[1][1] - v[0][1], az = v[1][2] - v[0][2];
  const double bx = v[2][0] - v[0][0], by = v[2][1] - v[0][1], bz = v[2][2] - v[0][2];
  double n[3] = {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c = len > 0 && std::isfinite(len) ? c / len : 0;
  char rec[50];
  float f[12] = {float(n[0]), float(n[1]), float(n[2])};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) f[3 + 3 * k + c] = float(v[k][c]);
  std::memcpy(rec, f, 48);
  rec[48] = rec[49] = 0;
  out_.append(rec, 50);
  ++count_;
  spill_(out_);
}

void WriteStl(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill) {
  uint64_t count = 0;
  for (const MeshObject& o : mesh.objects) count += o.triangles.size();
  spill.Reserve(out, 84 + count * 50);
  StlWriter stl(opt, out, spill, count);
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& tri : o.triangles) stl.Add(&tri.v[0][0]);
}
