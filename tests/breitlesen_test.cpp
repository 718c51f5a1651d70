// Whole objects read with and without the processor's wide registers: generated OBT and RAW files
// of a few thousand lines, with the odd but good lines other programs write among plain ones and
// faulty lines at known places, must give the same mesh, the same page store and the same fault
// with the same line either way.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "model/objekt.h"
#include "model/widelines.h"
#include "tests/support/store_fixture.h"

namespace {

class BreitLesen : public StoreFixture {};

struct Gelesen {
  bool ok = false;
  std::string fault;
  Longint line = 0;
  Mesh mesh;
  Longint punkte = 0, xmin = 0, xmax = 0, zmin = 0, zmax = 0;
  std::vector<Byte> seiten;   // every point and triangle page as stored
};

Gelesen Lies(const std::string& path, OTyp typ, bool breit) {
  const bool vorher = WideLinesOn;
  WideLinesOn = breit;
  Gelesen g;
  // With a mesh for the numbers and the fault, without one for the store as the viewer fills it.
  g.ok = LoadMesh(path, typ, &g.mesh, g.fault, g.line);
  FreeHandle();
  std::string fault;
  Longint line;
  if (LoadMesh(path, typ, nullptr, fault, line)) {
    g.punkte = PunktAnzOBT;
    g.xmin = Xmin, g.xmax = Xmax, g.zmin = Zmin, g.zmax = Zmax;
    g.seiten = StoredPages();
  }
  FreeHandle();
  WideLinesOn = vorher;
  return g;
}

void Gleich(const Gelesen& a, const Gelesen& b, const std::string& was) {
  EXPECT_EQ(a.ok, b.ok) << was;
  EXPECT_EQ(a.fault, b.fault) << was;
  EXPECT_EQ(a.line, b.line) << was;
  EXPECT_EQ(a.punkte, b.punkte) << was;
  EXPECT_EQ(std::vector<Longint>({a.xmin, a.xmax, a.zmin, a.zmax}),
            std::vector<Longint>({b.xmin, b.xmax, b.zmin, b.zmax}))
      << was;
  EXPECT_TRUE(a.seiten == b.seiten) << was;
  ASSERT_EQ(a.mesh.objects.size(), b.mesh.objects.size()) << was;
  ASSERT_EQ(a.mesh.materials.size(), b.mesh.materials.size()) << was;
  for (size_t i = 0; i < a.mesh.materials.size(); ++i) EXPECT_EQ(a.mesh.materials[i].name, b.mesh.materials[i].name);
  for (size_t i = 0; i < a.mesh.objects.size(); ++i) {
    const auto &x = a.mesh.objects[i].triangles, &y = b.mesh.objects[i].triangles;
    EXPECT_EQ(a.mesh.objects[i].name, b.mesh.objects[i].name) << was;
    ASSERT_EQ(x.size(), y.size()) << was;
    for (size_t k = 0; k < x.size(); ++k) {
      EXPECT_EQ(x[k].material, y[k].material) << was << " triangle " << k;
      EXPECT_EQ(std::memcmp(x[k].v, y[k].v, sizeof x[k].v), 0) << was << " triangle " << k;
    }
  }
}

// An OBT of n points and n triangles; odd lines among the plain ones: a sign, leading zeros, a
// hexadecimal number, blanks before and after, CR alone, point numbers and colours that are good
// only modulo 65536 and 256, and at line bad (if any) a point beyond 16 bits, at line tab (if any)
// a tab after the last number, which the format does not allow there.
std::string Obt(int n, int bad, int tab = 0) {
  std::mt19937 rng(3);
  std::string s = "HM_OBT\r\n1.000000\r\n" + std::to_string(n) + "\r\n";
  int zeile = 4;
  auto ende = [&]() { return rng() % 13 == 0 ? "\r" : (rng() % 11 == 0 ? "  \r\n" : "\r\n"); };
  for (int i = 0; i < n; ++i, ++zeile) {
    std::string x = std::to_string(int(rng() % 65536) - 32768), y = std::to_string(int(rng() % 2000) - 1000);
    if (i % 17 == 0) x = "+" + std::to_string(rng() % 100);
    if (i % 19 == 0) y = "000" + std::to_string(rng() % 100);
    if (i % 23 == 0) y = "$" + std::string(1, "0123456789ABCDEF"[rng() % 16]);
    const std::string z = zeile == bad ? "40000" : std::to_string(int(rng() % 60000) - 30000);
    s += (i % 29 == 0 ? "  " : "") + x + " " + y + (i % 31 == 0 ? "\t" : " ") + z + (zeile == tab ? "\t\r\n" : ende());
  }
  s += std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) {
    const unsigned a = rng() % unsigned(n), b = rng() % unsigned(n), c = rng() % unsigned(n), col = rng() % 8;
    const std::string aa = i % 37 == 0 ? std::to_string(a + 65536) : std::to_string(a);
    const std::string cc = i % 41 == 0 ? std::to_string(col + 256) : std::to_string(col);
    s += aa + " " + std::to_string(b) + " " + std::to_string(c) + " " + cc + ende();
  }
  return s;
}

// A RAW of n triangles in the forms of other programs: plain lines, texture names, quads, name
// lines, exponents, long reals, blanks at the ends, LF alone; at line bad (if any) a word.
std::string Raw(int n, int bad) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> real(-99.0, 99.0);
  std::string s;
  char b[40];
  for (int i = 1; i <= n; ++i) {
    if (i % 97 == 0) {
      s += "Teil " + std::to_string(i) + "\r\n";
      continue;
    }
    const int zahlen = i % 43 == 0 ? 12 : 9;
    for (int k = 0; k < zahlen; ++k) {
      const char* form = i % 53 == 0 ? "%.17g" : (i % 59 == 0 ? "%.3e" : (i % 61 == 0 ? "%.6f" : "%.4f"));
      std::snprintf(b, sizeof b, form, real(rng));
      s += (k ? " " : "") + std::string(i == bad && k == 4 ? "x1" : b);
    }
    if (i % 3 == 0) s += " qx_Textur" + std::to_string(i % 5);
    if (i % 47 == 0) s += "   ";
    s += i % 7 == 0 ? "\n" : "\r\n";
  }
  return s;
}

TEST_F(BreitLesen, ObjectsReadTheSameEitherWay) {
  if (!WideLinesOn) GTEST_SKIP() << "this processor has no AVX2: both ways are the same way";
  struct Fall {
    const char* name;
    std::string bytes;
    OTyp typ;
    bool gut;
    Longint zeile;   // the faulty line
  };
  const Fall faelle[] = {
      {"GUT.OBT", Obt(6000, 0), OBT, true, 0},
      {"FALSCH.OBT", Obt(6000, 4321), OBT, false, 4321},
      {"TAB.OBT", Obt(6000, 0, 2345), OBT, false, 2345},
      {"GUT.RAW", Raw(6000, 0), RAW, true, 0},
      {"FALSCH.RAW", Raw(6000, 3500), RAW, false, 3500},
  };
  for (const Fall& fall : faelle) {
    const std::string path = dir.Write(fall.name, fall.bytes);
    const Gelesen breit = Lies(path, fall.typ, true), schmal = Lies(path, fall.typ, false);
    EXPECT_EQ(breit.ok, fall.gut) << fall.name << ": " << breit.fault;
    if (!fall.gut) {
      EXPECT_EQ(breit.line, fall.zeile) << fall.name;
    }
    Gleich(breit, schmal, fall.name);
  }
}

}  // namespace
