// Object drawing: the three drawers that walk the page store and draw every triangle as three
// lines in its ColorMap colour. Owns the procedure variable PrintObjekt.
#pragma once

using PrintProc = void (*)();
extern PrintProc PrintObjekt;

void PrintOBT();
void PrintOBTBig();
void PrintRAW();
// Draws DEckPunkte as the edges 1-2, 2-3, 3-1 in the current colour.
void PrintLine();
