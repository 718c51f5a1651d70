// Numbers of 16 and 17 significant digits in the object readers: a RAW real such as
// 1.2999999999999999 is read as a correctly rounded parse reads it (here strtod), on a line of its
// own and spread over lines, for viewing and for conversion; an OBT integer of as many digits is
// read exactly or refused. Leans on the readers and a fresh page store per test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "state/settings.h"
#include "model/mesh.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "tests/support/store_fixture.h"

namespace {

struct LongReals : StoreFixture {};

// Each one where a parse that first makes a double of all the digits and then scales it by a
// power of ten comes out one unit apart after the factor 10000 and truncation.
const char* const kValues[] = {
    "1.2999999999999999", "2.9000999999999999", "7.0900999999999990", "-199.90099999999999",
    "290.90909999999999", "12999999999999999e-16",                          // 17 digits
    "-909.9999999999999", "990.9999999999999",  "90.99909999999999",  "-990.9099999999999",   // 16 digits
};

TEST_F(LongReals, RawReadsThemCorrectlyRounded) {
  for (const char* v : kValues) {
    const double want = std::strtod(v, nullptr);
    for (bool spread : {false, true}) {
      // x1 and z1 hold the number; spread puts every number on a line of its own.
      std::string nine = std::string(v) + " 0 " + v + " 0 0 0 0 0 0";
      if (spread)
        for (char& ch : nine)
          if (ch == ' ') ch = '\n';
      for (RTyp modus : {Lesen, Konvertieren}) {
        FreeHandle();
        OBTDir[1] = DirRec{};
        Row("L.RAW", Dos(nine + "\n"), RAW);
        FastRead = false;
        ReadRAW(1, modus);
        ASSERT_EQ(OBTDir[1].OBTTyp, RAW) << v;
        LoadPunktPage(0, "Move Real PRec");
        EXPECT_EQ(RRec[0].X, Longint(std::trunc(want * 10000.0))) << v << (spread ? " spread" : "");
        EXPECT_EQ(RRec[0].Z, Longint(std::trunc(want * (modus == Lesen ? -10000.0 : 10000.0))))
            << v << (spread ? " spread" : "") << " modus " << modus;
      }
    }
  }
}

TEST_F(LongReals, ObtReadsLongIntegersExactlyOrRefusesThem) {
  struct Case {
    const char* number;   // as the first coordinate of the only point
    bool valid;
    Integer x;
  };
  const std::vector<Case> cases = {
      {"0000000000000042", true, 42},    {"-0000000000000042", true, -42},
      {"00000000000032767", true, 32767}, {"+00000000000032767", true, 32767},
      {"00000000000032768", false, 0},    {"1234567890123456", false, 0},
      {"-12345678901234567", false, 0},   {"1.2999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    FreeHandle();
    OBTDir[1] = DirRec{};
    Row("L.OBT", Dos(std::string("HM_OBT\n1.000000\n1\n") + c.number + " 0 0\n0\n"), OBT);
    FastRead = true;   // quiet: a faulty line marks the row instead of ending the run
    ReadOBT(1);
    EXPECT_EQ(OBTDir[1].OBTTyp, c.valid ? OBT : Fehler) << c.number;
    if (c.valid) {
      PunktRec p{};
      GetPunktOffsetBig(0, p);
      EXPECT_EQ(p.X, c.x) << c.number;
    }
  }
}

}  // namespace
