// The batch conversion: the menu KonvertObjekte and the run KonvertOBT, which reads every marked
// object of the other format in full and writes it beside its source in the target format, then
// rescans and redraws the list. Leans on the readers, the writers, the message window and GetKeyG.
#include "browser/konvert.h"

#include "state/settings.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "browser/msgwin.h"
#include "export/formats.h"
#include "input/getkeyg.h"
#include "model/import.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "model/writers.h"
#include "platform/console.h"
#include "platform/dosfiles.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "platform/cp437.h"

static char UpCaseChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The name the object is written under: the source's stem, or what the user typed when a file of
// that name exists and was not confirmed for overwriting.
static std::string ZielNameFuer(const std::string& name, const std::string& ext) {
  // Cut to the 8 characters the writer uses before asking, so that the question names the file
  // that would be replaced (a longer stem would otherwise be asked about but not written).
  std::string ziel = DosCutName(name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string(), 8);
  while (FileExists(OBTPath + ziel + ext)) {
    SetWin();
    PrintWinTextCenter("Es gibt schon ein Objekt -> " + Utf8ToCp437(ziel + ext));
    Beep();
    ConDelay(2000);
    SetWin();
    PrintWinTextCenter("Umbennen oder <ENTER>, zu \x9A" "berschreiben  :        :");
    MoveTo(Integer(TextX - 9 * TextWidth(" ")), TextY);
    std::string neu = DosCutName(UpCaseStr(GetStringG(NameSet(), ziel, 8)), 12);
    // The field folds what it offers: a lower-case stem taken back unchanged confirms the file
    // that exists, which keeps its own name, rather than writing a second one in upper case.
    if (neu == UpCaseStr(ziel)) break;
    ziel = neu;
  }
  return ziel;
}

// Whether path is a regular file that can be opened for reading now.
static bool Lesbar(const std::string& path) {
  uint8_t probe[16];
  std::string err;
  DosTextFile f;
  return f.OpenRead(path, probe, sizeof probe, err);
}

// Reads row i in full and writes it in the target format under ziel. A write the file system
// refuses is reported in the window and the run goes on.
static void KonvertZeile(Word i, OTyp ZielTyp, const std::string& ziel) {
  const DirRec& row = OBTDir[i];
  KonvertModeStatus(row.Name);
  ReadBuf = new Byte[BufMax];
  std::string err;
  bool ok = true;
  if (row.OBTTyp == OBT) {
    ReadOBT(i);
    ok = Konv2RAW(ziel, err);
  } else if (ZielTyp == RAW) {
    // An object of another format: RAW text from its mesh, names and materials kept.
    Mesh mesh;
    std::string fehler;
    Longint zeile = 0;
    const bool gelesen = LoadMesh(OBTPath + row.Name, RAW, &mesh, fehler, zeile);
    FreeHandle();
    if (!gelesen) {
      FehlerOBTKonvert(row.Name);
    } else {
      std::string bytes;
      MeshRawText(mesh, bytes);
      DosTextFile out;
      const std::string pfad = DosExistingName(OBTPath + DosCutName(ziel, 8) + KonvArr[RAW].Ext);
      ok = out.OpenWrite(pfad, nullptr, 0, err) && (out.Write(bytes), out.Commit(err));
    }
  } else {
    ReadRAW(i, Konvertieren);
    if (PunktAnz > KonvArr[OBT].PunktMax || DEckAnz > KonvArr[OBT].DEckMax)
      FehlerOBTKonvert(OBTDir[i].Name);
    else
      ok = RAW2OBT(ziel, err);
  }
  delete[] ReadBuf;
  ReadBuf = nullptr;
  FreeHandle();
  if (!ok) FehlerDatei("Objekt -> " + Utf8ToCp437(DosCutName(ziel, 8)) + KonvArr[ZielTyp].Ext + " <- kann nicht geschrieben werden : " + err);
}

