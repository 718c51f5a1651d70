// LoadMesh on small files in a temporary directory: the mesh of an OBT and of a RAW file (objects,
// names, materials and their colours, numbers as written), the page store filled as the single
// view fills it, faults returned with their line instead of ending the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "render/zeichnen.h"
#include "tests/support/store_fixture.h"

namespace {

class MeshTest : public StoreFixture {
 protected:
  Mesh mesh;
  std::string fault;
  Longint line = -1;
  bool Load(const std::string& name, const std::string& bytes, OTyp typ) {
    dir.Write(name, bytes);
    return LoadMesh(dir.path + "/" + name, typ, &mesh, fault, line);
  }
};

struct Rgb {
  const char* name;
  uint8_t r, g, b;
};

// The colours -M 1 draws OBT colours 0..7 in: VGA colours 4 2 1 14 15 5 7 8 of the standard palette.
const Rgb kColours[8] = {{"colour0", 170, 0, 0},     {"colour1", 0, 170, 0},     {"colour2", 0, 0, 170},
                         {"colour3", 255, 255, 85},  {"colour4", 255, 255, 255}, {"colour5", 170, 0, 170},
                         {"colour6", 170, 170, 170}, {"colour7", 85, 85, 85}};

TEST_F(MeshTest, ObtIsOneObjectWithTheEightColours) {
  ASSERT_TRUE(Load("HAUS.OBT",
                   "HM_OBT\n1.000000\n4\n0 0 0\n100 0 -5\n0 250 0\n-32768 7 32767\n2\n0 1 2 3\n3 2 1 7\n", OBT))
      << fault;
  EXPECT_EQ(mesh.typ, OBT);
  ASSERT_EQ(mesh.materials.size(), 8u);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(mesh.materials[k].name, kColours[k].name);
    EXPECT_EQ(mesh.materials[k].r, kColours[k].r) << k;
    EXPECT_EQ(mesh.materials[k].g, kColours[k].g) << k;
    EXPECT_EQ(mesh.materials[k].b, kColours[k].b) << k;
  }
  ASSERT_EQ(mesh.objects.size(), 1u);
  EXPECT_EQ(mesh.objects[0].name, "HAUS");
  const auto& t = mesh.objects[0].triangles;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].material, 3);
  EXPECT_EQ(t[1].material, 7);
  EXPECT_EQ(t[0].v[1][0], 100);
  EXPECT_EQ(t[0].v[1][2], -5);   // as in the file, not the store's mirrored z
  EXPECT_EQ(t[1].v[0][0], -32768);
  EXPECT_EQ(t[1].v[0][2], 32767);
  EXPECT_EQ(t[1].v[2][1], 0);

  // The page store as the single view has it.
  EXPECT_EQ(PunktAnzOBT, 4);
  EXPECT_EQ(DEckAnzObt, 2);
  EXPECT_EQ(PrintObjekt, &PrintOBT);
  EXPECT_EQ(Zmin, -32767);
  EXPECT_EQ(Zmax, 5);
  PunktRec p{};
  GetPunktOffsetBig(1, p);
  EXPECT_EQ(p.Z, 5);
}

