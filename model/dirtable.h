// The directory table: the object files of one directory with name, time stamp and size, filled
// by a scan for .OBT and .RAW files and sorted by SortTyp; it grows with the list.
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

// The capacity: the range of the row counters (AktDirPos is a signed 16-bit number). The DOS
// program held ten rows; the table now takes every match up to this many.
constexpr Word MaxNameDirArr = 32767;
// Rows 1..DirZeilen(); OBTDir[0] is not used, so a row number indexes it directly. A scan that
// needs more rows moves the table, so a row is not held by reference across a scan.
// The table and the list's place in it, in one structure owned here.
struct ListState {
  DirRec* OBTDir = nullptr;
  // Matches the last scan found beyond the capacity and left out (the first ones found are kept).
  Longint DirAusgelassen = 0;
  Word MaxDirNamen = 0;
  Word DirPos = 0;
  Integer AktDirPos = 0;
  Word MarkAnz = 0;
};
extern ListState DirListe;
inline DirRec*& OBTDir = DirListe.OBTDir;
inline Longint& DirAusgelassen = DirListe.DirAusgelassen;
inline Word& MaxDirNamen = DirListe.MaxDirNamen;
inline Word& DirPos = DirListe.DirPos;
inline Integer& AktDirPos = DirListe.AktDirPos;
inline Word& MarkAnz = DirListe.MarkAnz;

// Obtains the table with every text field filled with spaces (start-up) and releases it (the end).
// A fresh table holds the ten rows of the DOS program; a scan adds blank rows as it needs them.
void AllocDirTable();
void FreeDirTable();
// Pfad: directory and name without extension, wildcards allowed. Rebuilds rows 1..MaxDirNamen,
// sorts them, clears every mark; True when at least one file was found.
bool ReadOBTNamen(const std::string& Pfad);
// The rows the table holds now: valid ones and those an earlier, longer scan left above them.
Word DirZeilen();
