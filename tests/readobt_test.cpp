// The OBT reader on small files in a temporary directory: the format's main path, the number
// syntax, the rest-of-line rule, counts and limits, thinning, page boundaries, quiet failures, and
// every fatal message (in a child process, its console redirected to a file).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "state/settings.h"
#include "viewer/einzel.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "model/xms.h"
#include "render/zeichnen.h"
#include "tests/support/store_fixture.h"
#include "tests/support/zoxrun.h"
#include "render/zoom.h"

namespace {

std::string Obt(const std::string& points, const std::string& tris, long c, long d) {
  return "HM_OBT\r\n1.000000\r\n" + std::to_string(c) + "\r\n" + points + std::to_string(d) + "\r\n" + tris;
}

class ReadObtTest : public StoreFixture {
 protected:
  // Writes the file and loads it as row 1.
  DirRec& Load(const std::string& bytes, bool quiet = false, const std::string& name = "T.OBT") {
    Row(name, bytes, OBT);
    FastRead = quiet;
    ReadObjekt(1);
    return OBTDir[1];
  }
  // The console output of a load that must end the program with exit code 1.
  std::string Fatal(const std::string& bytes, const std::string& name = "T.OBT") {
    Row(name, bytes, OBT);
    return FatalOutput([] {
      FastRead = false;
      ReadObjekt(1);
    });
  }
};

PunktRec Punkt(Word nr) {
  PunktRec p{};
  GetPunktOffsetBig(nr, p);
  return p;
}

DEckRec Dreieck(Longint t) {   // 1-based
  LoadDEckPage((t - 1) / DreieckMaxFrame, "Move Real DRec");
  return DRec[(t - 1) % DreieckMaxFrame];
}

TEST_F(ReadObtTest, ValidObjectFillsStoreRowAndBounds) {
  DirRec& r = Load(Obt("0 0 0\r\n100 -20 5\r\n0 100 -7\r\n", "0 1 2 4\r\n2 1 0 7\r\n", 3, 2));
  EXPECT_EQ(r.OBTTyp, OBT);
  EXPECT_EQ(r.Kennung, "HM_OBT");
  EXPECT_EQ(r.Version, "1.000000");
  EXPECT_EQ(r.PunktAnz, 3);
  EXPECT_EQ(r.DEckAnz, 2);
  EXPECT_EQ(PunktAnz, 3);
  EXPECT_EQ(PunktAnzOBT, 3);
  EXPECT_EQ(DEckAnzObt, 2);
  EXPECT_EQ(DEckAnz, 0);
  EXPECT_EQ(PPageAnz, 1);
  EXPECT_EQ(DPageAnz, 1);
  EXPECT_EQ(FStep, 1);
  EXPECT_EQ(ReadStep, 1);
  EXPECT_EQ(PrintObjekt, &PrintOBT);
  PunktRec p = Punkt(1);
  EXPECT_EQ(p.X, 100);
  EXPECT_EQ(p.Y, -20);
  EXPECT_EQ(p.Z, -5);   // the store's Z points the other way
  EXPECT_EQ(Punkt(2).Z, 7);
  DEckRec t = Dreieck(2);
  EXPECT_EQ(t.DPunkt1, 2);
  EXPECT_EQ(t.DPunkt2, 1);
  EXPECT_EQ(t.DPunkt3, 0);
  EXPECT_EQ(t.Farbe, 7);
  EXPECT_EQ(Xmin, 0);
  EXPECT_EQ(Xmax, 100);
  EXPECT_EQ(Ymin, -20);
  EXPECT_EQ(Ymax, 100);
  EXPECT_EQ(Zmin, -5);
  EXPECT_EQ(Zmax, 7);
}

TEST_F(ReadObtTest, EmptyObjectHasOneEmptyPageEachAndUnsetBounds) {
  DirRec& r = Load(Obt("", "", 0, 0));
  EXPECT_EQ(r.OBTTyp, OBT);
  EXPECT_EQ(PPageAnz, 1);
  EXPECT_EQ(DPageAnz, 1);
  EXPECT_EQ(Xmax, -32768);
  EXPECT_EQ(Xmin, 32767);
  EXPECT_EQ(Zmax, -32768);
  EXPECT_EQ(Zmin, 32767);
}

// One point line inside a valid one-point object: read as a point (with the stored X Y Z) or
// faulty.
struct PointCase {
  const char* line;
  bool ok;
  Integer x, y, z;   // as stored (Z negated)
};

TEST_F(ReadObtTest, PointLineSyntax) {
  const PointCase cases[] = {
      {"1 2 3", true, 1, 2, -3},
      {"+1 -2 $10", true, 1, -2, -16},
      {"-$10 $7fff $0", true, -16, 32767, 0},
      {"$FFFFFFFF 0 0", true, -1, 0, 0},   // a hexadecimal number is a 32-bit pattern
      {"32767 -32768 -32767", true, 32767, -32768, 32767},
      {"0 0 -32768", true, 0, 0, 32767},   // no 16-bit negation: the nearest value
      {"1 2 3     x", true, 1, 2, -3},     // five spaces, then anything
      {"1 2 3         ", true, 1, 2, -3},
      {"1 2\r\n3", true, 1, 2, -3},        // one point over two lines
      {"\t1\t2 3", true, 1, 2, -3},        // tabs before numbers are blanks
      {"1 2 3\x1a 4", true, 1, 2, -3},     // Ctrl-Z ends the file
      {"1 2 3    x", false, 0, 0, 0},      // only four spaces before the x
      {"1 2 3 4", false, 0, 0, 0},
      {"1 2 3\t", false, 0, 0, 0},
      {"1.5 2 3", false, 0, 0, 0},
      {"12a 2 3", false, 0, 0, 0},
      {"1 + 3", false, 0, 0, 0},
      {"1 $ 3", false, 0, 0, 0},
      {"1 $G 3", false, 0, 0, 0},
      {"1 2 --3", false, 0, 0, 0},
      {"1 2 3-", false, 0, 0, 0},
      {"32768 0 0", false, 0, 0, 0},
      {"0 -32769 0", false, 0, 0, 0},
      {"0 0 2147483648", false, 0, 0, 0},
      {"0 0 $100000000", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    DirRec& r = Load(Obt(std::string(c.line) + "\r\n", "", 1, 0), true);
    EXPECT_EQ(r.OBTTyp != Fehler, c.ok) << c.line;
    if (c.ok && r.OBTTyp != Fehler) {
      PunktRec p = Punkt(0);
      EXPECT_EQ(p.X, c.x) << c.line;
      EXPECT_EQ(p.Y, c.y) << c.line;
      EXPECT_EQ(p.Z, c.z) << c.line;
    }
    if (!c.ok) {
      EXPECT_TRUE(ReadError) << c.line;
      EXPECT_EQ(PPageAnz, 0) << c.line;
      EXPECT_FALSE(f.IsOpen()) << c.line;
    }
  }
}

// Header lines and counts: whether the file loads.
struct FileCase {
  const char* what;
  std::string bytes;
  bool ok;
};

TEST_F(ReadObtTest, HeadersCountsAndTriangleLines) {
  const std::string pts = "0 0 0\r\n1 0 0\r\n0 1 0\r\n";
  const FileCase cases[] = {
      {"trailing space after HM_OBT", "HM_OBT \r\n1\r\n0\r\n0\r\n", false},
      {"lower case", "hm_obt\r\n1\r\n0\r\n0\r\n", false},
      {"longer word", "HM_OBTX\r\n1\r\n0\r\n0\r\n", false},
      {"LF line ends", "HM_OBT\n1.000000\n0\n0\n", true},
      {"CR alone", "HM_OBT\r1\r0\r0\r", true},
      {"empty file", "", false},
      {"any version text", "HM_OBT\r\nwhatever it says, longer than twenty\r\n0\r\n0\r\n", true},
      {"point count -1", "HM_OBT\r\n1\r\n-1\r\n0\r\n", false},
      {"point count 60001", "HM_OBT\r\n1\r\n60001\r\n", false},
      {"point count not a number", "HM_OBT\r\n1\r\nabc\r\n0\r\n", false},
      {"rest of count line ignored", "HM_OBT\r\n1\r\n0 points\tand more\r\n0 tris\r\n", true},
      {"triangle count 60001", Obt(pts, "", 3, 60001), false},
      {"triangle count -1", Obt(pts, "", 3, -1), false},
      {"last point number", Obt(pts, "0 1 2 0\r\n", 3, 1), true},
      {"point number = count", Obt(pts, "0 1 3 0\r\n", 3, 1), false},
      {"point number 65537 is 1", Obt(pts, "0 65537 2 0\r\n", 3, 1), true},
      {"point number -1 is 65535", Obt(pts, "0 -1 2 0\r\n", 3, 1), false},
      {"colour 8", Obt(pts, "0 1 2 8\r\n", 3, 1), false},
      {"colour 263 is 7", Obt(pts, "0 1 2 263\r\n", 3, 1), true},
      {"colour -249 is 7", Obt(pts, "0 1 2 -249\r\n", 3, 1), true},
      {"five numbers", Obt(pts, "0 1 2 3 4\r\n", 3, 1), false},
      {"triangle over lines", Obt(pts, "0\r\n1\r\n2 3\r\n", 3, 1), true},
      {"missing point lines read as 0 0 0", "HM_OBT\r\n1\r\n5\r\n1 2 3\r\n", true},
      {"missing triangle line with points", Obt(pts, "", 3, 2), true},
      {"missing triangle line without points", Obt("", "", 0, 1), false},
  };
  for (const auto& c : cases) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    DirRec& r = Load(c.bytes, true);
    EXPECT_EQ(r.OBTTyp != Fehler, c.ok) << c.what;
  }
}

TEST_F(ReadObtTest, DetailsOfSpecialLines) {
  DirRec& r = Load("HM_OBT\r\nabcdefghijklmnopqrstuvwxyz\r\n2\r\n5 5 5\r\n", true);
  EXPECT_EQ(r.OBTTyp, OBT);
  EXPECT_EQ(r.Version, "abcdefghijklmnopqrst");
  EXPECT_EQ(PunktAnz, 2);
  EXPECT_EQ(Punkt(1).X, 0);   // missing point line
  EXPECT_EQ(DEckAnzObt, 0);   // missing triangle count

  FreeHandle();
  Load(Obt("0 0 0\r\n1 1 1\r\n", "1 65536 1 263\r\n", 2, 1));
  DEckRec t = Dreieck(1);
  EXPECT_EQ(t.DPunkt2, 0);
  EXPECT_EQ(t.Farbe, 7);
}

// Quiet reading thins the triangles: d div 1500 + 1 is the step, triangles step, 2 step, ... are
// kept. Triangle i of the file carries point numbers i mod 3 .. and colour i mod 8, so the kept
// ones can be recognised; point 0 1 2 carry distinct X to name them.
std::string ThinFile(long d) {
  std::string tris;
  for (long i = 1; i <= d; ++i)
    tris += std::to_string(i % 1000) + " 0 0 " + std::to_string(i % 8) + "\r\n";
  std::string pts;
  for (int i = 0; i < 1000; ++i) pts += std::to_string(i) + " 0 0\r\n";
  return Obt(pts, tris, 1000, d);
}

TEST_F(ReadObtTest, QuietReadingThinsTriangles) {
  struct {
    long d;
    Word step;
    long read;
  } cases[] = {{4500, 4, 1125}, {1499, 1, 1499}, {1500, 2, 750}, {0, 1, 0}, {60000, 41, 1463}};
  for (const auto& c : cases) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    DirRec& r = Load(ThinFile(c.d), true);
    ASSERT_EQ(r.OBTTyp, OBT) << c.d;
    EXPECT_EQ(FStep, c.step) << c.d;
    EXPECT_EQ(ReadStep, c.step) << c.d;
    EXPECT_EQ(DEckAnzObt, c.read) << c.d;
    EXPECT_EQ(r.DEckAnz, c.d) << c.d;
    EXPECT_EQ(DPageAnz, c.read / DreieckMaxFrame + 1) << c.d;
    if (c.read > 0) {
      EXPECT_EQ(Dreieck(1).DPunkt1, c.step % 1000) << c.d;
      long last = c.read * c.step;
      EXPECT_EQ(Dreieck(c.read).DPunkt1, last % 1000) << c.d;
      EXPECT_EQ(Dreieck(c.read).Farbe, last % 8) << c.d;
    }
  }
  // Without quiet reading every triangle is read and the step is still set.
  FreeHandle();
  Load(ThinFile(4500));
  EXPECT_EQ(FStep, 4);
  EXPECT_EQ(ReadStep, 1);
  EXPECT_EQ(DEckAnzObt, 4500);
  EXPECT_EQ(Dreieck(4500).DPunkt1, 500);
}