TEST_F(MeshTest, RawObjectsMaterialsAndNumbersAsWritten) {
  const std::string bytes =
      "0.123456789012345 0 0 1 0 0 0 1 -2.5e-7\n"    // before any name line: the stem
      "  Kiste mit Deckel  \r\n"
      "1 1 1 2 2 2 3 3 3 qx_Textur3  \n"
      "4 4 4 5 5 5 6 6 6\n"                          // keeps the texture
      "Leer\n"                                       // no triangles: left out
      "0 Rad\n"                                      // a name line that starts with 0
      "7 7 7 8 8 8 9 9 9\n"
      "7 7 7 8 8 8 9 9 9 qx_Textur3\n";
  PrintObjekt = PrintOBT;
  ASSERT_TRUE(Load("szene.raw", bytes, RAW)) << fault;
  EXPECT_EQ(mesh.typ, RAW);
  ASSERT_EQ(mesh.objects.size(), 3u);
  EXPECT_EQ(mesh.objects[0].name, "szene");
  EXPECT_EQ(mesh.objects[1].name, "Kiste mit Deckel");
  EXPECT_EQ(mesh.objects[2].name, "0 Rad");
  ASSERT_EQ(mesh.objects[0].triangles.size(), 1u);
  ASSERT_EQ(mesh.objects[1].triangles.size(), 2u);
  ASSERT_EQ(mesh.objects[2].triangles.size(), 2u);

  const MeshTriangle& a = mesh.objects[0].triangles[0];
  EXPECT_EQ(a.v[0][0], std::strtod("0.123456789012345", nullptr));
  EXPECT_EQ(a.v[2][2], std::strtod("-2.5e-7", nullptr));
  EXPECT_EQ(a.v[1][0], 1.0);

  // Materials in order of first use: colour 0 before any name, the texture, then colour 2 of the
  // third name line (no texture yet in that object), then the texture again: "qx_Textur3" and
  // "qx_Textur3  " are two colours in the viewer but one material.
  ASSERT_EQ(mesh.materials.size(), 3u);
  EXPECT_EQ(mesh.materials[0].name, "colour0");
  EXPECT_EQ(mesh.materials[0].r, 170);
  EXPECT_EQ(mesh.materials[1].name, "qx_Textur3");
  EXPECT_EQ(mesh.materials[1].r, 170);   // the first texture takes colour 0 of the viewer's table
  EXPECT_EQ(mesh.materials[2].name, "colour2");   // the third name line's colour
  EXPECT_EQ(mesh.materials[2].b, 170);
  EXPECT_EQ(a.material, 0);
  EXPECT_EQ(mesh.objects[1].triangles[0].material, 1);
  EXPECT_EQ(mesh.objects[1].triangles[1].material, 1);
  EXPECT_EQ(mesh.objects[2].triangles[0].material, 2);
  EXPECT_EQ(mesh.objects[2].triangles[1].material, 1);

  // The page store as the single view reads it: fixed point, z mirrored, every triangle.
  EXPECT_EQ(PunktAnzOBT, 15);
  EXPECT_EQ(DEckAnzObt, 5);
  EXPECT_EQ(PrintObjekt, &PrintOBT);   // the drawer is chosen by the view, not by the read
  LoadPunktPage(0, "Move Real PRec");
  EXPECT_EQ(Longint(RRec[0].X), 1234);
  EXPECT_EQ(Longint(RRec[2].Z), 0);   // -2.5e-7 * -10000 truncates to 0
  EXPECT_EQ(Longint(RRec[5].Z), -30000);
}

TEST_F(MeshTest, FaultsAreReturnedWithTheirLine) {
  struct {
    const char* what;
    const char* name;
    std::string bytes;
    OTyp typ;
    const char* fault;
    Longint line;
  } cases[] = {
      {"identification", "A.OBT", "HM_OBT \n1\n0\n0\n", OBT, "no HM_OBT identification", 1},
      {"point count", "A.OBT", "HM_OBT\n1\n\n70000\n", OBT, "point count not a number or above 60000", 4},
      {"point line", "A.OBT", "HM_OBT\n1\n2\n0 0 0\n1 2 x\n0\n", OBT, "faulty point line", 5},
      {"triangle count", "A.OBT", "HM_OBT\r\n1\r\n0\r\nviele\r\n", OBT, "triangle count not a number or above 60000",
       4},
      {"triangle line", "A.OBT", "HM_OBT\r1\r3\r0 0 0\r1 0 0\r0 1 0\r2\r0 1 2 0\r0 1 3 0\r", OBT,
       "faulty triangle line", 9},
      {"raw number", "A.RAW", "0 0 0 1 0 0 0 1 0\nName\n1 2 x 4 5 6 7 8 9\n", RAW, "not a number", 3},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Load(c.name, c.bytes, c.typ)) << c.what;
    EXPECT_EQ(fault, c.fault) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_TRUE(mesh.objects.empty()) << c.what;
    EXPECT_EQ(PPageAnz, 0) << c.what;
    EXPECT_EQ(DPageAnz, 0) << c.what;
  }
  EXPECT_FALSE(LoadMesh(dir.path + "/FEHLT.RAW", RAW, &mesh, fault, line));
  EXPECT_EQ(fault, "cannot be opened");
  EXPECT_EQ(line, 0);

  // After a fault the next file reads.
  EXPECT_TRUE(Load("B.RAW", "0 0 0 1 0 0 0 1 0\n", RAW));
  EXPECT_EQ(mesh.objects.size(), 1u);
}

