// The object list: up to nine objects as small pictures in a 3 x 3 grid with name, version and
// counts; marking all rows and the quick search.
#pragma once
#include "state/types.h"

void DirInfoLine(Integer Zelle);
void ReadBild(Integer Ab);
void PrintFehler();
void MarkAlle(bool Wert);
Byte SuchNamen(char Buchstabe);