TEST_F(ReadObtTest, PointPageBoundaries) {
  struct {
    long c;
    Longint pages;
    PrintProc drawer;
  } cases[] = {{8063, 1, PrintOBT}, {8064, 2, PrintOBT}, {8065, 2, PrintOBTBig}, {16129, 3, PrintOBTBig}};
  for (const auto& c : cases) {
    std::string pts;
    for (long i = 0; i < c.c; ++i) pts += std::to_string(i % 30000) + " " + std::to_string(i / 30000) + " 1\r\n";
    FreeHandle();
    OBTDir[1] = DirRec{};
    Load(Obt(pts, "0 " + std::to_string(c.c - 1) + " 0 1\r\n", c.c, 1));
    EXPECT_EQ(PPageAnz, c.pages) << c.c;
    EXPECT_EQ(PrintObjekt, c.drawer) << c.c;
    Word last = Word(c.c - 1);
    EXPECT_EQ(Punkt(last).X, Integer(last % 30000)) << c.c;
    EXPECT_EQ(Punkt(last).Y, Integer(last / 30000)) << c.c;
    EXPECT_EQ(Punkt(8062).X, 8062) << c.c;
    EXPECT_EQ(Dreieck(1).DPunkt2, last) << c.c;
  }
}

// Lines of varying length and spacing over many buffer refills: every point and triangle reads
// as written.
TEST_F(ReadObtTest, EveryRecordAcrossBufferRefills) {
  const long c = 20000, d = 20000;
  auto coord = [](long i, int k) { return Longint((i * 7919 + k * 104729) % 65536) - 32768; };
  std::string pts, tris;
  for (long i = 0; i < c; ++i)
    pts += std::to_string(coord(i, 0)) + std::string(size_t(1 + i % 4), ' ') + std::to_string(coord(i, 1)) +
           (i % 3 ? "\t" : "\r\n") + std::to_string(coord(i, 2)) + (i % 7 ? "\r\n" : "     trailing\r\n");
  for (long t = 0; t < d; ++t)
    tris += std::to_string((t * 31) % c) + " " + std::to_string((t * 17 + 1) % c) + "  " +
            std::to_string((t * 13 + 2) % c) + " " + (t % 2 ? "$" + std::to_string(t % 8) : std::to_string(t % 8 + 8 * 32)) +
            "\r\n";
  Load(Obt(pts, tris, c, d));
  ASSERT_EQ(OBTDir[1].OBTTyp, OBT);
  Longint lo[3] = {32767, 32767, 32767}, hi[3] = {-32768, -32768, -32768};
  for (long i = 0; i < c; ++i) {
    PunktRec p = Punkt(Word(i));
    ASSERT_EQ(p.X, coord(i, 0)) << i;
    ASSERT_EQ(p.Y, coord(i, 1)) << i;
    ASSERT_EQ(p.Z, coord(i, 2) == -32768 ? 32767 : -coord(i, 2)) << i;
    const Integer xyz[3] = {p.X, p.Y, p.Z};
    for (int k = 0; k < 3; ++k) lo[k] = std::min<Longint>(lo[k], xyz[k]), hi[k] = std::max<Longint>(hi[k], xyz[k]);
  }
  // The box of every point, those read in runs of plain lines and those read one by one.
  EXPECT_EQ(std::vector<Longint>({Xmin, Xmax, Ymin, Ymax, Zmin, Zmax}),
            std::vector<Longint>({lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]}));
  for (long t = 0; t < d; ++t) {
    DEckRec r = Dreieck(t + 1);
    ASSERT_EQ(r.DPunkt1, (t * 31) % c) << t;
    ASSERT_EQ(r.DPunkt3, (t * 13 + 2) % c) << t;
    ASSERT_EQ(r.Farbe, t % 8) << t;
  }
}

