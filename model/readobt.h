// The OBT reader: reads the file of one directory row into the page store and completes the row.
#pragma once
#include <string>
#include "state/types.h"

void ReadOBT(Word Pos);
bool NurSpace(const std::string& Rest);
// What both readers do first: the bounding box at its start values (the maxima at untere, the
// minima at obere), no pages, no fault, the view at rest.
void LeseStart(Longint untere, Longint obere);
