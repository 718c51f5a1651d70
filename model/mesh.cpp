// LoadMesh: one scan of an object file into both the page store and a Mesh value, and the
// materials of the colour numbers. Leans on the two readers (their MeshZiel hold) and on the
// colour roles of -M 1 with the standard VGA palette of -G 0.
#include "model/mesh.h"

#include <algorithm>
#include <memory>

#include "app/settings.h"
#include "app/vgainit.h"
#include "browser/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "render/zeichnen.h"

MeshMaterial MeshColour(const std::string& name, uint8_t colour) {
  // The 16 VGA colours in 6 bits per channel, as -G 0 shows them; shown as v * 255 / 63.
  static constexpr uint8_t kVga6[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  const Word vga = ColorMap[1][colour % 8] % 16;
  auto to8 = [](uint8_t v) { return uint8_t((v * 255 + 31) / 63); };
  return {name, to8(kVga6[vga][0]), to8(kVga6[vga][1]), to8(kVga6[vga][2])};
}

// The file's name without its directory and its last extension.
static std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool LoadMesh(const std::string& path, OTyp typ, Mesh& mesh, std::string& fault, Longint& line) {
  mesh = Mesh{};
  fault.clear();
  line = 0;
  if (typ != OBT && typ != RAW) {
    fault = "neither OBT nor RAW";
    return false;
  }
  mesh.typ = typ;
  if (typ == OBT)
    for (uint8_t k = 0; k < 8; ++k) mesh.materials.push_back(MeshColour("colour" + std::to_string(k), k));

  FreeHandle();
  MeshLesen hold;
  hold.mesh = &mesh;
  hold.stem = Stem(path);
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
    PrintObjekt = PunktAnz > PunktMaxFrame ? PrintOBTBig : PrintOBT;
  } else {
    ReadRAWDatei(path, row, Lesen);
    PrintObjekt = PrintRAW;
  }
  MeshZiel = nullptr;
  FastRead = quiet;
  ReadBuf = vorher;
  f.Close();

  if (row.OBTTyp == Fehler) {
    FreeHandle();
    fault = hold.fault.empty() ? "faulty file" : hold.fault;
    line = hold.line;
    mesh = Mesh{};
    return false;
  }
  std::erase_if(mesh.objects, [&](const MeshObject& o) { return typ == RAW && o.triangles.empty(); });
  return true;
}
