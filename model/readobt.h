// The OBT reader: reads one OBT file into the page store, completes its directory row, and hands a
// fault back in the result; in the same scan it fills the request's mesh.
#pragma once
#include <string>
#include "state/types.h"
#include "model/readrequest.h"

struct DirRec;

// The OBT file at q.path into the page store (empty before), completing row (identification,
// version, counts; OBTTyp Fehler on a fault). Never ends the program. After a fault the store
// may still hold point pages (a bad triangle count), which ReadObject releases.
ReadResult ReadOBTDatei(const ReadRequest& q, DirRec& row);
bool NurSpace(const std::string& Rest);
// What both readers do first: the bounding box at its start values (the maxima at untere, the
// minima at obere), no pages, no fault, the view at rest.
void LeseStart(Longint untere, Longint obere);
