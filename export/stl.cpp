// The binary STL writer: an 80-byte header, the count, and per triangle its normal, corners and
// a zero attribute, all 32-bit floats. Leans on export/numbers.h.
#include <cfloat>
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

namespace {
// One triangle's normal and corners from its corners c (x y z each, z up in the source) into the
// 48 bytes at out, in the output's axes. Values go straight from c to out: copies on the stack
// would be read back before their stores are done.
template <bool yUp>
inline void Record(const double* c, char* out) {
  auto put = [out](int i, double v) {
    const float f = float(v);
    std::memcpy(out + 4 * i, &f, 4);
  };
  auto x = [c](int k) { return c[3 * k]; };
  auto y = [c](int k) { return yUp ? c[3 * k + 2] : c[3 * k + 1]; };
  auto z = [c](int k) { return yUp ? (c[3 * k + 1] == 0 ? 0.0 : -c[3 * k + 1]) : c[3 * k + 2]; };
  const double ax = x(1) - x(0), ay = y(1) - y(0), az = z(1) - z(0);
  const double bx = x(2) - x(0), by = y(2) - y(0), bz = z(2) - z(0);
  const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Degenerate, or too large for its square: no direction.
  const bool unit = len > 0 && len <= DBL_MAX;
  put(0, unit ? nx / len : 0.0);
  put(1, unit ? ny / len : 0.0);
  put(2, unit ? nz / len : 0.0);
  for (int k = 0; k < 3; ++k) {
    put(3 + 3 * k, x(k));
    put(4 + 3 * k, y(k));
    put(5 + 3 * k, z(k));
  }
}
}  // namespace

void StlWriter::Add(const double* corners) {
  const size_t at = out_.size();
  out_.resize(at + 50);   // the attribute's two bytes stay zero
  if (up_ == UpAxis::Y) Record<true>(corners, out_.data() + at);
  else Record<false>(corners, out_.data() + at);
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
