// The RAW reader on small files in a temporary directory: real numbers against a correctly
// rounded parse, the z factor of viewing and conversion, name lines, colours and the texture
// table, page boundaries, the 50000-byte estimate, quiet failures and the fatal messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/mesh.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readraw.h"
#include "model/widelines.h"
#include "model/xms.h"
#include "render/zeichnen.h"
#include "tests/support/store_fixture.h"
#include "tests/support/zoxrun.h"
#include "render/zoom.h"

namespace {

class ReadRawTest : public StoreFixture {
 protected:
  // Row 1 afresh, holding the RAW file name with these bytes.
  void Row(const std::string& name, const std::string& bytes) {
    OBTDir[1] = DirRec{};
    StoreFixture::Row(name, bytes, RAW);
  }
  // Loads the bytes as row 1 for viewing (ReadObjekt), quietly or not.
  DirRec& View(const std::string& bytes, bool quiet = false) {
    FreeHandle();
    Row("T.RAW", bytes);
    FastRead = quiet;
    ReadObjekt(1);
    return OBTDir[1];
  }
  DirRec& Convert(const std::string& bytes) {
    FreeHandle();
    Row("T.RAW", bytes);
    ReadBuf = buf.data();
    FastRead = true;   // conversion reading is never quiet
    ReadRAW(1, Konvertieren);
    return OBTDir[1];
  }
  std::string Fatal(const std::string& bytes, RTyp modus) {
    Row("T.RAW", bytes);
    return FatalOutput([&] {
      FastRead = false;
      ReadBuf = buf.data();
      if (modus == Lesen) ReadObjekt(1);
      else ReadRAW(1, modus);
    });
  }
};

RAWRec Punkt(Longint m) {   // 1-based, file order
  LoadPunktPage((m - 1) / RAWPunktMaxFrame, "Move Real PRec");
  return RRec[(m - 1) % RAWPunktMaxFrame];
}

std::string Line(const std::string& nine, const std::string& tex = "") { return nine + tex + "\r\n"; }

TEST_F(ReadRawTest, CoordinatesScaleAndZFlipsForViewingOnly) {
  View(Line("0.25 0.5 0.75 1 2 3 -1 -2 -3"));
  EXPECT_EQ(PrintObjekt, &PrintRAW);
  RAWRec p = Punkt(1);
  EXPECT_EQ(p.X, 2500);
  EXPECT_EQ(p.Y, 5000);
  EXPECT_EQ(p.Z, -7500);
  EXPECT_EQ(Punkt(3).Z, 30000);
  EXPECT_EQ(PunktAnz, 3);
  EXPECT_EQ(PunktAnzOBT, 3);
  EXPECT_EQ(DEckAnz, 1);
  EXPECT_EQ(DEckAnzObt, 1);
  EXPECT_EQ(OBTDir[1].Version, "");
  EXPECT_EQ(Zmin, -30000);
  EXPECT_EQ(Zmax, 30000);
  EXPECT_DOUBLE_EQ(ZoomReal, 1.0);
  EXPECT_EQ(RAWKomma2, -10000);
  EXPECT_EQ(MaxRAWFarbe, 8);

  Convert(Line("0.25 0.5 0.75 1 2 3 -1 -2 -3"));
  EXPECT_EQ(Punkt(1).Z, 7500);
  EXPECT_EQ(RAWKomma2, 10000);
  EXPECT_EQ(MaxRAWFarbe, 100);
  EXPECT_FALSE(FastRead);
}

// Every coordinate equals a correctly rounded double parse times 10000, truncated toward zero.
TEST_F(ReadRawTest, RealsMatchACorrectlyRoundedParse) {
  const char* values[] = {"0.00005", "-0.00005", "1e-5",   "123456.789", "0.1",      "0.0003",
                          "-0.0003", "1.1",      "2.675",  "-3.14159",   ".5",       "5.",
                          "-.25",    "+7",       "1E3",    "-1e-3",      "0.29",     "4.35",
                          "0.57",    "1.15",     "214748.3647", "-214748.3648", "99999.99995",
                          "1.00000000000000000000001", "0.000099999999999999999", "1e-400",
                          "12345678901234567890e-15", "0e999", "0.7e+2", "000000000042.5"};
  for (const char* v : values) {
    View(Line(std::string(v) + " 0 0 0 0 0 0 0 0"));
    ASSERT_EQ(OBTDir[1].OBTTyp, RAW) << v;
    EXPECT_EQ(Punkt(1).X, Longint(std::trunc(std::strtod(v, nullptr) * 10000.0))) << v;
  }
}

// A file of many lines of varying length, so that the 32000-byte buffer refills inside numbers,
// between them and at line ends: every coordinate still matches the correctly rounded parse.
TEST_F(ReadRawTest, EveryPointAcrossBufferRefills) {
  const char* values[] = {"0.00005", "-123.4567", "1e-5", "7", "-0.0003", "2.675", ".5", "99999.99995",
                          "12345678901234567890e-15", "-3.14159", "0", "1.1"};
  std::vector<double> expect;
  std::string s;
  for (int line = 0; line < 5000; ++line) {
    for (int k = 0; k < 9; ++k) {
      const char* v = values[(line * 7 + k * 5) % 12];
      s += v;
      s += std::string(size_t(1 + (line + k) % 3), k % 2 ? ' ' : '\t');
      expect.push_back(std::strtod(v, nullptr) * 10000.0);
    }
    s += line % 4 ? "\r\n" : " tex\r\n";
    if (line % 5 == 0) s += "\r\n";
  }
  ASSERT_GT(s.size(), 5 * 32000u);
  Convert(s);
  ASSERT_EQ(DEckAnzObt, 5000);
  for (Longint m = 1; m <= 15000; ++m) {
    RAWRec p = Punkt(m);
    const double* e = &expect[size_t(m - 1) * 3];
    ASSERT_EQ(p.X, Longint(std::trunc(e[0]))) << m;
    ASSERT_EQ(p.Y, Longint(std::trunc(e[1]))) << m;
    ASSERT_EQ(p.Z, Longint(std::trunc(e[2]))) << m;
  }
}

// The second number of a data line: faulty when it is no real, or beyond every double (1e400);
// large coordinates are not faults (LargeCoordinatesReadAtACoarserFixedPoint).
TEST_F(ReadRawTest, BadRealsMakeTheLineFaulty) {
  const char* bad[] = {"1.2.3", "1e", "e5", ".", "inf", "nan", "0x10", "1,5", "--1", "+-1", "1e+",
                       "1.5f", "+", "-", "$10", "1e400", "-1e400"};
  for (const char* v : bad) {
    DirRec& r = View(Line(std::string("1 ") + v + " 0 0 0 0 0 0 0"), true);
    EXPECT_EQ(r.OBTTyp, Fehler) << v;
    EXPECT_EQ(PPageAnz, 0) << v;
  }
}

// A coordinate whose product with 10000 has no 32-bit value: the file is read at the finest fixed
// point of fewer decimal places that holds its largest coordinate, for viewing and conversion.
TEST_F(ReadRawTest, LargeCoordinatesReadAtACoarserFixedPoint) {
  struct {
    const char* v;
    Integer stellen;
    Longint x;   // the store's X of the first corner
  } cases[] = {
      {"214748.3647", 4, 2147483647},    {"214748.3648", 3, 214748364},   {"-214748.3648", 4, -2147483648},
      {"-214748.3649", 3, -214748364},   {"2147483.647", 3, 2147483647},  {"2147483.648", 2, 214748364},
      {"300000", 3, 300000000},          {"1e9", 0, 1000000000},          {"2.5e10", -2, 250000000},
  };
  for (const auto& c : cases) {
    DirRec& r = View(Line(std::string(c.v) + " 0 0 0 0.5 0 0 0 -7"));
    ASSERT_EQ(r.OBTTyp, RAW) << c.v;
    EXPECT_EQ(RAWStellen, c.stellen) << c.v;
    EXPECT_EQ(Punkt(1).X, c.x) << c.v;
    EXPECT_EQ(DEckAnzObt, 1) << c.v;
    Longint faktor = 1;
    for (int i = 0; i < c.stellen; ++i) faktor *= 10;
    if (c.stellen >= 0) {
      EXPECT_EQ(Punkt(2).Y, faktor / 2) << c.v;
      EXPECT_EQ(Punkt(3).Z, 7 * faktor) << c.v;   // viewing mirrors z
    }
    // The view's bounds fit the largest coordinate to 32767 as always.
    EXPECT_EQ(std::max(std::abs(Xmax), std::abs(Xmin)), 32767) << c.v;
  }
  // 1e300 needs 291 places fewer than 0: the store holds about 1e9.
  View(Line("1e300 1 0 0 0 0 0 0 0"));
  EXPECT_EQ(RAWStellen, -291);
  EXPECT_NEAR(double(Punkt(1).X), 1e9, 1e3);
  EXPECT_EQ(Punkt(1).Y, 0);

  // The line that does not fit may come late, after pages of lines that do; every line is kept.
  std::string s;
  for (int i = 0; i < 6000; ++i) s += Line("1 2 3 4 5 6 7 8 9", " tex");
  s += Line("0 0 0 250000 0 0 0 0 0");
  Convert(s);
  EXPECT_EQ(RAWStellen, 3);
  EXPECT_EQ(DEckAnzObt, 6001);
  EXPECT_EQ(Punkt(1).X, 1000);
  EXPECT_EQ(Punkt(18000).Z, 9000);   // conversion keeps z
  EXPECT_EQ(Punkt(18002).X, 250000000);

  // Back at 4 places for the next file.
  View(Line("1 0 0 0 0 0 0 0 0"));
  EXPECT_EQ(RAWStellen, 4);
  EXPECT_EQ(Punkt(1).X, 10000);
}

// A line of exactly twelve numbers is a quad: triangles 1 2 3 and 1 3 4, in the current colour.
TEST_F(ReadRawTest, QuadsAreTwoTriangles) {
  struct {
    const char* what;
    std::string bytes;
    Longint triangles;
  } cases[] = {
      {"quad", Line("0 0 0 1 0 0 1 1 0 0 1 0"), 2},
      {"quad with a trailing blank", Line("0 0 0 1 0 0 1 1 0 0 1 0 "), 2},
      {"quad in long numbers", "0.000000 0.000000 0.000000 1.000000e+00 0.0 0.0 1.0 1.0 0.0 0.0 1.0 0.0\n", 2},
      {"ten numbers: a texture", Line("0 0 0 1 0 0 1 1 0 0"), 1},
      {"thirteen numbers: a texture", Line("0 0 0 1 0 0 1 1 0 0 1 0 5"), 1},
      {"twelve and a word: a texture", Line("0 0 0 1 0 0 1 1 0 0 1 0 tex"), 1},
      {"a quad among triangles", Line("0 0 0 1 0 0 1 1 0") + Line("0 0 0 1 0 0 1 1 0 0 1 0") + Line("1 1 1 1 1 1 1 1 1"), 4},
  };
  for (const auto& c : cases) {
    DirRec& r = View(c.bytes);
    ASSERT_EQ(r.OBTTyp, RAW) << c.what;
    EXPECT_EQ(DEckAnzObt, c.triangles) << c.what;
    EXPECT_EQ(r.DEckAnz, c.triangles) << c.what;
    EXPECT_EQ(PunktAnzOBT, 3 * c.triangles) << c.what;
  }
  View(Line("Name") + Line("0 0 0 1 0 0 1 1 0 0 1 0") + Line("0 0 0 1 0 0 1 1 0 0 1 0 ", " tex"));
  const Longint corners[6][2] = {{0, 0}, {10000, 0}, {10000, 10000}, {0, 0}, {10000, 10000}, {0, 10000}};
  for (Longint m = 1; m <= 6; ++m) {
    EXPECT_EQ(Punkt(m).X, corners[m - 1][0]) << m;
    EXPECT_EQ(Punkt(m).Y, corners[m - 1][1]) << m;
    EXPECT_EQ(Punkt(m).Farbe, 1) << m;   // the name line's colour
  }
  EXPECT_EQ(Punkt(7).Farbe, 0);   // "0 1 0  tex": thirteen words, the texture's colour 0
  EXPECT_EQ(DEckAnzObt, 3);

  // Thinned as two: a large file of quads in quiet reading counts twice the lines it reads.
  std::string big;
  for (int i = 0; i < 3000; ++i) big += Line("0 0 0 1 0 0 1 1 0 0 1 0");
  DirRec& q = View(big, true);
  // 75000 bytes, line 2 of 23: (75000 div 23) div 1500 + 1 = 3; of the 2998 lines after the two
  // consumed, every third is read: 999 quads.
  EXPECT_EQ(ReadStep, 3);
  EXPECT_EQ(DEckAnzObt, 2 * 999);
  EXPECT_EQ(q.DEckAnz, 2 * 999 * 3);
}

// Twelve numbers make a quad only on one physical line, whichever way the line is read: whole
// lines at once (narrow or wide) or number by number, fully or quietly.
TEST_F(ReadRawTest, AQuadIsTwelveNumbersOnOneLine) {
  struct {
    const char* what;
    std::string bytes;
    Longint triangles;
  } cases[] = {
      {"nine over two lines, three more", "0 0 0 1 0 0\r\n1 1 0 0 1 0\r\n", 1},
      {"seven and five", "0 0 0 1 0 0 1\r\n1 0 0 1 0\r\n", 1},
      {"LF line ends", "0 0 0 1 0 0\n1 1 0 0 1 0\n", 1},
      {"then a quad", "0 0 0 1 0 0\r\n1 1 0 0 1 0\r\n" + Line("0 0 0 1 0 0 1 1 0 0 1 0"), 3},
      {"a quad on a last line without its end", "0 0 0 1 0 0 1 1 0 0 1 0", 2},
      {"a quad after a blank line", "\r\n  \r\n" + Line("0 0 0 1 0 0 1 1 0 0 1 0"), 2},
  };
  const bool haveWide = WideLinesOn;
  for (bool wide : {false, true}) {
    WideLinesOn = wide && haveWide;
    for (bool quiet : {false, true})
      for (const auto& c : cases) {
        DirRec& r = View(c.bytes, quiet);
        ASSERT_EQ(r.OBTTyp, RAW) << c.what;
        EXPECT_EQ(DEckAnzObt, c.triangles) << c.what << " wide " << wide << " quiet " << quiet;
        EXPECT_EQ(r.PunktAnz, 3 * c.triangles) << c.what << " wide " << wide << " quiet " << quiet;
      }
    // The triangle's third corner is the second line's first three numbers, and " 0 1 0" its
    // texture name: after a name line (colour 1) it takes the texture's colour 0.
    View(Line("Name") + "0 0 0 1 0 0\r\n1 1 0 0 1 0\r\n");
    EXPECT_EQ(Punkt(3).X, 10000);
    EXPECT_EQ(Punkt(3).Y, 10000);
    for (Longint m = 1; m <= 3; ++m) EXPECT_EQ(Punkt(m).Farbe, 0) << m;
  }
  WideLinesOn = haveWide;
}

TEST_F(ReadRawTest, NameLinesAndFaultyLines) {
  struct {
    const char* what;
    std::string bytes;
    bool ok;
    Longint tris;
  } cases[] = {
      {"number then word", Line("1 2 3 tex"), false, 0},
      {"zero then word is a name", Line("0 1 tex"), true, 0},
      {"word", Line("Haus links") + Line("0 0 0 1 0 0 0 1 0"), true, 1},
      {"minus zero then word", Line("-0 1 x"), true, 0},
      {"ninth number failing after data", Line("1 1 1 1 1 1 1 1 x"), false, 0},
      {"numbers over lines", "1 2 3\r\n4 5 6\r\n7 8 9 tex\r\n", true, 1},
      {"line cut short at the end", "1 2 3", true, 1},
      {"trailing empty lines add nothing", Line("1 1 1 1 1 1 1 1 1") + "\r\n  \r\n", true, 1},
      {"empty file", "", true, 0},
      {"Ctrl-Z ends the file", Line("1 1 1 1 1 1 1 1 1") + "\x1a" + Line("x 1 2"), true, 1},
  };
  for (const auto& c : cases) {
    DirRec& r = View(c.bytes, true);
    EXPECT_EQ(r.OBTTyp != Fehler, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(DEckAnzObt, c.tris) << c.what;
      EXPECT_EQ(PunktAnzOBT, 3 * c.tris) << c.what;
      EXPECT_EQ(PPageAnz, 1) << c.what;
    }
  }
}

TEST_F(ReadRawTest, EmptyFileHasOnePageAndDividedStartBounds) {
  View("");
  EXPECT_EQ(PPageAnz, 1);
  EXPECT_EQ(DEckAnz, 0);
  // The start values 2147483647 / -2147483647 divided by 2147483647 / 32767.
  double zr = 2147483647.0 / 32767.0;
  EXPECT_DOUBLE_EQ(ZoomReal, zr);
  EXPECT_EQ(Xmin, Longint(std::trunc(2147483647.0 / zr)));
  EXPECT_EQ(Xmax, Longint(std::trunc(-2147483647.0 / zr)));
}

// Colours for viewing: 8 of them; a name line advances, wrapping from 7 to 0; texture names
// choose through the table, the ninth distinct one replacing the eighth entry.
TEST_F(ReadRawTest, ColoursFromNameLinesAndTextures) {
  const std::string t = "0 0 0 1 0 0 0 1 0";
  std::string names = Line(t);
  for (int i = 1; i <= 8; ++i) names += "Objekt" + std::to_string(i) + "\r\n" + Line(t);
  View(names);
  ASSERT_EQ(DEckAnzObt, 9);
  const Byte byName[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
  for (int k = 0; k < 9; ++k)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(Punkt(3 * k + j).Farbe, byName[k]) << k;

  std::string tex;
  for (int i = 1; i <= 9; ++i) tex += Line(t, " tex" + std::to_string(i));   // colours 0..7, then 7
  tex += Line(t, " tex1");    // found again: 0
  tex += Line(t);             // no name: keeps 0
  tex += Line(t, " tex3 ");   // trailing blank: another name, table full: 7
  tex += Line(t, " tex8");    // replaced by tex9: a new entry again, 7
  tex += Line(t, " tex2");    // still in the table: 1
  View(tex);
  const Byte byTex[] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 0, 0, 7, 7, 1};
  ASSERT_EQ(DEckAnzObt, 14);
  for (int k = 0; k < 14; ++k) EXPECT_EQ(Punkt(3 * k + 1).Farbe, byTex[k]) << k;

  // A name of more than 40 characters is kept cut and never matches itself again; the name
  // of exactly those 40 characters does.
  const std::string lang = " " + std::string(45, 'L');
  View(Line(t, lang) + Line(t, lang) + Line(t, lang.substr(0, 40)));
  EXPECT_EQ(Punkt(1).Farbe, 0);
  EXPECT_EQ(Punkt(4).Farbe, 1);
  EXPECT_EQ(Punkt(7).Farbe, 0);

  // Quiet reading ignores texture names.
  View(Line(t, " a") + Line(t, " b"), true);
  EXPECT_EQ(Punkt(4).Farbe, 0);
}

TEST_F(ReadRawTest, TextureTableForConversionAndLongNames) {
  const std::string t = "0 0 0 1 0 0 0 1 0";
  std::string s;
  for (int i = 0; i < 100; ++i) s += Line(t, " qx_Textur" + std::to_string(i));
  s += Line(t, " qx_Textur5");
  s += Line(t, " neu");          // table of 100 full: replaces the last, 99
  s += Line(t, " qx_Textur98");  // 98
  s += Line(t, " qx_Textur99");  // replaced by neu: a new entry again, 99
  Convert(s);
  EXPECT_EQ(Punkt(3 * 50 + 1).Farbe, 50);
  EXPECT_EQ(Punkt(3 * 100 + 1).Farbe, 5);
  EXPECT_EQ(Punkt(3 * 101 + 1).Farbe, 99);
  EXPECT_EQ(Punkt(3 * 102 + 1).Farbe, 98);
  EXPECT_EQ(Punkt(3 * 103 + 1).Farbe, 99);

  // Name lines wrap at 100 in conversion.
  std::string n;
  for (int i = 0; i < 100; ++i) n += "N\r\n";
  n += Line(t);
  Convert(n);
  EXPECT_EQ(Punkt(1).Farbe, 0);
}

TEST_F(ReadRawTest, PageBoundaries) {
  // 1654 triangles fill one page of 4962 points; the 1655th starts page 1.
  for (long tris : {1654L, 1655L, 3308L, 3309L}) {
    std::string s;
    for (long i = 1; i <= tris; ++i) s += Line(std::to_string(i) + " 0 0 0 0 0 0 0 1");
    View(s);
    EXPECT_EQ(PPageAnz, (3 * tris - 1) / RAWPunktMaxFrame + 1) << tris;
    EXPECT_EQ(Punkt(3 * tris - 2).X, tris * 10000) << tris;
    EXPECT_EQ(Punkt(3 * tris).Z, -10000) << tris;
    EXPECT_EQ(Punkt(4962).Z, -10000) << tris;
  }
}

// More than 64 pages: the handle table grows as long as the pool holds the pages.
TEST_F(ReadRawTest, ObjectOfMoreThan64Pages) {
  const long tris = 64 * 1654 + 10;
  std::string s;
  s.reserve(tris * 20);
  for (long i = 0; i < tris; ++i) s += "0 0 0 1 0 0 0 1 0\r\n";
  View(s);
  EXPECT_EQ(OBTDir[1].OBTTyp, RAW);
  EXPECT_EQ(PPageAnz, 65);
  EXPECT_EQ(DEckAnzObt, tris);
  EXPECT_EQ(Punkt(3 * tris - 1).X, 10000);
  EXPECT_EQ(Punkt(3 * tris).Y, 10000);
}

TEST_F(ReadRawTest, BoundsAreDividedByZoomReal) {
  View(Line("-6.5534 0 0 0.1 0 0 0 0 0"));
  EXPECT_DOUBLE_EQ(ZoomReal, 2.0);
  EXPECT_EQ(Xmin, -32767);
  EXPECT_EQ(Xmax, 500);
  EXPECT_EQ(Punkt(1).X, -65534);   // the points keep store coordinates
}

// Quiet reading of a file over 50000 bytes takes lines 1 and 2 for an estimate and thins.
TEST_F(ReadRawTest, SizeEstimateInQuietReading) {
  const std::string line = "1 1 1 1 1 1 1 1 1 \r\n";   // 20 bytes; the blank is a texture, ignored
  std::string s;
  for (int i = 0; i < 2500; ++i) s += line;
  ASSERT_EQ(s.size(), 50000u);
  DirRec& r = View(s, true);
  EXPECT_EQ(FStep, 2);   // 2500 div 1500 + 1, the drawers' step
  EXPECT_EQ(ReadStep, 1);
  EXPECT_EQ(DEckAnzObt, 2500);
  EXPECT_EQ(r.DEckAnz, 2500);

  std::string t = "1 1 1 1 1 1 1 1 1  \r\n" + s.substr(20);   // line 1 one byte longer
  ASSERT_EQ(t.size(), 50001u);
  DirRec& q = View(t, true);
  // (50001 div 18) div 1500 + 1 = 2: lines 1 and 2 are consumed, then every second line read.
  EXPECT_EQ(ReadStep, 2);
  EXPECT_EQ(DEckAnzObt, 1249);
  EXPECT_EQ(q.DEckAnz, 2498);
  EXPECT_EQ(q.PunktAnz, 3 * 2498);
  EXPECT_EQ(PunktAnzOBT, 3 * 1249);

  // An empty line 2 gives no estimate: every line is read.
  std::string e = line + "\r\n" + s.substr(40) + line + line;
  ASSERT_GT(e.size(), 50000u);
  DirRec& z = View(e, true);
  EXPECT_EQ(z.OBTTyp, RAW);
  EXPECT_EQ(ReadStep, 1);
  EXPECT_EQ(DEckAnzObt, 2500);
}

TEST_F(ReadRawTest, QuietFailureUnmarksAndReleases) {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "1 1 1 1 1 1 1 1 1\r\n";
  s += "1 2 3 tex\r\n";
  Row("T.RAW", s);
  OBTDir[1].Mark = true;
  MarkAnz = 2;
  FastRead = true;
  ReadObjekt(1);
  EXPECT_EQ(OBTDir[1].OBTTyp, Fehler);
  EXPECT_FALSE(OBTDir[1].Mark);
  EXPECT_EQ(MarkAnz, 1);
  EXPECT_TRUE(ReadError);
  EXPECT_EQ(PPageAnz, 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(FreeExtMem(PHandleArr[0]), 0xA2);   // the full first page went back

  OBTDir[1] = DirRec{};   // a row whose file is not there
  OBTDir[1].Name = "GONE.RAW";
  OBTDir[1].OBTTyp = RAW;
  ReadObjekt(1);
  EXPECT_EQ(OBTDir[1].OBTTyp, Fehler);
}

TEST_F(ReadRawTest, FatalMessages) {
  const std::string ok = "1 1 1 1 1 1 1 1 1\r\n";
  EXPECT_EQ(Fatal(ok + "Name\r\n" + ok + "1 2 3 tex\r\n", Lesen), "Konvert Fehler in Zeilennr: " + std::string(9, ' ') + "4\nEnde\n");
  EXPECT_EQ(Fatal(ok + "1 2 3 tex\r\n", Konvertieren), "Konvert Fehler in Zeilennr: " + std::string(9, ' ') + "2\nEnde\n");
  EXPECT_EQ(FatalOutput([] {
              FastRead = false;
              OBTDir[1].Name = "GONE.RAW";
              ReadObjekt(1);
            }),
            "Datei nicht lesbar: " + OBTPath + "GONE.RAW\nEnde\n");
}

// A pool of ten pages: the eleventh page ends the program with the allocation message.
TEST_F(ReadRawTest, PoolUsedUpIsFatal) {
  std::string s;
  for (long i = 0; i < 11 * 1654; ++i) s += "0 0 0 1 0 0 0 1 0\r\n";
  Row("T.RAW", s);
  std::string out = FatalOutput([] {
    setenv("ZOX_XMS_KB", "630", 1);
    XmsReset();
    FastRead = false;
    ReadObjekt(1);
  });
  EXPECT_EQ(out, "Allocate PRec all extended memory is allocated\nEnde\n");
}

TEST_F(ReadRawTest, EveryCutOfAValidFileLoads) {
  const std::string full = Line("0.5 -1 2e1 3 4 5 6 7 8", " tex") + "Name\r\n" + Line("6 7 8 9 10 11 12 13 14");
  for (size_t n = 0; n <= full.size(); ++n) {
    // Cuts leaving "-" or "2e": no number after a first number that is not 0.
    bool faulty = n == 5 || n == 9;
    EXPECT_EQ(View(full.substr(0, n), true).OBTTyp, faulty ? Fehler : RAW) << n;
  }
}

}  // namespace
