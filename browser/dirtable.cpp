// The directory table: scans one directory for the .OBT and .RAW files of a pattern, enters every
// match up to the capacity and sorts them by SortTyp. Owns OBTDir (grown on demand), MaxDirNamen,
// DirPos, AktDirPos, MarkAnz and DirAusgelassen; leans on DosFindAll (platform/dosfiles.h) and the
// start-up settings OBTTyp and SortTyp. The scan reads no object file.
#include "browser/dirtable.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "platform/dosfiles.h"

DirRec* OBTDir = nullptr;
Longint DirAusgelassen = 0;
Word MaxDirNamen = 0;
Word DirPos = 0;
Integer AktDirPos = 0;
Word MarkAnz = 0;

namespace {

// The rows behind OBTDir, row 0 included. It only grows while the run lasts: rows above a
// shorter rescan keep what they held, as the DOS table's did.
std::vector<DirRec> Tabelle;

// A fresh table holds nothing but blanks, as the DOS program filled it with the byte 32; the
// Boolean and the type are left valid, so that a row never read cannot pass for marked.
DirRec Blank() {
  DirRec r;
  r.Name.assign(12, ' ');
  r.Kennung.assign(20, ' ');
  r.Version.assign(20, ' ');
  r.DEckAnz = r.PunktAnz = r.FDatum = r.FGroesse = 0x20202020;
  r.OBTTyp = Alle;
  r.Mark = false;
  return r;
}

Word Gefunden = 0;   // rows entered by the scan so far

void ReadExtNamen(const std::string& Pfad, const std::string& Endung, OTyp DateiTyp) {
  const std::vector<DosSearchRec> treffer = DosFindAll(Pfad + Cap(Endung, 4));
  size_t k = 0;
  for (; k < treffer.size() && Gefunden < MaxNameDirArr; ++k) {
    const DosSearchRec& s = treffer[k];
    if (++Gefunden >= Tabelle.size()) {
      Tabelle.push_back(Blank());
      OBTDir = Tabelle.data();
    }
    DirRec& r = OBTDir[Gefunden];
    r.Name = s.Name;   // kept whole: a name cut to 12 would open another file or none
    r.FDatum = s.Time;
    r.FGroesse = s.Size;
    r.Mark = false;
    r.OBTTyp = DateiTyp;
  }
  DirAusgelassen += Longint(treffer.size() - k);
}

// The sort keys, read in place: the name stem (the name without its last four characters) or a
// number. Byte order in code-page order, a proper beginning the smaller, as string_view compares.
Word Art = 1;

std::string_view Stamm(const DirRec& r) {
  return r.Name.size() > 4 ? std::string_view(r.Name).substr(0, r.Name.size() - 4) : std::string_view();
}

Longint Zahl(const DirRec& r) { return Art == 2 ? r.FDatum : r.FGroesse; }

// The pivot key, copied before any row moves.
struct Key {
  std::string stem;
  Longint zahl = 0;
};

Key KeyOf(const DirRec& r) { return Art == 2 || Art == 3 ? Key{{}, Zahl(r)} : Key{std::string(Stamm(r)), 0}; }

bool Kleiner(const DirRec& r, const Key& x) { return Art == 2 || Art == 3 ? Zahl(r) < x.zahl : Stamm(r) < x.stem; }
bool Groesser(const DirRec& r, const Key& x) { return Art == 2 || Art == 3 ? x.zahl < Zahl(r) : x.stem < Stamm(r); }

// Equal keys keep the original sort's exchange order: this partition, pivot in the middle, rows
// exchanged also when i = j, is the one whose result for equal keys users have seen. The two
// parts it leaves are disjoint, so the order they are sorted in changes nothing: the smaller
// part is sorted by a call and the larger one by the loop, which bounds the depth by log2 of the
// rows whatever the pivots turn out to be.
void QuickSort(Integer l, Integer r) {
  for (;;) {
    Word i = Word(l), j = Word(r);
    const Key x = KeyOf(OBTDir[(l + r) / 2]);
    do {
      while (Kleiner(OBTDir[i], x)) ++i;
      while (Groesser(OBTDir[j], x)) --j;
      if (i <= j) {
        std::swap(OBTDir[i], OBTDir[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    const bool links = l < j, rechts = i < r;
    if (links && rechts) {
      if (j - l < r - i) {
        QuickSort(l, Integer(j));
        l = Integer(i);
      } else {
        QuickSort(Integer(i), r);
        r = Integer(j);
      }
    } else if (links) {
      r = Integer(j);
    } else if (rechts) {
      l = Integer(i);
    } else {
      return;
    }
  }
}

void SortNamen(Word Von, Word Bis, Word SortArt) {
  Art = SortArt;
  QuickSort(Integer(Von), Integer(Bis));
}

}  // namespace

void AllocDirTable() {
  FreeDirTable();
  Tabelle.assign(11, Blank());
  OBTDir = Tabelle.data();
}

void FreeDirTable() {
  std::vector<DirRec>().swap(Tabelle);
  OBTDir = nullptr;
}

Word DirZeilen() { return Tabelle.empty() ? Word(0) : Word(Tabelle.size() - 1); }

bool ReadOBTNamen(const std::string& Pfad) {
  if (!OBTDir) AllocDirTable();
  Gefunden = 0;
  DirAusgelassen = 0;
  if (OBTTyp == OBT || OBTTyp == Alle) ReadExtNamen(Pfad, ".OBT", OBT);
  if (OBTTyp == RAW || OBTTyp == Alle) ReadExtNamen(Pfad, ".RAW", RAW);
  MaxDirNamen = Gefunden;
  if (MaxDirNamen > 1) SortNamen(1, MaxDirNamen, SortTyp);
  MarkAnz = 0;
  return MaxDirNamen != 0;
}
