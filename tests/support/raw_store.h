// Test support for the drawers: RAW points put straight into the page store as the RAW reader
// leaves them, pages of 4962 through the point frame, and the counts and thinning step set.
#pragma once
#include <cstring>
#include <vector>

#include "model/objekt.h"
#include "render/zeichnen.h"

// Stores pts in order (at least one page, as an empty file has) and makes PrintRAW the drawer.
inline void StoreRAWPoints(const std::vector<RAWRec>& pts) {
  FreeHandle();
  Longint page = 0;
  size_t i = 0;
  do {
    std::memset(Frame0, 0, PageSize);
    for (Longint s = 0; s < RAWPunktMaxFrame && i < pts.size(); ++s) RRec[s] = pts[i++];
    StorePunktPage(page);
    PPageAnz = ++page;
  } while (i < pts.size());
  PunktAnz = PunktAnzOBT = Longint(pts.size());
  DEckAnzObt = DEckAnz = Longint(pts.size() / 3);
  FStep = Word(DEckAnzObt / 1500 + 1);
  PrintObjekt = PrintRAW;
}
