// ReadObject, the one way to read an object file into the page store and a Mesh value, its thin
// callers, and the type an object file is read as. Leans on the two readers and the page store.
#include "model/mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/import.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "platform/dosfiles.h"
#include "platform/paths.h"

ReadResult ReadObject(const ReadRequest& anfrage, DirRec& row) {
  ReadRequest q = anfrage;
  if (q.mesh && q.stem.empty()) q.stem = PathStem(q.path);
  Mesh* const mesh = q.mesh;
  if (mesh) *mesh = Mesh{};
  if (q.typ != OBT && q.typ != RAW) {
    ReadResult e;
    e.Fail("neither OBT nor RAW", 0, "");
    row.OBTTyp = Fehler;
    return e;
  }
  if (mesh) {
    mesh->typ = q.typ;
    if (q.typ == OBT)
      for (uint8_t k = 0; k < 8; ++k) mesh->materials.push_back(MeshColour("colour" + std::to_string(k), k));
  }

  FreeHandle();
  std::unique_ptr<Byte[]> buf(new Byte[BufMax]);
  Byte* const vorher = ReadBuf;
  ReadBuf = buf.get();
  const bool zaehlen = SeitenNurZaehlen;
  SeitenNurZaehlen = q.countPagesOnly;
  ReadResult e = q.typ == OBT ? ReadOBTDatei(q, row) : ReadRAWDatei(q, row);
  SeitenNurZaehlen = zaehlen;
  ReadBuf = vorher;
  f.Close();

  if (row.OBTTyp == Fehler) {
    // A bad OBT triangle count leaves the point pages: a fault holds nothing.
    FreeHandle();
    if (e.done) e.Fail("faulty file", 0, "");
    if (mesh) *mesh = Mesh{};
    return e;
  }
  if (mesh && q.typ == RAW) std::erase_if(mesh->objects, [](const MeshObject& o) { return o.triangles.empty(); });
  return e;
}

bool LoadMesh(const std::string& path, OTyp typ, Mesh* mesh, std::string& fault, Longint& line, RTyp modus) {
  ReadRequest q;
  q.path = path;
  q.typ = typ;
  q.modus = modus;
  q.mesh = mesh;
  DirRec row;
  row.OBTTyp = typ;
  const ReadResult e = ReadObject(q, row);
  fault = e.fault;
  line = e.line;
  return e.done;
}

// Row Pos read as the faithful program reads it: a fault outside quiet reading ends the program.
static void ReadDirZeile(Word Pos, OTyp typ, RTyp modus) {
  DirRec& row = OBTDir[Pos];
  ReadRequest q;
  q.path = OBTPath + row.Name;
  q.typ = typ;
  q.modus = modus;
  q.quiet = FastRead;
  const ReadResult e = ReadObject(q, row);
  if (!e.done && !q.quiet) FatalEnde(e.meldung);
}

void ReadOBT(Word Pos) { ReadDirZeile(Pos, OBT, Lesen); }

void ReadRAW(Word Pos, RTyp Modus) {
  if (Modus == Konvertieren) FastRead = false;
  ReadDirZeile(Pos, RAW, Modus);
}

OTyp TypeOfExtension(const std::string& name) {
  const std::string e = DosUpCase(DosExt(name));
  if (e.empty()) return Alle;
  // The importer's formats are read as RAW objects (model/readraw.h hands them to it).
  return e == KonvArr[OBT].Ext ? OBT : e == KonvArr[RAW].Ext || IsImportName(name) ? RAW : Alle;
}

OTyp TypeOfObjectFile(const std::string& path) {
  const OTyp t = TypeOfExtension(path);
  if (t != Alle) return t;
  char head[16] = {};
  FILE* fp = std::fopen(path.c_str(), "rb");
  size_t n = fp ? std::fread(head, 1, sizeof head, fp) : 0;
  if (fp) std::fclose(fp);
  const char* s = head;
  if (n >= 3 && std::memcmp(s, "\xEF\xBB\xBF", 3) == 0) s += 3, n -= 3;
  const std::string& kennung = KonvArr[OBT].Kopf1;
  const size_t k = kennung.size();
  // The whole first line: "HM_OBT" and a line end, or nothing after it.
  return n >= k && std::memcmp(s, kennung.data(), k) == 0 && (n == k || s[k] == '\r' || s[k] == '\n') ? OBT : RAW;
}
