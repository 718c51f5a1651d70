// The RAW reader, and ReadObjekt, which loads any directory row by its type and chooses its drawer.
#pragma once
#include "state/types.h"

extern Longint RAWKomma2;
extern Word MaxRAWFarbe;
extern Word RAWFarbe;
constexpr Longint RAWKomma = 10000;
constexpr Word PunktStep = 3;

void ReadObjekt(Word Pos);
// The drawer choice for the object ReadObjekt has just read (OBT or RAW), made by the drawing
// layer, which owns PrintObjekt and sets this hook; nothing is chosen while it is unset.
using DrawerChoice = void (*)(OTyp Typ);
extern DrawerChoice ChooseDrawer;
void ReadRAW(Word Pos, RTyp Modus);
void ReadPunkteRAW();
void SetMinMaxRAW();