// A quad gives two triangles of the mesh, corners 1 2 3 and 1 3 4; a coordinate too large for the
// store's fine fixed point changes the store, never the mesh's numbers.
TEST_F(MeshTest, QuadsAndLargeCoordinates) {
  ASSERT_TRUE(Load("Q.RAW", "0 0 0 1 0 0 1 1 0 0 1 0.25\n1234567.891 0 0 0 1 0 0 0 1 tex\n", RAW)) << fault;
  ASSERT_EQ(mesh.objects.size(), 1u);
  const auto& t = mesh.objects[0].triangles;
  ASSERT_EQ(t.size(), 3u);
  const double second[3][3] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0.25}};
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t[1].v[k][i], second[k][i]) << k << i;
  EXPECT_EQ(t[0].v[2][1], 1.0);
  EXPECT_EQ(t[0].material, t[1].material);
  EXPECT_EQ(t[2].v[0][0], 1234567.891);
  EXPECT_EQ(mesh.materials[t[2].material].name, "tex");
  EXPECT_EQ(RAWStellen, 3);
  EXPECT_EQ(DEckAnzObt, 3);
}

// Read as the conversion menu reads: the store keeps z and has the conversion's texture table of
// 100; the mesh is the same as for viewing.
TEST_F(MeshTest, ConversionReading) {
  std::string s;
  for (int k = 0; k < 12; ++k) s += "0 0 0 1 0 0 0 1 " + std::to_string(k) + " t" + std::to_string(k) + "\n";
  dir.Write("K.RAW", s);
  ASSERT_TRUE(LoadMesh(dir.path + "/K.RAW", RAW, &mesh, fault, line, Konvertieren)) << fault;
  EXPECT_EQ(RAWKomma2, 10000);
  LoadPunktPage(0, "Move Real PRec");
  EXPECT_EQ(Longint(RRec[35].Z), 110000);
  EXPECT_EQ(RRec[35].Farbe, 11);   // beyond the viewer's 8
  EXPECT_FALSE(FastRead);
  ASSERT_EQ(mesh.materials.size(), 12u);
  EXPECT_EQ(mesh.materials[11].name, "t11");
  EXPECT_EQ(mesh.objects[0].triangles[11].v[2][2], 11.0);
}

// A name line that the 32000-byte buffer cuts anywhere still names its object whole; the store
// holds what ReadObjekt makes of the same file.
TEST_F(MeshTest, NameLinesAcrossBufferRefills) {
  const std::string data = "0 0 0 1 0 0 0 1 0\n";   // 18 bytes
  for (int cut = 0; cut <= 14; ++cut) {
    std::string s;
    while (s.size() + data.size() < 32000 - 40) s += data;
    // A pad line brings the name's start to 32000 - cut.
    const size_t pad = 32000 - size_t(cut) - s.size();
    s += data.substr(0, data.size() - 1) + " " + std::string(pad - 19, 'p') + "\n";
    ASSERT_EQ(s.size(), size_t(32000 - cut));
    s += "Langer Name\n" + data;
    ASSERT_TRUE(Load("N.RAW", s, RAW)) << fault;
    ASSERT_EQ(mesh.objects.size(), 2u) << cut;
    EXPECT_EQ(mesh.objects[1].name, "Langer Name") << cut;
    EXPECT_EQ(mesh.objects[1].triangles.size(), 1u) << cut;
    const Longint punkte = PunktAnzOBT;
    const Longint xmax = Xmax, zmin = Zmin;
    FreeHandle();
    OBTDir[1] = DirRec{};
    Row("N.RAW", s, RAW);
    FastRead = false;
    ReadObjekt(1);
    EXPECT_EQ(PunktAnzOBT, punkte) << cut;
    EXPECT_EQ(Xmax, xmax) << cut;
    EXPECT_EQ(Zmin, zmin) << cut;
  }
}

// The preview's quiet reading thins large files; a mesh always has every triangle, and the
// caller's reading mode is left as it was.
TEST_F(MeshTest, NeverThinnedAndTheReadingModeStays) {
  std::string s;
  for (int i = 0; i < 4000; ++i) s += "0 0 0 1 0 0 0 1 " + std::to_string(i) + " tex\n";
  ASSERT_GT(s.size(), 50000u);
  FastRead = true;
  ASSERT_TRUE(Load("G.RAW", s, RAW));
  EXPECT_TRUE(FastRead);
  EXPECT_EQ(mesh.objects[0].triangles.size(), 4000u);
  EXPECT_EQ(DEckAnzObt, 4000);
  EXPECT_EQ(mesh.objects[0].triangles[3999].v[2][2], 3999.0);
}

