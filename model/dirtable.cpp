// The directory table: scans one directory for the .OBT and .RAW files of a pattern, enters up to
// ten of them and sorts them by SortTyp. Owns OBTDir, MaxDirNamen, DirPos, AktDirPos and MarkAnz;
// leans on DosFindAll (platform/dosfiles.h) and the start-up settings OBTTyp and SortTyp.
#include "model/dirtable.h"

#include <utility>

#include "state/settings.h"
#include "platform/dosfiles.h"

DirRec* OBTDir = nullptr;
Word MaxDirNamen = 0;
Word DirPos = 0;
Integer AktDirPos = 0;
Word MarkAnz = 0;

namespace {

// A fresh table holds nothing but blanks, as the DOS program filled it with the byte 32; the
// Boolean and the type are left valid, so that a row never read cannot pass for marked.
void Blank(DirRec& r) {
  r.Name.assign(12, ' ');
  r.Kennung.assign(20, ' ');
  r.Version.assign(20, ' ');
  r.DEckAnz = r.PunktAnz = r.FDatum = r.FGroesse = 0x20202020;
  r.OBTTyp = Alle;
  r.Mark = false;
}

Word Gefunden = 0;   // rows entered by the scan so far

void ReadExtNamen(const std::string& Pfad, const std::string& Endung, OTyp DateiTyp) {
  for (const DosSearchRec& s : DosFindAll(Pfad + Cap(Endung, 4))) {
    if (Gefunden >= MaxNameDirArr) break;
    DirRec& r = OBTDir[++Gefunden];
    r.Name = s.Name;   // kept whole: a name cut to 12 would open another file or none
    r.FDatum = s.Time;
    r.FGroesse = s.Size;
    r.Mark = false;
    r.OBTTyp = DateiTyp;
  }
}

// The sort key of a row under one sort type: the name stem, or a number.
struct Key {
  std::string stem;
  Longint zahl = 0;
};

Word Art = 1;

Key KeyOf(const DirRec& r) {
  Key k;
  if (Art == 2) k.zahl = r.FDatum;
  else if (Art == 3) k.zahl = r.FGroesse;
  else k.stem = r.Name.size() > 4 ? r.Name.substr(0, r.Name.size() - 4) : std::string();
  return k;
}

// Byte order in code-page order; a proper beginning is the smaller (std::string compares so).
bool Below(const Key& a, const Key& b) { return (Art == 2 || Art == 3) ? a.zahl < b.zahl : a.stem < b.stem; }

// Equal keys keep the original sort's exchange order: this partition, pivot in the middle, rows
// exchanged also when i = j, is the one whose result for equal keys users have seen.
void QuickSort(Integer l, Integer r) {
  Word i = Word(l), j = Word(r);
  const Key x = KeyOf(OBTDir[(l + r) / 2]);
  do {
    while (Below(KeyOf(OBTDir[i]), x)) ++i;   // Kleiner(i)
    while (Below(x, KeyOf(OBTDir[j]))) --j;   // Groesser(j)
    if (i <= j) {
      std::swap(OBTDir[i], OBTDir[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (l < j) QuickSort(l, Integer(j));
  if (i < r) QuickSort(Integer(i), r);
}

void SortNamen(Word Von, Word Bis, Word SortArt) {
  Art = SortArt;
  QuickSort(Integer(Von), Integer(Bis));
}

}  // namespace

void AllocDirTable() {
  FreeDirTable();
  OBTDir = new DirRec[MaxNameDirArr + 1];
  for (Word k = 0; k <= MaxNameDirArr; ++k) Blank(OBTDir[k]);
}

void FreeDirTable() {
  delete[] OBTDir;
  OBTDir = nullptr;
}

bool ReadOBTNamen(const std::string& Pfad) {
  if (!OBTDir) AllocDirTable();
  Gefunden = 0;
  if (OBTTyp == OBT || OBTTyp == Alle) ReadExtNamen(Pfad, ".OBT", OBT);
  if (OBTTyp == RAW || OBTTyp == Alle) ReadExtNamen(Pfad, ".RAW", RAW);
  MaxDirNamen = Gefunden;
  if (MaxDirNamen > 1) SortNamen(1, MaxDirNamen, SortTyp);
  MarkAnz = 0;
  return MaxDirNamen != 0;
}
