// LoadMesh: one scan of an object file into both the page store and a Mesh value, and the type an
// object file is read as. Leans on the two readers (their MeshZiel hold).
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

bool LoadMesh(const std::string& path, OTyp typ, Mesh* mesh, std::string& fault, Longint& line, RTyp modus) {
  if (mesh) *mesh = Mesh{};
  fault.clear();
  line = 0;
  if (typ != OBT && typ != RAW) {
    fault = "neither OBT nor RAW";
    return false;
  }
  if (mesh) {
    mesh->typ = typ;
    if (typ == OBT)
      for (uint8_t k = 0; k < 8; ++k) mesh->materials.push_back(MeshColour("colour" + std::to_string(k), k));
  }

  FreeHandle();
  MeshLesen hold;
  hold.mesh = mesh;
  hold.stem = PathStem(path);
  DirRec row;
  row.OBTTyp = typ;
  std::unique_ptr<Byte[]> buf(new Byte[BufMax]);
  Byte* const vorher = ReadBuf;
  const bool quiet = FastRead;
  ReadBuf = buf.get();
  FastRead = false;
  MeshZiel = &hold;
  if (typ == OBT) {
    ReadOBTDatei(path, row);
  } else {
    ReadRAWDatei(path, row, modus);
  }
  if (ChooseDrawer) ChooseDrawer(typ);
  MeshZiel = nullptr;
  FastRead = quiet;
  ReadBuf = vorher;
  f.Close();

  if (row.OBTTyp == Fehler) {
    FreeHandle();
    fault = hold.fault.empty() ? "faulty file" : hold.fault;
    line = hold.line;
    if (mesh) *mesh = Mesh{};
    return false;
  }
  if (mesh && typ == RAW) std::erase_if(mesh->objects, [](const MeshObject& o) { return o.triangles.empty(); });
  return true;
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
