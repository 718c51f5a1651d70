// Loading an object for export: one scan of an OBT or RAW file into the page store, as the
// viewer reads it, and into the Mesh values of model/meshdata.h. Leans on both readers.
#pragma once
#include <string>

#include "model/meshdata.h"

// Reads the OBT or RAW file at path (typ OBT or RAW) into the page store as the viewer reads it,
// and in the same scan into mesh unless it is nullptr (the store alone: pictures and the menu's
// writers need no mesh). True: the page store holds the object (the caller releases it with
// FreeHandle) and mesh holds it too. False: nothing is held; fault is a short English text
// ("not a number", "no HM_OBT identification", ...) and line the 1-based line of the fault, or 0.
//
// As the single view reads it: every triangle (no thinning), RAW z negated in the store, texture
// colours from the viewer's table of 8, PrintObjekt chosen; but a faulty file never ends the
// program. Expects the working frames (AllocFrames) and the extended memory; empties the page
// store first. The mesh: OBT one object named by the file's stem, materials colour0..colour7 in
// this order whatever is used (a triangle's material index is its colour number); RAW an object
// per name line, named by the line without blanks around it, triangles before any name line in
// an object named by the stem, objects without triangles left out, materials in order of first
// use: a texture name without blanks around it, or "colourN" for triangles that have none (N the
// colour the viewer draws them in).
// With modus Konvertieren the store is read as the conversion menu reads it: RAW z not negated
// and up to 100 texture colours, so that the OBT writer gives the menu's bytes (the mesh is the
// same either way; OBT files read alike in both).
bool LoadMesh(const std::string& path, OTyp typ, Mesh* mesh, std::string& fault, Longint& line,
              RTyp modus = Lesen);

// The type a name's extension gives: .OBT or .RAW in any case, RAW for the importer's formats
// (model/import.h), else Alle.
OTyp TypeOfExtension(const std::string& name);
// The type an object file is read as: by its extension, else OBT when its first line is the OBT
// identification (after a UTF-8 byte-order mark, as the readers skip one), else RAW.
OTyp TypeOfObjectFile(const std::string& path);
