// The RAW reader, and ReadObjekt, which loads any directory row by its type and chooses its drawer.
#pragma once
#include <string>
#include "app/types.h"

struct DirRec;

extern Longint RAWKomma2;
extern Word MaxRAWFarbe;
extern Word RAWFarbe;
constexpr Longint RAWKomma = 10000;
constexpr Word PunktStep = 3;

void ReadObjekt(Word Pos);
void ReadRAW(Word Pos, RTyp Modus);
// ReadRAW on a file named by its path, completing row.
void ReadRAWDatei(const std::string& path, DirRec& row, RTyp Modus);
void ReadPunkteRAW();
void SetMinMaxRAW();
