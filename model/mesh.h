// The one way to read an object: ReadObject takes a read request (model/readrequest.h) to the OBT
// or RAW reader and gives back its result; LoadMesh and the faithful program's row readers
// ReadOBT and ReadRAW are thin callers of it. Also the type an object file is read as.
#pragma once
#include <string>

#include "model/meshdata.h"
#include "model/readrequest.h"

struct DirRec;

// Reads the file q.path (q.typ OBT or RAW) into the page store (emptied first), completing row, and
// in the same scan into q.mesh unless it is nullptr. Done: the page store holds the object (the
// caller releases it with FreeHandle) and the mesh holds it too. A fault: nothing is held, the mesh
// is empty, row.OBTTyp is Fehler, and the result carries the texts and the line. Never ends the
// program. The reading buffer is its own for the read (ReadBuf as it was afterwards).
//
// Outside quiet reading every triangle is read (one line in q.lineStride of a RAW file), RAW z
// negated in the store with Lesen, texture colours from the viewer's table of 8. The mesh: OBT one
// object named q.stem, materials colour0..colour7 in this order whatever is used (a triangle's
// material index is its colour number); RAW an object per name line, named by the line without
// blanks around it, triangles before any name line in an object named q.stem, objects without
// triangles left out, materials in order of first use: a texture name without blanks around it, or
// "colourN" for triangles that have none (N the colour the viewer draws them in).
// With modus Konvertieren the store is read as the conversion menu reads it: RAW z not negated
// and up to 100 texture colours, so that the OBT writer gives the menu's bytes (the mesh is the
// same either way; OBT files read alike in both).
ReadResult ReadObject(const ReadRequest& q, DirRec& row);

// ReadObject of path as the single view reads it (no row of the table).
// True: the store (and mesh, when set) holds the object. False: nothing is held; fault is a short
// English text ("not a number", "no HM_OBT identification", ...) and line the 1-based line of the
// fault, or 0.
bool LoadMesh(const std::string& path, OTyp typ, Mesh* mesh, std::string& fault, Longint& line,
              RTyp modus = Lesen);

// The faithful program's readers of directory row Pos (the file OBTPath + its Name), quiet when
// FastRead is set. Outside quiet reading a faulty file ends the program with the reader's text;
// ReadRAW with Konvertieren sets FastRead to False first.
void ReadOBT(Word Pos);
void ReadRAW(Word Pos, RTyp Modus);

// The type a name's extension gives: .OBT or .RAW in any case, RAW for the importer's formats
// (model/import.h), else Alle.
OTyp TypeOfExtension(const std::string& name);
// The type an object file is read as: by its extension, else OBT when its first line is the OBT
// identification (after a UTF-8 byte-order mark, as the readers skip one), else RAW.
OTyp TypeOfObjectFile(const std::string& path);
