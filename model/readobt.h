// The OBT reader: reads the file of one directory row into the page store and completes the row.
#pragma once
#include <string>
#include "state/types.h"

struct DirRec;
struct Mesh;

// LoadMesh's hold on both readers for one read: while set, a reader fills mesh (when there is one)
// in the same scan, and a faulty file is reported here (an English text and its line) instead of
// ending the program.
struct MeshLesen {
  Mesh* mesh = nullptr;   // nullptr: the page store alone is wanted
  std::string stem;    // names the OBT object, and RAW triangles before any name line
  std::string fault;   // empty while the file reads
  Longint line = 0;
};
extern MeshLesen* MeshZiel;
// The mesh the readers fill in this read, or nullptr.
inline Mesh* ZielMesh() { return MeshZiel ? MeshZiel->mesh : nullptr; }

void ReadOBT(Word Pos);
// ReadOBT on a file named by its path, completing row.
void ReadOBTDatei(const std::string& path, DirRec& row);
bool NurSpace(const std::string& Rest);
// What both readers do first: the bounding box at its start values (the maxima at untere, the
// minima at obere), no pages, no fault, the view at rest.
void LeseStart(Longint untere, Longint obere);
