// The object list: nine rows of the directory table at a time as small pictures in a 3 x 3 grid
// with name, version and counts; marking all rows and the quick search over the whole table.
#pragma once
#include "state/types.h"

void DirInfoLine(Integer Zelle);
void ReadBild(Integer Ab);
void PrintFehler();
void MarkAlle(bool Wert);
// The first row whose name begins with the letter, 0 when none does. A row number: the list
// holds more rows than a Byte counts.
Word SuchNamen(char Buchstabe);
