// The object list: nine rows of the directory table at a time as small pictures in a 3 x 3 grid
// with name, version and counts; marking all rows and the quick search over the whole table.
#pragma once
#include <string>
#include "state/types.h"

struct DirRec;

// A cell's two text lines for a row: the name line and the count line (empty for a faulty row).
struct DirInfoTexte {
  std::string Name, Zahlen;
};
DirInfoTexte DirInfoTexteVon(const DirRec& row);

// Cell Zelle's text lines for row AktDirPos + Zelle in the current colour; the colour is 7 after.
void DirInfoLine(Integer Zelle);
// The same for a row given as it stands, at cell Zelle's place in the list area (0..8).
void DirInfoZelle(Integer Zelle, const DirRec& row);
void ReadBild(Integer Ab);
void PrintFehler();
void MarkAlle(bool Wert);
// The first row whose name begins with the letter, 0 when none does. A row number: the list
// holds more rows than a Byte counts.
Word SuchNamen(char Buchstabe);
