// The RAW reader, and ReadObjekt, which loads any directory row by its type and chooses its drawer.
#pragma once
#include <string>
#include "state/types.h"

struct DirRec;

extern Longint RAWKomma2;
extern Word MaxRAWFarbe;
extern Word RAWFarbe;
constexpr Longint RAWKomma = 10000;
// Decimal places of the store's fixed point for the RAW file last read: 4 (units of RAWKomma), or
// fewer (also below 0) for a file whose coordinates times 10000 do not fit 32 bits.
extern Integer RAWStellen;
constexpr Word PunktStep = 3;
// Lines of a RAW file read outside the browser's quiet reading: one in this many, the others
// passed over unconverted, name lines always read (a picture of a huge object needs no more to
// look like it). 1, the default, reads every line; a reader that sets it sets it back.
extern Word RawLineStride;

void ReadObjekt(Word Pos);
// The drawer choice for the object ReadObjekt has just read (OBT or RAW), made by the drawing
// layer, which owns PrintObjekt and sets this hook; nothing is chosen while it is unset.
using DrawerChoice = void (*)(OTyp Typ);
extern DrawerChoice ChooseDrawer;
void ReadRAW(Word Pos, RTyp Modus);
// ReadRAW on a file named by its path, completing row.
void ReadRAWDatei(const std::string& path, DirRec& row, RTyp Modus);
void ReadPunkteRAW();
void SetMinMaxRAW();
