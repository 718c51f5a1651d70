// Renaming and deleting the marked objects of the browser's file mode. A rename never replaces
// an entry and an erase touches only marked rows' files; a refusal by the file system is shown in
// the message window and leaves row and file as they were. Leans on the list, the message
// window, the name editor and the directory table's rescan.
#include "browser/renamedel.h"

#include "state/settings.h"
#include "model/dirtable.h"
#include "browser/liste.h"
#include "browser/msgwin.h"
#include "input/getkeyg.h"
#include "model/import.h"
#include "model/objekt.h"
#include "platform/console.h"
#include "platform/dosfiles.h"
#include "platform/process.h"
#include "render/graph.h"
#include "render/vierseiten.h"
#include "platform/cp437.h"
#include "platform/paths.h"

namespace {

// Asks for the new stem of row i until the user gives the old stem back ("" is returned) or a
// stem no file of this extension has.
std::string NeuerStamm(const std::string& Name, const std::string& Stamm, const std::string& Endung) {
  for (;;) {
    SetWin();
    PrintWinTextCenter(Utf8ToCp437(Name) + "  umbennen in  :        :");
    // The name field's eight letters reach over its closing colon: the position is the original's.
    MoveTo(Integer(TextX - 9 * TextWidth(" ")), TextY);
    const std::string antwort = UpCaseStr(GetStringG(NameSet(), Stamm, 8));
    if (antwort.empty()) continue;
    // The answer is folded, so the old stem is compared folded as well: Enter on a lower-case
    // name as the directory holds it leaves the object as it is. It is compared before it is cut,
    // so that Enter on a stem longer than 12 leaves it too.
    if (antwort == UpCaseStr(Stamm)) return "";
    const std::string neu = DosCutName(antwort, 12);
    // A file whose name differs only in case takes the name as well (FileExists ignores case).
    if (FileExists(OBTPath + neu + Endung)) {
      SetWin();
      PrintWinTextCenter("Es gibt schon ein Objekt -> " + neu);
      Beep();
      ConDelay(2000);
      continue;
    }
    return neu;
  }
}

}  // namespace

void RenameObjekte() {
  for (int i = 1; i <= MaxDirNamen; ++i) {
    DirRec& row = OBTDir[i];
    if (!row.Mark) continue;
    const std::string alt = row.Name;
    // The DOS names' extension is four characters with its dot; the importer's are cut at theirs.
    const size_t cut = IsImportName(alt) ? alt.size() - DosExt(alt).size() : alt.size() >= 4 ? alt.size() - 4 : 0;
    const std::string stamm = alt.substr(0, cut), endung = alt.substr(cut);
    const std::string neu = NeuerStamm(alt, stamm, endung);
    if (neu.empty()) continue;
    // The row takes the name exactly as it went to the directory (the folded stem, the old
    // extension as it was), so that it still opens its file.
    int err = DosRename(OBTPath + alt, OBTPath + neu + endung);
    if (err != 0) {
      FehlerDatei("Objekt -> " + Utf8ToCp437(alt) + " <- kann nicht umbenannt werden ! (" + DosErrorText(err) + ")");
      continue;
    }
    row.Name = neu + endung;
    if (AktDirPos <= i && i <= AktDirPos + 8) DirInfoLine(Integer(i - AktDirPos));
    row.Mark = false;
  }
  MarkAlle(false);
}

void DeleteObjekte() {
  for (int i = 1; i <= MaxDirNamen; ++i) {
    if (!OBTDir[i].Mark) continue;
    int err = DosErase(OBTPath + OBTDir[i].Name);
    if (err != 0)
      FehlerDatei("Objekt -> " + Utf8ToCp437(OBTDir[i].Name) + " <- kann nicht gel\x94scht werden ! (" + DosErrorText(err) + ")");
  }
  if (!ReadOBTNamen(OBTPath + OBTName)) {
    CloseGraph();
    ConWriteLn(" Alle Objekte im Verzeichnis wurden gel\x94scht ");
    FreeHandle();
    FreeFrames();
    FreeDirTable();
    ZoxExit(0);
  }
  ClearDevice();
  if (AktDirPos > Integer(MaxDirNamen)) AktDirPos = Integer(MaxDirNamen);
  if (AktDirPos < 1) AktDirPos = 1;
  SetColor(DateiMode ? 4 : 7);
  Gitter();
  ReadBild(0);
}
