// ReadObject, the one way to read an object file: a fault comes back with its English text, its
// line and the text the faithful program ends with, in full and in quiet reading alike, and leaves
// nothing held and nothing of the caller's changed; a read for the mesh alone keeps no pages.
#include <gtest/gtest.h>

#include <string>

#include "state/settings.h"
#include "model/dirtable.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "render/zeichnen.h"
#include "tests/support/store_fixture.h"

namespace {

class ReadRequestTest : public StoreFixture {};

TEST_F(ReadRequestTest, AFaultCarriesItsTextsAndLineAndHoldsNothing) {
  struct Case {
    const char* file;
    std::string bytes;
    OTyp typ;
    const char* fault;
    Longint line;
    std::string meldung;   // empty: "Datei nicht lesbar: " and the path
  };
  const Case cases[] = {
      {"A.OBT", "HM_OBX\n1\n0\n0\n", OBT, "no HM_OBT identification", 1,
       "Kein \"Highlight f\x81r Windows\" Objekt"},
      {"B.OBT", "HM_OBT\n1\nviele\n", OBT, "point count not a number or above 60000", 3,
       "Zuviele oder falsche Punktanzahl im Objekt"},
      {"C.OBT", "HM_OBT\n1\n2\n0 0 0\n1 2 x\n0\n", OBT, "faulty point line", 5, "Fehler in  Zeilennr:     5"},
      // The point pages are stored by then: they go too.
      {"D.OBT", "HM_OBT\n1\n3\n0 0 0\n1 0 0\n0 1 0\n-1\n", OBT, "triangle count not a number or above 60000", 7,
       "Zuviele oder falsche Dreieckanzahl im Objekt"},
      {"E.OBT", "HM_OBT\n1\n3\n0 0 0\n1 0 0\n0 1 0\n2\n0 1 2 0\n0 1 3 0\n", OBT, "faulty triangle line", 9,
       "Fehler in  Zeilennr:     9"},
      {"F.RAW", "0 0 0 1 0 0 0 1 0\nName\n1 2 x 4 5 6 7 8 9\n", RAW, "not a number", 3,
       "Konvert Fehler in Zeilennr:          3"},
      {"G.RAW", "0 0 0 1 0 0 0 1 0\n0 0 0 1 0 0 0 1 1e999\n", RAW, "number out of range", 2,
       "Konvert Fehler in Zeilennr:          2"},
      {"H.OBT", "", OBT, "cannot be opened", 0, ""},   // not written: gone since the scan
  };
  Byte* const buffer = ReadBuf;
  for (const bool quiet : {false, true})
    for (const Case& c : cases) {
      const std::string path = dir.path + "/" + c.file;
      if (!c.bytes.empty()) dir.Write(c.file, c.bytes);
      FastRead = !quiet;   // the request, not the program's setting, decides
      ReadRequest q;
      q.path = path;
      q.typ = c.typ;
      q.quiet = quiet;
      Mesh mesh;
      if (!quiet) q.mesh = &mesh;
      DirRec row;
      row.OBTTyp = c.typ;
      const ReadResult e = ReadObject(q, row);
      const std::string what = std::string(c.file) + (quiet ? " quiet" : "");
      EXPECT_FALSE(e.done) << what;
      EXPECT_EQ(e.fault, c.fault) << what;
      EXPECT_EQ(e.line, c.line) << what;
      EXPECT_EQ(e.meldung, c.meldung.empty() ? "Datei nicht lesbar: " + path : c.meldung) << what;
      EXPECT_EQ(row.OBTTyp, Fehler) << what;
      EXPECT_EQ(PPageAnz, 0) << what;
      EXPECT_EQ(DPageAnz, 0) << what;
      EXPECT_TRUE(mesh.objects.empty() && mesh.materials.empty()) << what;
      EXPECT_EQ(FastRead, !quiet) << what;
      EXPECT_EQ(ReadBuf, buffer) << what;
      EXPECT_FALSE(SeitenNurZaehlen) << what;
      EXPECT_FALSE(f.IsOpen()) << what;
    }
}

// zoxconv's exporters read the mesh alone: the pages are counted (handle 0) and none is kept, the
// mesh and the counts are those of an ordinary read, and the page store keeps pages again after.
TEST_F(ReadRequestTest, AReadForTheMeshAloneKeepsNoPages) {
  std::string s = "Eins\n";
  for (int i = 0; i < 6000; ++i) s += "0 0 0 1 0 0 0 1 " + std::to_string(i) + " Gras\n";   // 4 point pages
  dir.Write("M.RAW", s);
  ReadRequest q;
  q.path = dir.path + "/M.RAW";
  q.typ = RAW;
  Mesh counted, kept;
  DirRec row;
  q.mesh = &counted;
  q.countPagesOnly = true;
  ASSERT_TRUE(ReadObject(q, row).done);
  const Longint pages = PPageAnz, punkte = PunktAnzOBT;
  ASSERT_EQ(pages, 4);
  for (Longint p = 0; p < pages; ++p) EXPECT_EQ(PHandleArr[size_t(p)], 0) << p;
  EXPECT_FALSE(SeitenNurZaehlen);
  FreeHandle();

  q.mesh = &kept;
  q.countPagesOnly = false;
  ASSERT_TRUE(ReadObject(q, row).done);
  EXPECT_EQ(PPageAnz, pages);
  EXPECT_EQ(PunktAnzOBT, punkte);
  for (Longint p = 0; p < pages; ++p) EXPECT_NE(PHandleArr[size_t(p)], 0) << p;
  ASSERT_EQ(counted.objects.size(), 1u);
  EXPECT_EQ(counted.objects[0].name, "Eins");
  EXPECT_EQ(counted.objects[0].triangles.size(), kept.objects[0].triangles.size());
  EXPECT_EQ(counted.objects[0].triangles[5999].v[2][2], 5999.0);
  EXPECT_EQ(kept.objects[0].triangles[5999].v[2][2], 5999.0);
}

// The stem names the objects before any name line: the request's, else the file's.
TEST_F(ReadRequestTest, TheStemNamesTheObjects) {
  dir.Write("teil.x.raw", "0 0 0 1 0 0 0 1 0\n");
  ReadRequest q;
  q.path = dir.path + "/teil.x.raw";
  q.typ = RAW;
  Mesh mesh;
  q.mesh = &mesh;
  DirRec row;
  ASSERT_TRUE(ReadObject(q, row).done);
  ASSERT_EQ(mesh.objects.size(), 1u);
  EXPECT_EQ(mesh.objects[0].name, "teil.x");
  q.stem = "Anders";
  ASSERT_TRUE(ReadObject(q, row).done);
  EXPECT_EQ(mesh.objects[0].name, "Anders");
}

}  // namespace
