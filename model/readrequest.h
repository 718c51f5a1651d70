// One read of an object file: what the caller asks (ReadRequest) and what it gets back
// (ReadResult). Both readers take the one and give the other; ReadObject (model/mesh.h) is the
// way in. Plain values: the caller owns both, the readers keep nothing of them after the read.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "state/types.h"

struct Mesh;

// Where a RAW read hands each triangle as it reads it: its nine coordinates as written (x y z of
// each corner, z not mirrored) and its material in the mesh (0 without one), once each and in the
// order a mesh would hold them, also when a file is read twice for its fixed point. For an output
// made while the file is read: a read with a sink and no mesh leaves the page store empty (its
// counts 0), its faults and lines as ever.
struct TriangleSink {
  void (*put)(void* context, const double* corners, uint16_t material) = nullptr;
  void* context = nullptr;
  // With a mesh, of a RAW file read by its own reader: the mesh gets its objects (the triangle's
  // is the last one at each put) and its materials but no triangles, and no store is filled.
  bool meshWithoutTriangles = false;
};

struct ReadRequest {
  std::string path;
  OTyp typ = Alle;            // OBT or RAW (the importer's formats are RAW); anything else is a fault
  RTyp modus = Lesen;         // RAW: Lesen as the viewer reads (z mirrored, 8 colours), Konvertieren as
                              // the conversion menu reads (z as written, 100 colours, never quiet)
  bool quiet = false;         // the browser's quiet reading: large objects thinned, texture names passed over
  Mesh* mesh = nullptr;       // filled in the same scan when set; the page store is filled either way
  std::string stem;           // names the OBT object, and RAW triangles before any name line; empty:
                              // the file's name without its directory and last extension
  Word lineStride = 1;        // RAW outside quiet reading: one line in this many, name lines always
  bool countPagesOnly = false;  // pages counted, not kept: a read for the mesh alone takes no memory
  bool packedMesh = false;    // RAW: the mesh's triangles packed where every value stays exact (TriangleList)
  TriangleSink sink;          // RAW (also imported) outside quiet reading, beside or instead of a mesh
};

struct ReadResult {
  bool done = true;
  std::string fault;          // empty when done; else a short English text ("not a number", ...)
  Longint line = 0;           // the 1-based line of the fault, or 0
  std::string meldung;        // the faithful program's text for ending on this fault (code page 437)

  void Fail(const char* why, Longint at, std::string text) {
    done = false;
    fault = why;
    line = at;
    meldung = std::move(text);
  }
};
