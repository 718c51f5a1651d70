// The POV-Ray 3.7 scene writer: the object as zox's front view shows it (x to the right, z up,
// looking along +y), fitted into a 4:3 picture, lit from the viewer's upper left. Leans on numbers.h.
#include <algorithm>
#include <cmath>
#include <limits>

#include "export/formats.h"
#include "export/numbers.h"

namespace {

void Vector(std::string& out, double x, double y, double z) {
  out += '<';
  AppendNumber(out, x);
  out += ',';
  AppendNumber(out, y);
  out += ',';
  AppendNumber(out, z);
  out += '>';
}

}  // namespace

void WritePov(const Mesh& mesh, std::string& out) {
  const MeshBox box = BoundsOf(mesh);
  const double* lo = box.lo;
  const double* hi = box.hi;
  const double cx = (lo[0] + hi[0]) / 2, cz = (lo[2] + hi[2]) / 2;
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  // The picture is 4:3 (POV-Ray's default 320 x 240 and every +W +H of that shape); a margin of
  // a twentieth on each side, as the view leaves room at the screen's edges.
  double w = std::max(dx, dz * 4 / 3) * 1.1;
  if (!(w > 0)) w = std::max({std::fabs(cx), std::fabs(cz), 1.0});
  const double h = w * 3 / 4;
  const double depth = std::max({dy, w, 1.0});
  const double eyeY = lo[1] - depth;

  // Names go into comments as single words: no line end can cut one, and a list stays readable.
  const std::vector<std::string> objectNames = ObjectNames(mesh, NameToken);
  const std::vector<std::string> materialNames = MaterialNames(mesh, NameToken);
  out += "// POV-Ray 3.7 scene written by zoxconv: ";
  for (size_t i = 0; i < objectNames.size(); ++i) out += (i ? ", " : "") + objectNames[i];
  out += "\n// Render with: povray +W640 +H480 this.pov\n#version 3.7;\n"
         "global_settings { assumed_gamma 1.0 }\nbackground { rgb <0,0,0> }\n";
  // Explicit camera vectors (no look_at): screen right is +x and screen up +z, as in the front view.
  out += "camera {\n  orthographic\n  location ";
  Vector(out, cx, eyeY, cz);
  out += "\n  direction <0,1,0>\n  right ";
  Vector(out, w, 0, 0);
  out += "\n  up ";
  Vector(out, 0, 0, h);
  out += "\n}\nlight_source { ";
  Vector(out, cx - w, eyeY - depth, cz + h * 2);
  out += " color rgb <1,1,1> }\nlight_source { ";
  Vector(out, cx + w, eyeY, cz);
  out += " color rgb <0.35,0.35,0.35> shadowless }\n";
  for (size_t i = 0; i < mesh.materials.size(); ++i) {
    const MeshMaterial& m = mesh.materials[i];
    out += "#declare ZoxMaterial" + std::to_string(i) + " = texture { pigment { srgb ";
    Vector(out, m.r / 255.0, m.g / 255.0, m.b / 255.0);
    out += " } finish { ambient 0.2 diffuse 0.8 } }; // " + materialNames[i] + "\n";
  }
  if (mesh.materials.empty()) out += "#declare ZoxMaterial0 = texture { pigment { rgb <1,1,1> } };\n";
  const size_t textures = std::max<size_t>(mesh.materials.size(), 1);

  for (size_t oi = 0; oi < mesh.objects.size(); ++oi) {
    const MeshObject& o = mesh.objects[oi];
    if (o.triangles.empty()) continue;   // POV-Ray refuses a mesh2 without faces
    out += "// object " + objectNames[oi] + "\nmesh2 {\n  vertex_vectors { ";
    AppendInt(out, int64_t(o.triangles.size() * 3));
    for (const MeshTriangle& t : o.triangles)
      for (const auto& v : t.v) {
        out += ",\n    ";
        Vector(out, v[0], v[1], v[2]);
      }
    out += "\n  }\n  texture_list { ";
    AppendInt(out, int64_t(textures));
    for (size_t i = 0; i < textures; ++i) out += ", texture { ZoxMaterial" + std::to_string(i) + " }";
    out += " }\n  face_indices { ";
    AppendInt(out, int64_t(o.triangles.size()));
    for (size_t t = 0; t < o.triangles.size(); ++t) {
      out += ",\n    <";
      AppendInt(out, int64_t(3 * t));
      out += ',';
      AppendInt(out, int64_t(3 * t + 1));
      out += ',';
      AppendInt(out, int64_t(3 * t + 2));
      out += ">,";
      AppendInt(out, o.triangles[t].material < textures ? o.triangles[t].material : 0);
    }
    out += "\n  }\n  double_illuminate\n}\n";
  }
}