// Without a mesh (pictures, the menu's formats) the page store is filled exactly as with one, and
// a fault is told with the same text and line.
TEST_F(MeshTest, TheStoreAloneReadsAsWithAMesh) {
  struct Case {
    const char* name;
    std::string bytes;
    OTyp typ;
    RTyp modus;
  };
  const Case cases[] = {
      {"A.OBT", "HM_OBT\n1.000000\n4\n0 0 0\n100 0 -5\n0 250 0\n-32768 7 32767\n2\n0 1 2 3\n3 2 1 7\n", OBT, Lesen},
      {"B.RAW", "Eins\n0 0 0 1.5 0 0 0 2.25 0 Gras\nZwei\n0 0 1 1 0 1 0 1 1 0 1 0.25\n1234567.891 0 0 0 1 0 0 0 1 t\n",
       RAW, Lesen},
      {"C.RAW", "Eins\n0 0 0 1.5 0 0 0 2.25 -3 Gras\nZwei\n0 0 1 1 0 1 0 1 1 Ziegel\n", RAW, Konvertieren},
      {"D.RAW", "0 0 0 1 0 0 0 1 0\nName\n1 2 x 4 5 6 7 8 9\n", RAW, Lesen},
      {"E.OBT", "HM_OBT\r1\r3\r0 0 0\r1 0 0\r0 1 0\r2\r0 1 2 0\r0 1 3 0\r", OBT, Lesen},
  };
  struct Store {
    bool ok;
    std::string fault;
    Longint line, punkte, dreiecke, pages, xmin, xmax, ymin, ymax, zmin, zmax;
    Integer stellen;
    std::vector<Longint> ersteSeite;   // the first point page: x y z colour per point
  };
  auto read = [&](const Case& c, Mesh* m) {
    Store st{};
    st.ok = LoadMesh(dir.path + "/" + c.name, c.typ, m, fault, line, c.modus);
    st.fault = fault;
    st.line = line;
    st.punkte = PunktAnzOBT;
    st.dreiecke = DEckAnzObt;
    st.pages = PPageAnz;
    st.xmin = Xmin, st.xmax = Xmax, st.ymin = Ymin, st.ymax = Ymax, st.zmin = Zmin, st.zmax = Zmax;
    st.stellen = RAWStellen;
    if (st.ok && PPageAnz > 0) {
      LoadPunktPage(0, "Move Real PRec");
      for (Longint k = 0; k < std::min<Longint>(PunktAnzOBT, 12); ++k) {
        if (c.typ == RAW) st.ersteSeite.insert(st.ersteSeite.end(), {RRec[k].X, RRec[k].Y, RRec[k].Z, RRec[k].Farbe});
        else st.ersteSeite.insert(st.ersteSeite.end(), {PRec[k].X, PRec[k].Y, PRec[k].Z});
      }
    }
    FreeHandle();
    return st;
  };
  for (const Case& c : cases) {
    dir.Write(c.name, c.bytes);
    const Store with = read(c, &mesh);
    const Store without = read(c, nullptr);
    EXPECT_EQ(with.ok, without.ok) << c.name;
    EXPECT_EQ(with.fault, without.fault) << c.name;
    EXPECT_EQ(with.line, without.line) << c.name;
    EXPECT_EQ(with.punkte, without.punkte) << c.name;
    EXPECT_EQ(with.dreiecke, without.dreiecke) << c.name;
    EXPECT_EQ(with.pages, without.pages) << c.name;
    EXPECT_EQ(std::vector<Longint>({with.xmin, with.xmax, with.ymin, with.ymax, with.zmin, with.zmax}),
              std::vector<Longint>({without.xmin, without.xmax, without.ymin, without.ymax, without.zmin, without.zmax}))
        << c.name;
    EXPECT_EQ(with.stellen, without.stellen) << c.name;
    EXPECT_EQ(with.ersteSeite, without.ersteSeite) << c.name;
  }
  // The figures themselves, counted by hand: B holds 1 + 2 (the quad) + 1 triangles, the large
  // coordinate taking the store to three decimals; D fails at its third line.
  dir.Write("B.RAW", cases[1].bytes);
  const Store b = read(cases[1], nullptr);
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.dreiecke, 4);
  EXPECT_EQ(b.stellen, 3);
  const Store d = read(cases[3], nullptr);
  EXPECT_FALSE(d.ok);
  EXPECT_EQ(d.fault, "not a number");
  EXPECT_EQ(d.line, 3);
}