TEST_F(ReadObtTest, QuietFailureUnmarksTheRowAndReleasesPages) {
  OBTDir[1].Mark = true;
  MarkAnz = 1;
  std::string pts;
  for (int i = 0; i < 9000; ++i) pts += "1 1 1\r\n";
  DirRec& r = Load(Obt(pts, "0 1 2 0\r\n0 1 9000 0\r\n", 9000, 2), true);
  EXPECT_EQ(r.OBTTyp, Fehler);
  EXPECT_FALSE(r.Mark);
  EXPECT_EQ(MarkAnz, 0);
  EXPECT_EQ(PPageAnz, 0);
  EXPECT_EQ(DPageAnz, 0);
  EXPECT_FALSE(f.IsOpen());
  // Both point pages went back to the pool: their handles are no longer valid.
  EXPECT_EQ(FreeExtMem(PHandleArr[0]), 0xA2);
  EXPECT_EQ(FreeExtMem(PHandleArr[1]), 0xA2);
}

TEST_F(ReadObtTest, UnreadableFileIsFehlerInQuietReading) {
  OBTDir[1].Name = "GONE.OBT";
  OBTDir[1].OBTTyp = OBT;
  FastRead = true;
  ReadObjekt(1);
  EXPECT_EQ(OBTDir[1].OBTTyp, Fehler);
  ::mkdir((dir.path + "/DIR.OBT").c_str(), 0755);
  OBTDir[1].Name = "DIR.OBT";
  OBTDir[1].OBTTyp = OBT;
  ReadObjekt(1);
  EXPECT_EQ(OBTDir[1].OBTTyp, Fehler);
}

