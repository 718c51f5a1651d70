// The exporters: each writes a whole Mesh in one of today's formats, appending the file's bytes
// to out. Plain functions over values; no program-wide state. Names in the Mesh are UTF-8.
// Coordinates are written as in the source (x right, z up) except by WriteGlb (y up).
#pragma once
#include <string>

#include "model/mesh.h"

// Wavefront OBJ: an `o` per object, `usemtl` where the material changes, `mtllib mtlFile`.
// weld: exactly equal positions of one object share a `v`. mtl receives the material library.
void WriteObj(const Mesh& mesh, bool weld, const std::string& mtlFile, std::string& obj, std::string& mtl);
// Binary STL: one solid of every triangle, facet normals from the corners (0 0 0 when degenerate).
void WriteStl(const Mesh& mesh, std::string& out);
// Binary little-endian PLY: float positions, one face list with red, green, blue per face.
void WritePly(const Mesh& mesh, bool weld, std::string& out);
// Binary glTF 2.0: a node and a mesh per object (an object without triangles gets a node only),
// a primitive per material used, materials with their base colour; (x, y, z) becomes (x, z, -y).
void WriteGlb(const Mesh& mesh, bool weld, std::string& out);
// ASCII DXF readable by R12 and later: a layer per object name, one 3DFACE per triangle in the
// ACI colour nearest the material's.
void WriteDxf(const Mesh& mesh, std::string& out);
// A POV-Ray 3.7 scene of the mesh: orthographic camera looking along +y with z up (the front
// view), a light, a black background, a mesh2 per object with a pigment per material.
void WritePov(const Mesh& mesh, std::string& out);

// Turns the object and material names from code page 437, as the object files hold them, into UTF-8.
void MeshNamesToUtf8(Mesh& mesh);

// The AutoCAD colour index (1..255) nearest to r g b by squared distance; the lower index on ties.
int NearestAci(uint8_t r, uint8_t g, uint8_t b);
// A name as a DXF R12 layer name: upper case, letters digits $ - _ only (others become _),
// at most 31 characters, "0" when nothing is left.
std::string DxfLayerName(const std::string& name);
