// The directory table: up to ten object files of one directory with name, time stamp and size,
// filled by a scan for .OBT and .RAW files and sorted by SortTyp.
#pragma once
#include <string>
#include "state/types.h"

struct DirRec {
  std::string Name;      // capacity 12 in the DOS program; here the name exactly as the directory holds it
  std::string Kennung;   // first 20 characters of an OBT file's line 1
  std::string Version;   // first 20 characters of an OBT file's line 2; empty for RAW
  Longint DEckAnz = 0;
  Longint PunktAnz = 0;
  Longint FDatum = 0;    // packed DOS time stamp
  Longint FGroesse = 0;  // bytes
  OTyp OBTTyp = Alle;
  bool Mark = false;
};

constexpr Word MaxNameDirArr = 10;
// Rows 1..MaxNameDirArr; OBTDir[0] is not used, so a row number indexes it directly.
extern DirRec* OBTDir;
extern Word MaxDirNamen;
extern Word DirPos;
extern Integer AktDirPos;
extern Word MarkAnz;

// Obtains the table with every text field filled with spaces (start-up) and releases it (the end).
void AllocDirTable();
void FreeDirTable();
// Pfad: directory and name without extension, wildcards allowed. Rebuilds rows 1..MaxDirNamen,
// sorts them, clears every mark; True when at least one file was found.
bool ReadOBTNamen(const std::string& Pfad);
