// Object drawing: the three drawers that walk the page store and draw every triangle as three
// lines in its ColorMap colour. Owns the procedure variable PrintObjekt.
#pragma once
#include "state/types.h"

using PrintProc = void (*)();
extern PrintProc PrintObjekt;
// PrintObjekt for the object just read into the store: for OBT PrintOBTBig when PunktAnz is beyond
// one point page, else PrintOBT; for RAW PrintRAW; any other type leaves it as it was.
void ChooseDrawer(OTyp Typ);

void PrintOBT();
void PrintOBTBig();
void PrintRAW();
// Draws DEckPunkte as the edges 1-2, 2-3, 3-1 in the current colour.
void PrintLine();
