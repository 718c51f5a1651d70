// Objects in today's mesh formats (OBJ, STL, PLY, glTF, OFF and the others of the importer
// library) as Mesh values. Binary STL, PLY and OBJ are read by our own readers; the library reads
// the rest in a child process, loaded there at the first file that needs it.
#pragma once
#include <string>
#include <vector>

#include "model/meshdata.h"

// The extensions the importer reads, upper case with their dot (".STL", ".GLTF", ...); never
// .OBT or .RAW.
const std::vector<std::string>& ImportExtensions();
// True when name's extension (any case) is one of ImportExtensions().
bool IsImportName(const std::string& name);

// Reads the file at path into mesh (typ RAW): an object per node that holds meshes, named by the
// node (else its first mesh, else stem), its corners moved by the node's transforms (the y-up of
// glTF and OBJ turned to the z-up of OBT and RAW, as their writers turn the other way); polygons
// as triangles; a material per material of the file, its name kept and its base or diffuse colour,
// or, where the file colours faces or corners instead, one per colour ("#rrggbb"). False with a
// short English reason in fault (mesh then empty); a file without triangles is a fault.
bool ImportMesh(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault);

// Binary STL only, without the library: false (fault set) when the bytes are not a binary STL
// (its size must be 84 + 50 per triangle). One object named stem, one material.
bool ReadBinaryStl(const std::string& bytes, const std::string& stem, Mesh& mesh, std::string& fault);

// PLY, ASCII or binary, without the library: an object named stem, a material per face colour
// (else per first corner's colour; "#rrggbb", white where there is none), polygons as fans.
bool ReadPly(const std::string& bytes, const std::string& stem, Mesh& mesh, std::string& fault);

// OBJ without the library, its y-up turned to z-up: an object per o or g line (named by it; faces
// before any in one named stem), usemtl materials with their Kd colour from the mtllib files, negative indices
// counted back, polygons as fans.
bool ReadObj(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault);
// The library's reading alone, whatever the format (in a child process, as ImportMesh calls it):
// for comparing our readers with it.
bool LibraryImportMesh(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault);
// A name of a file (UTF-8) as the program holds names: code page 437 ('?' for what it lacks), no
// control bytes, no blanks around it, at most 200 bytes.
std::string ImportName(const std::string& utf8);

// The real number that is all of [a, b) (a leading '+' allowed); false when it is none. Exact:
// short decimals by one correctly rounded division, the rest by the library's conversion.
bool ParseReal(const char* a, const char* b, double& v);

// The whole file at path into bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// The viewer colour (0..7, as MeshColour gives them) nearest to r g b.
uint8_t NearestColour(uint8_t r, uint8_t g, uint8_t b);

// mesh as RAW text: a name line per object, nine numbers per triangle (float precision, shortest
// form) and the material's name as the texture name.
void MeshRawText(const Mesh& mesh, std::string& out);