// One rule for every reader of unknown files (zoxconv's inputs, pictures, thumbnails): the
// extension in any case, else the first line.
TEST_F(MeshTest, TheTypeAFileIsReadAs) {
  const struct {
    const char* name;
    const char* bytes;   // nullptr: no such file
    OTyp typ;
  } cases[] = {
      {"a.obt", "0 0 0 1 0 0 0 1 0\n", OBT},   // the extension decides first
      {"b.Raw", "HM_OBT\r\n", RAW},
      {"C.OBT", nullptr, OBT},
      {"ohne", "HM_OBT\r\n1.000000\r\n", OBT},
      {"lf", "HM_OBT\n1\n", OBT},
      {"cr", "HM_OBT\r1\r", OBT},
      {"bom", "\xEF\xBB\xBFHM_OBT\r\n", OBT},   // the readers skip the mark too
      {"nur", "HM_OBT", OBT},
      {"mehr", "HM_OBTX\n", RAW},
      {"klein", "hm_obt\n", RAW},
      {"zahlen", "0 0 0 1 0 0 0 1 0\n", RAW},
      {"leer", "", RAW},
      {"fehlt", nullptr, RAW},
      {"x.obt.bak", "HM_OBT\n", OBT},
      {"y.obt.bak", "1 2 3\n", RAW},
  };
  for (const auto& c : cases) {
    if (c.bytes) dir.Write(c.name, c.bytes);
    EXPECT_EQ(TypeOfObjectFile(dir.path + "/" + c.name), c.typ) << c.name;
  }
  EXPECT_EQ(TypeOfExtension("A.OBT"), OBT);
  EXPECT_EQ(TypeOfExtension("dir/a.rAw"), RAW);
  EXPECT_EQ(TypeOfExtension("a.obtx"), Alle);
  EXPECT_EQ(TypeOfExtension("obt"), Alle);
  EXPECT_EQ(TypeOfExtension("x.raw/NAME"), Alle);
}

// Names that come back, lines without a name (they keep the material before them, or take their
// colour's), a texture named like a colour's material: each name is one material, numbered by
// first use. The colours: a texture's is its place in the texture table (the text after the ninth
// number as it stands, so "  B " is a fourth entry), a line's without one the colour before it,
// and a name line moves on by one: A 0, B 1, C 2, "  B " 3, after "Zwei" 4.
TEST_F(MeshTest, RepeatedNamesAreOneMaterialEach) {
  ASSERT_TRUE(Load("M.RAW",
                   "0 0 0 1 0 0 0 1 0 A\n0 0 0 1 0 0 0 1 1 B\n0 0 0 1 0 0 0 1 2 A\n0 0 0 1 0 0 0 1 3 C\n"
                   "0 0 0 1 0 0 0 1 4  B \n0 0 0 1 0 0 0 1 5\nZwei\n0 0 0 1 0 0 0 1 6\n"
                   "0 0 0 1 0 0 0 1 7 colour4\n0 0 0 1 0 0 0 1 8\n",
                   RAW))
      << fault;
  ASSERT_EQ(mesh.materials.size(), 4u);
  const Rgb want[4] = {{"A", 170, 0, 0}, {"B", 0, 170, 0}, {"C", 0, 0, 170}, {"colour4", 255, 255, 255}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(mesh.materials[k].name, want[k].name) << k;
    EXPECT_EQ(mesh.materials[k].r, want[k].r) << k;
    EXPECT_EQ(mesh.materials[k].g, want[k].g) << k;
    EXPECT_EQ(mesh.materials[k].b, want[k].b) << k;
  }
  ASSERT_EQ(mesh.objects.size(), 2u);
  std::vector<int> first, second;
  for (const auto& t : mesh.objects[0].triangles) first.push_back(t.material);
  for (const auto& t : mesh.objects[1].triangles) second.push_back(t.material);
  EXPECT_EQ(first, (std::vector<int>{0, 1, 0, 2, 1, 1}));
  EXPECT_EQ(second, (std::vector<int>{3, 3, 3}));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(mesh.objects[0].triangles[k].v[2][2], k);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh.objects[1].triangles[k].v[2][2], 6 + k);
}

}  // namespace
