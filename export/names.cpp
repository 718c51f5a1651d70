// What the exporters ask of a whole Mesh: its names in UTF-8 (the files hold code page 437,
// today's formats want UTF-8) and its bounds. Leans on platform/console for the code page.
#include <algorithm>
#include <limits>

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
