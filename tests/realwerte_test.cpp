// The real numbers the shared scanner reads, against the C library's strtod (correctly
// rounded): many generated numbers of up to 15 digits with up to 19 places after the point,
// with and without exponents, read both number by number and through the whole-line path, must
// give the same doubles bit for bit, with and without the processor's wide registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/objekt.h"
#include "model/textscan.h"
#include "tests/support/store_fixture.h"

namespace {

class RealWerte : public StoreFixture {};

// A number of the forms files hold: sign or none, digits before and after the point.
std::string Zahl(std::mt19937_64& rng) {
  const int vor = int(rng() % 9), nach = int(rng() % 20);
  std::string s = rng() % 2 ? "-" : (rng() % 8 ? "" : "+");
  for (int i = 0; i < vor; ++i) s += char('0' + rng() % 10);
  if (nach > 0 || vor == 0) {
    s += '.';
    for (int i = 0; i < std::max(nach, vor == 0 ? 1 : 0); ++i) s += char('0' + rng() % 10);
  }
  if (rng() % 10 == 0) s += "e" + std::to_string(int(rng() % 21) - 10);
  return s;
}

TEST_F(RealWerte, EveryNumberIsTheNearestDouble) {
  std::mt19937_64 rng(15);
  std::vector<std::string> zahlen;
  std::string text;
  for (int zeile = 0; zeile < 20000; ++zeile) {
    for (int i = 0; i < 9; ++i) {
      zahlen.push_back(Zahl(rng));
      text += (i ? " " : "") + zahlen.back();
    }
    text += "\r\n";
  }
  // Numbers that are exactly a power of two apart from the digits, and a power of two itself.
  for (const char* s : {"0.5", "0.25", "0.125", "4503599627370.496", "0.0000152587890625", "1.0000000000000"}) {
    zahlen.push_back(s);
    text += std::string(s) + "\r\n";
  }
  const std::string path = dir.Write("ZAHLEN.TXT", text);
  const bool breit = ScanBreit;
  for (int weg = 0; weg < 3; ++weg) {
    // Number by number, then the line path with and without the wide registers.
    const bool zeilenweise = weg > 0;
    ScanBreit = weg == 2 && breit;
    ASSERT_TRUE(ScanOpen(path));
    size_t n = 0, falsch = 0;
    while (n < zahlen.size()) {
      double v[9];
      const char* rest;
      size_t restLen;
      int k = 0;
      if (zeilenweise && n + 9 <= zahlen.size() - 6 && ScanLineReals(v, 9, rest, restLen)) {
        k = 9;
      } else {
        ASSERT_TRUE(ScanReal(v[0])) << zahlen[n];
        k = 1;
      }
      for (int i = 0; i < k; ++i, ++n) {
        const double soll = std::strtod(zahlen[n].c_str(), nullptr);
        if (std::memcmp(&soll, &v[i], sizeof soll) != 0 && ++falsch < 10)
          ADD_FAILURE() << zahlen[n] << " read as " << v[i] << ", nearest " << soll;
      }
      if (k == 9) ScanSkipLine();
    }
    EXPECT_EQ(falsch, 0u);
    EXPECT_EQ(n, zahlen.size());
    f.Close();
  }
  ScanBreit = breit;
}

}  // namespace
