// The directory table: scans one directory for the .OBT and .RAW files of a pattern, enters every
// match up to the capacity and sorts them by SortTyp. Owns DirListe: OBTDir (grown on demand),
// MaxDirNamen, DirPos, AktDirPos, MarkAnz and DirAusgelassen; leans on DosFindAll
// (platform/dosfiles.h) and the start-up settings OBTTyp and SortTyp. The scan reads no object file.
#include "model/dirtable.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "state/settings.h"
#include "model/import.h"
#include "platform/dosfiles.h"

ListState DirListe;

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
  // Every object of the directory is listed: the DOS table stopped at ten rows, silently; this
  // one grows up to the capacity and counts what it leaves out. The importer's extensions are
  // matched whole (".GLTF").
  const std::vector<DosSearchRec> treffer = DosFindAll(Pfad + (IsImportName(Endung) ? Endung : Cap(Endung, 4)));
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

bool Vor(const DirRec& a, const DirRec& b) { return Art == 2 || Art == 3 ? Zahl(a) < Zahl(b) : Stamm(a) < Stamm(b); }

// The partition sort works on each row's rank (equal keys, equal ranks) and carries the row
// numbers along; the rows move once, at the end. Ranks compare as the keys do, so every exchange
// is the one the sort makes on the rows.
std::vector<int32_t> Rang;   // [k]: rank of the row now at position k
std::vector<Word> Herkunft;  // [k]: the row that is now at position k

// The two scans of a partition jump instead of stepping: a tree over the ranks gives the first
// position from i whose rank is not below the pivot's, and the last one down from j whose rank is
// not above it. A sort of two sorted runs (the .OBT rows, then the .RAW rows) partitions off one
// or two rows at a time; stepping, each partition reads the whole rest and the sort goes
// quadratic, jumping it costs a few steps of the tree. The exchanges, and so the order of equal
// keys, stay those of the stepping scans.
struct Baum {
  int n = 1;
  std::vector<int32_t> hoch, tief;   // largest and smallest rank below each node
  void Bau(const std::vector<int32_t>& v) {
    n = 1;
    while (n < int(v.size())) n *= 2;
    hoch.assign(size_t(2 * n), INT32_MIN);
    tief.assign(size_t(2 * n), INT32_MAX);
    for (size_t k = 0; k < v.size(); ++k) hoch[n + k] = tief[n + k] = v[k];
    for (int p = n - 1; p >= 1; --p) Neu(p);
  }
  void Neu(int p) {
    hoch[p] = std::max(hoch[2 * p], hoch[2 * p + 1]);
    tief[p] = std::min(tief[2 * p], tief[2 * p + 1]);
  }
  void Setze(int k, int32_t v) {
    int p = n + k;
    hoch[p] = tief[p] = v;
    for (p /= 2; p >= 1; p /= 2) Neu(p);
  }
  // First position >= k whose rank is >= x; the pivot or an exchanged row always stops the scan.
  int ErsterAb(int k, int32_t x) const {
    int p = n + k;
    if (hoch[p] >= x) return k;
    for (;;) {
      while (p > 1 && (p & 1)) p /= 2;
      if (p == 1) return n;   // cannot happen while the pivot lies ahead
      ++p;
      if (hoch[p] >= x) break;
    }
    while (p < n) p = hoch[2 * p] >= x ? 2 * p : 2 * p + 1;
    return p - n;
  }
  // Last position <= k whose rank is <= x.
  int LetzterBis(int k, int32_t x) const {
    int p = n + k;
    if (tief[p] <= x) return k;
    for (;;) {
      while (p > 1 && !(p & 1)) p /= 2;
      if (p == 1) return -1;   // cannot happen while the pivot lies behind
      --p;
      if (tief[p] <= x) break;
    }
    while (p < n) p = tief[2 * p + 1] <= x ? 2 * p + 1 : 2 * p;
    return p - n;
  }
};
Baum Raenge;

void Tausche(Word i, Word j) {
  std::swap(Rang[i], Rang[j]);
  std::swap(Herkunft[i], Herkunft[j]);
  Raenge.Setze(i, Rang[i]);
  Raenge.Setze(j, Rang[j]);
}

// Equal keys keep the original sort's exchange order: this partition, pivot in the middle, rows
// exchanged also when i = j, is the one whose result for equal keys users have seen. The two
// parts it leaves are disjoint, so the order they are sorted in changes nothing: the smaller
// part is sorted by a call and the larger one by the loop, which bounds the depth by log2 of the
// rows whatever the pivots turn out to be.
void QuickSort(Integer l, Integer r) {
  for (;;) {
    Word i = Word(l), j = Word(r);
    const int32_t x = Rang[size_t((l + r) / 2)];
    do {
      i = Word(Raenge.ErsterAb(i, x));     // while Kleiner(i): i := i + 1
      j = Word(Raenge.LetzterBis(j, x));   // while Groesser(j): j := j - 1
      if (i <= j) {
        Tausche(i, j);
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
  // Ranks from a sort of the row numbers by key; rows Von..Bis only, the rest keep rank 0.
  std::vector<Word> nachKey;
  for (Word k = Von; k <= Bis; ++k) nachKey.push_back(k);
  std::stable_sort(nachKey.begin(), nachKey.end(), [](Word a, Word b) { return Vor(OBTDir[a], OBTDir[b]); });
  Rang.assign(size_t(Bis) + 1, 0);
  Herkunft.resize(size_t(Bis) + 1);
  for (Word k = 0; k <= Bis; ++k) Herkunft[k] = k;
  int32_t rang = 0;
  for (size_t k = 0; k < nachKey.size(); ++k) {
    if (k > 0 && Vor(OBTDir[nachKey[k - 1]], OBTDir[nachKey[k]])) ++rang;
    Rang[nachKey[k]] = rang;
  }
  Raenge.Bau(Rang);
  QuickSort(Integer(Von), Integer(Bis));
  std::vector<DirRec> neu;
  neu.reserve(size_t(Bis - Von) + 1);
  for (Word k = Von; k <= Bis; ++k) neu.push_back(std::move(OBTDir[Herkunft[k]]));
  for (Word k = Von; k <= Bis; ++k) OBTDir[k] = std::move(neu[size_t(k - Von)]);
  std::vector<int32_t>().swap(Rang);
  std::vector<Word>().swap(Herkunft);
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
  // An extension of the importer's finds those files alone, ".*" every format; any other keeps
  // to OBT and RAW. Imported files are RAW objects to the rest of the program.
  const std::string endung = DosUpCase(Ext);
  const bool fremd = IsImportName(endung);
  if (!fremd && (OBTTyp == OBT || OBTTyp == Alle)) ReadExtNamen(Pfad, ".OBT", OBT);
  if (!fremd && (OBTTyp == RAW || OBTTyp == Alle)) ReadExtNamen(Pfad, ".RAW", RAW);
  if (fremd) ReadExtNamen(Pfad, endung, RAW);
  if (endung == ".*")
    for (const std::string& e : ImportExtensions()) ReadExtNamen(Pfad, e, RAW);
  MaxDirNamen = Gefunden;
  if (MaxDirNamen > 1) SortNamen(1, MaxDirNamen, SortTyp);
  MarkAnz = 0;
  return MaxDirNamen != 0;
}