TEST_F(ReadObtTest, FatalMessages) {
  const std::string pts = "0 0 0\r\n1 0 0\r\n0 1 0\r\n";
  struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {"HM_OBT \r\n", "Kein \"Highlight f\xC3\xBCr Windows\" Objekt"},
      {"HM_OBT\r\n1\r\n60001\r\n", "Zuviele oder falsche Punktanzahl im Objekt"},
      {Obt(pts, "", 3, 70000), "Zuviele oder falsche Dreieckanzahl im Objekt"},
      {Obt("0 0 0\r\n1 0 0 x\r\n", "", 2, 0), "Fehler in  Zeilennr:     5"},
      {Obt(pts, "0 1 2 0\r\n\r\n0 1 2 9\r\n", 3, 2), "Fehler in  Zeilennr:    10"},
      {Obt("0 0\r\n\r\n1.5\r\n", "", 1, 0), "Fehler in  Zeilennr:     6"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Fatal(c.bytes), c.message + "\nEnde\n") << c.message;
  ::mkdir((dir.path + "/D.OBT").c_str(), 0755);
  OBTDir[1].Name = "D.OBT";
  EXPECT_EQ(FatalOutput([] { ReadObjekt(1); }), "Datei nicht lesbar: " + OBTPath + "D.OBT\nEnde\n");
}

