// The OBT reader: reads the file of one directory row into the page store and completes the row.
#pragma once
#include <string>
#include "app/types.h"

void ReadOBT(Word Pos);
bool NurSpace(const std::string& Rest);