// After a run: the directory scanned again and the list redrawn when something was converted,
// else every mark cleared.
static void KonvertEnde(bool konvertiert) {
  if (konvertiert) {
    ReadOBTNamen(OBTPath + OBTName);
    ClearDevice();
    SetColor(DateiMode ? 4 : 7);
    Gitter();
    ReadBild(0);
  } else {
    MarkAlle(false);
  }
  Ch = ChErledigt;
}

void KonvertOBT(OTyp ZielTyp) {
  KonvertModeInfoOBT(ZielTyp);
  if (UpCaseChar(GetCharG(JNSet(), false)) != 'J') return;

  bool konvertiert = false;
  {
    // A thousand marked objects ask about a thousand names: the directory is read once for all.
    DosDirListing liste(OBTPath);
    for (Word i = 1; i <= MaxDirNamen; ++i) {
      if (!OBTDir[i].Mark || (OBTDir[i].OBTTyp == ZielTyp && !IsImportName(OBTDir[i].Name))) continue;
      // Rows marked Fehler by the list cannot be marked; only OBT and RAW rows reach this point.
      if (OBTDir[i].OBTTyp != OBT && OBTDir[i].OBTTyp != RAW) continue;
      // An object gone since the list was read (or a directory or FIFO in its place now) is told
      // and passed over, as a failed write is; the readers would end the program.
      if (!Lesbar(OBTPath + OBTDir[i].Name)) {
        FehlerDatei("Datei nicht lesbar: " + Utf8ToCp437(OBTPath + OBTDir[i].Name));
        continue;
      }
      std::string ziel = ZielNameFuer(OBTDir[i].Name, KonvArr[ZielTyp].Ext);
      KonvertZeile(i, ZielTyp, ziel);
      konvertiert = true;
    }
  }
  KonvertEnde(konvertiert);
}

// F3 and F5: every marked object, OBT and RAW alike, as zoxconv -f pov / -f dxf writes it, under
// the same questions as F1 and F2. A file that cannot be read is told and passed over.
static void KonvertExport(bool pov) {
  const std::string ext = pov ? ".POV" : ".DXF";
  KonvertModeInfoExt(ext);
  if (UpCaseChar(GetCharG(JNSet(), false)) != 'J') return;
  bool konvertiert = false;
  {
    DosDirListing liste(OBTPath);
    for (Word i = 1; i <= MaxDirNamen; ++i) {
      const DirRec& row = OBTDir[i];
      if (!row.Mark || (row.OBTTyp != OBT && row.OBTTyp != RAW)) continue;
      const std::string ziel = ZielNameFuer(row.Name, ext);
      KonvertModeStatus(row.Name);
      konvertiert = true;
      Mesh mesh;
      std::string fehler, err;
      Longint zeile = 0;
      const bool gelesen = LoadMesh(OBTPath + row.Name, row.OBTTyp, &mesh, fehler, zeile);
      FreeHandle();
      if (!gelesen) {
        FehlerOBTKonvert(row.Name);
        continue;
      }
      MeshNamesToUtf8(mesh);
      std::string bytes;
      if (pov) WritePov(mesh, bytes);
      else WriteDxf(mesh, ExportOptions{}, bytes);   // z up, as zoxconv -f dxf writes it
      // As F1 and F2: a file whose name differs only in case is the one confirmed, and is replaced.
      DosTextFile out;
      const std::string pfad = DosExistingName(OBTPath + ziel + ext);
      if (!out.OpenWrite(pfad, nullptr, 0, err) || (out.Write(bytes), !out.Commit(err)))
        FehlerDatei("Objekt -> " + ziel + ext + " <- kann nicht geschrieben werden : " + err);
    }
  }
  KonvertEnde(konvertiert);
}

void KonvertObjekte() {
  KonvertModeInfo();
  FastRead = false;
  FastMode = false;
  do {
    ReadCh();
    if (Ch == F1)
      KonvertOBT(OBT);
    else if (Ch == F2)
      KonvertOBT(RAW);
    else if (Ch == F3 || Ch == F5)
      KonvertExport(Ch == F3);
    else if (Ch != Space)
      Fehler3();
  } while (Ch == ChNochmal);
  Ch = ChErledigt;
  // The browser stays in file mode: show its help lines, not those of directory mode.
  DateiModeInfo();
}