// Reading keeps to its buffer and never fails on a cut: every prefix of a valid file loads or is
// Fehler, the sanitizers watching.
TEST_F(ReadObtTest, EveryCutOfAValidFileIsHandled) {
  const std::string full = Obt("0 0 0\r\n100 0 0\r\n0 100 0\r\n", "0 1 2 4\r\n", 3, 1);
  // Up to "HM_OBT" the identification is missing; after it, missing numbers read as 0.
  for (size_t n = 0; n <= full.size(); ++n) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    EXPECT_EQ(Load(full.substr(0, n), true).OBTTyp, n >= 6 ? OBT : Fehler) << n;
  }
}

}  // namespace

// The bundled samples through the real binary: every object of samples/ opens in the single view
// (so the browser's screens show no faulty one), and each faulty one of samples/bad/ ends the run
// with its reader's message, "Ende" and exit code 1.
TEST(BundledSamples, LoadOrFailAsNamed) {
  const std::string dir = SourceDir() + "/samples";
  ASSERT_TRUE(std::ifstream(dir + "/HOUSE.OBT").good()) << dir;
  std::vector<std::string> good;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) good.push_back(e.path().filename().string());
  std::sort(good.begin(), good.end());
  const std::vector<std::string> expect = {"BRIDGE.RAW", "CUBES.OBT", "GEAR.RAW",   "HOUSE.OBT", "SCENE.RAW", "SPHERE.OBT",
                                           "SPRING.OBT", "TABLE.RAW", "TERRAIN.OBT", "TORUS.RAW", "VASE.RAW"};
  EXPECT_EQ(good, expect);
  for (const std::string& g : good) {
    RunResult r = RunZox({g}, dir, "ESC");
    EXPECT_EQ(r.exitCode, 0) << g << r.out;
  }
  const struct {
    const char* file;
    std::string message;
  } bad[] = {
      {"bad/BADLINE.OBT", "Fehler in  Zeilennr:     4"},
      {"bad/BADHEAD.OBT", "Kein \"Highlight f\xC3\xBCr Windows\" Objekt"},
      {"bad/BADLINE.RAW", "Konvert Fehler in Zeilennr:        145"},
      {"bad/BADCOUNT.OBT", "Zuviele oder falsche Punktanzahl im Objekt"},
      {"bad/BADTRI.OBT", "Fehler in  Zeilennr:     8"},
      {"bad/BADCOL.OBT", "Fehler in  Zeilennr:     8"},
      {"bad/BADWORD.RAW", "Konvert Fehler in Zeilennr:          3"},
  };
  size_t badFiles = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/bad")) badFiles += e.is_regular_file();
  EXPECT_EQ(badFiles, std::size(bad));
  for (const auto& b : bad) {
    RunResult r = RunZox({b.file}, dir, "ESC");
    EXPECT_EQ(r.exitCode, 1) << b.file;
    EXPECT_NE(r.out.find(b.message + "\nEnde\n"), std::string::npos) << b.file << "\n" << r.out;
  }
}
