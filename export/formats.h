// The exporters: each writes a whole Mesh in one of today's formats, appending the file's bytes
// to out, or with a Spill handing them on in pieces as they are made (the rest left in out).
// Plain functions over values; no program-wide state. Names in the Mesh are UTF-8.
// Coordinates are written as in the source (x right, z up), or y up where the options say so.
#pragma once
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/meshdata.h"

// The output's up axis. The source has z up; y up writes (x, y, z) as (x, z, -y), a turn about
// x that keeps every triangle's winding.
enum class UpAxis { Z, Y };

// What the user chose for a mesh output; each writer takes the fields that apply to its format.
struct ExportOptions {
  bool weld = true;              // obj, ply, glb/gltf: exactly equal positions of one object merged
  UpAxis up = UpAxis::Z;         // obj, stl, ply, glb/gltf, dxf
  bool plyFaceColours = false;   // ply: the colour on the face instead of on the vertex
};

// Where the bytes of a large output go while it is made, so that the whole file is never held:
// once out holds a chunk, put takes it and out is emptied. Without put everything stays in out.
struct Spill {
  std::function<void(const std::string&)> put;
  size_t chunk = size_t(1) << 20;

  void operator()(std::string& out) const {
    if (put && out.size() >= chunk) {
      put(out);
      out.clear();
    }
  }
  // Room for n bytes more, when they are all to be held.
  void Reserve(std::string& out, uint64_t n) const {
    if (!put) out.reserve(out.size() + n);
  }
};

// Appends count records of size bytes each, fill(at, first, k) writing records first .. first + k - 1
// at at: with put in pieces of at most a quarter megabyte (few writes, little room beside the
// mesh), each handed on as it is made; without, all at once.
template <class Fill>
void AppendRecords(std::string& out, const Spill& spill, size_t count, size_t size, Fill fill) {
  const size_t per = spill.put ? std::max<size_t>(std::min<size_t>(spill.chunk, size_t(1) << 18) / size, 1) : count;
  for (size_t first = 0; first < count; first += per) {
    const size_t k = std::min(per, count - first);
    const size_t at = out.size();
    out.resize(at + k * size);
    fill(out.data() + at, first, k);
    if (spill.put) {
      spill.put(out);
      out.clear();
    }
  }
}

// p as the output holds it.
inline std::array<double, 3> Oriented(const double* p, UpAxis up) {
  if (up == UpAxis::Y) return {p[0], p[2], p[1] == 0 ? 0.0 : -p[1]};
  return {p[0], p[1], p[2]};
}

// Wavefront OBJ: an `o` per object, `usemtl` where the material changes, `mtllib mtlFile`.
// weld: exactly equal positions of one object share a `v`. mtl receives the material library.
void WriteObj(const Mesh& mesh, const ExportOptions& opt, const std::string& mtlFile, std::string& obj,
              std::string& mtl, const Spill& spill = {});
// The material library alone, as WriteObj gives it.
void WriteMtl(const Mesh& mesh, std::string& mtl);
// Binary STL: one solid of every triangle, facet normals from the corners (0 0 0 when degenerate).
void WriteStl(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill = {});
// The same a triangle at a time, for triangles that come as a file is read: the header is
// appended at once, saying count triangles; where the count is known only at the end, the caller
// puts CountField(Count()) over the header's bytes at kCountAt once all are in.
class StlWriter {
 public:
  static constexpr size_t kCountAt = 80;
  StlWriter(const ExportOptions& opt, std::string& out, const Spill& spill, uint64_t count = 0);
  void Add(const double* corners);   // nine: x y z of each corner, as in the source
  uint64_t Count() const { return count_; }
  static std::string CountField(uint64_t count);   // the header's 32-bit count

 private:
  UpAxis up_;
  std::string& out_;
  Spill spill_;
  uint64_t count_ = 0;
};
// Binary little-endian PLY: float positions with red, green, blue per vertex (corners welded
// only within one colour), or with plyFaceColours the colour per face.
void WritePly(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill = {});
// The same a triangle at a time, for triangles that come as a file is read: welded as they come
// (on a thread of its own beside the caller, for many) into the vertices and faces WritePly gives
// the mesh of the same triangles; Finish writes them.
class PlyWriter {
 public:
  // expectedTriangles: about how many will come, for the room made at once.
  PlyWriter(const ExportOptions& opt, size_t expectedTriangles);
  ~PlyWriter();
  // A triangle's nine coordinates (x y z of each corner, as in the source), its object (numbered
  // from 0 on, objects one after another) and its material's colour (0xRRGGBB).
  void Add(const double* corners, size_t object, uint32_t rgb);
  uint64_t Count() const { return count_; }
  void Finish(std::string& out, const Spill& spill);

 private:
  struct Welding;
  ExportOptions opt_;
  std::unique_ptr<Welding> welding_;
  uint64_t count_ = 0;
};
// glTF 2.0: a node and a mesh per object (an object without triangles gets a node only), a
// primitive per material used, only the materials used, each with its base colour. WriteGlb
// writes the binary container; WriteGltf the JSON with the buffer apart, in bin, named binFile.
void WriteGlb(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill = {});
void WriteGltf(const Mesh& mesh, const ExportOptions& opt, const std::string& binFile, std::string& json,
               std::string& bin);
// ASCII DXF readable by R12 and later: a layer per object name, one 3DFACE per triangle in the
// ACI colour nearest the material's.
void WriteDxf(const Mesh& mesh, const ExportOptions& opt, std::string& out);
// A POV-Ray 3.7 scene of the mesh: orthographic camera looking along +y with z up (the front
// view), a light, a black background, a mesh2 per object with a pigment per material.
void WritePov(const Mesh& mesh, std::string& out);

// The smallest box holding every corner of the mesh; all 0 for a mesh without triangles.
struct MeshBox {
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};
MeshBox BoundsOf(const Mesh& mesh);

// Turns the object and material names from code page 437, as the object files hold them, into UTF-8.
void MeshNamesToUtf8(Mesh& mesh);
// True when some object of the mesh has a triangle.
bool HasTriangles(const Mesh& mesh);

// A name as one word of a text format: blanks and control characters become _, "unnamed" for "".
std::string NameToken(const std::string& name);
// The names as safe(name) gives them, kept apart: equal names stay equal, and a different name
// whose safe form is taken already gets "_2", "_3", ... (safe applied to the whole again, so a
// length limit holds). One result per name, in their order.
std::vector<std::string> DistinctNames(const std::vector<std::string>& names,
                                       std::string (*safe)(const std::string&));
// The names of the objects / materials of the mesh, through DistinctNames.
std::vector<std::string> ObjectNames(const Mesh& mesh, std::string (*safe)(const std::string&));
std::vector<std::string> MaterialNames(const Mesh& mesh, std::string (*safe)(const std::string&));

// The AutoCAD colour index (1..255) nearest to r g b by squared distance; the lower index on ties.
int NearestAci(uint8_t r, uint8_t g, uint8_t b);
// A name as a DXF R12 layer name: upper case, letters digits $ - _ only (others become _),
// at most 31 characters, "0" when nothing is left.
std::string DxfLayerName(const std::string& name);
