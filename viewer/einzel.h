// The single-object view loop, its status line, and ReadObjekt, the viewer's read of a row.
#pragma once
#include <string>
#include "state/types.h"

// Loads the object of directory row Pos for viewing (ReadOBT or ReadRAW by its type: quiet when
// FastRead is set, else a faulty file ends the program) and chooses its drawer; a row that turned
// Fehler loses its mark.
void ReadObjekt(Word Pos);

// Answers keys (view, pseudo-3D, four-side, rotation, zoom, pan, colour, fast mode) and redraws
// until ESC, or Space when entered from the browser (DirMode). Leaves Ansicht = Keine.
void PrintEinzelOBT();
// Writes the view line at the bottom and the object line of row DirPos at the top, in the text
// colour; leaves the current colour at 7.
void StatusLine();
// The single view of row DirPos, the one entry for the command line and the browser: loads the
// object, fits it, writes the status line, draws the object (or its four sides), runs the view
// loop and releases the object again.
void ViewRow();
// The two lines StatusLine writes, as it builds them (capacity 80 each).
std::string StatusAnsichtZeile();
std::string StatusObjektZeile();
