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
#include "model/widelines.h"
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

// Short reals z / 10^k whose quotient lies as near a midpoint between two doubles as any of its
// kind can: eight for each k from 1 to 15, found with exact fractions. A conversion that does not
// divide goes wrong on these first.
const char* const kNaheMitte =
    "75192410941678.4 41668427139938.8 1.4 94105380385846.6 83791614775806.6 12295986024898.3 0.1 "
    "56954651619866.7 8388814658625.48 1251985410928.38 4966537116679.48 21803690532.58 "
    "8428375058599.27 8063451376771.77 741578552864.94 9018120896098.21 540780927468.444 0.469 "
    "224289308801.972 0.406 179425985584.403 880960625479.362 628599960717.737 211028975328.528 "
    "45763191120.9361 1787279247.9648 69158195484.4347 42849273038.5639 36794089609.3111 0.1531 "
    "45476897521.3139 93887874006.3722 9538160525.68118 7077993706.05934 8392999216.37816 "
    "2104594458.65704 5394989795.74684 0.12219 7396267310.94066 7215885142.40309 747682596.524921 "
    "142527843.533574 395425764.307852 116540669.108213 165723847.049199 0.011789 729151974.428204 "
    "14126894.081886 46943673.5891787 0.0148578 68175420.7877324 95161443.6314824 0.0297156 "
    "76050849.0091426 26225093.2796294 13020701.5398728 7525016.87179397 8992905.70563081 0.00238211 "
    "2367131.44956886 747589.10049841 880117.95418909 176919.65944571 1264645.06818432 "
    "35212.433238652 605866.874822193 696238.775212818 492688.069424841 71637.196555429 0.001714914 "
    "0.009813062 856722.304865307 82296.2706498517 57196.3202414804 87782.1668501483 "
    "53284.1649680429 86521.7042436017 13428.2412286924 54124.7598366446 77707.9405717267 "
    "5325.00283380674 9010.70429332402 0.00070788922 1511.65725053269 7401.13320490049 "
    "9599.50751598027 8168.49618963076 8835.86797230098 612.449172318894 828.029343306106 "
    "601.856980024856 383.238013893822 850.346726118606 423.140404074928 566.874802290481 "
    "0.000532202844 44.8002630315607 22.2651827853116 74.4932262584339 74.8956920787464 "
    "13.4898911973433 91.2992565318714 0.0001109613211 63.4536432184393 7.26256333848433 "
    "4.59013902207808 4.43018568495317 8.97898409884366 9.31968234103116 6.98729478379683 "
    "5.48766099473433 4.50426255723433 0.248622450919238 0.913129940395702 0.000006686094709 "
    "0.552110538119923 0.000076127953406 0.625593319301952 0.712022647494923 0.296730928239649 ";

TEST_F(RealWerte, EveryNumberIsTheNearestDouble) {
  std::mt19937_64 rng(15);
  std::vector<std::string> zahlen;
  std::string text;
  {
    std::vector<std::string> mitte;
    for (const char* p = kNaheMitte; *p;) {
      const char* q = std::strchr(p, ' ');
      mitte.push_back((mitte.size() % 2 ? "-" : "") + std::string(p, q));
      p = q + 1;
    }
    while (mitte.size() % 9) mitte.push_back("0.5");
    for (size_t i = 0; i < mitte.size(); ++i) {
      zahlen.push_back(mitte[i]);
      text += mitte[i] + (i % 9 == 8 ? "\r\n" : " ");
    }
  }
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
  const bool breit = WideLinesOn;
  for (int weg = 0; weg < 3; ++weg) {
    // Number by number, then the line path with and without the wide registers.
    const bool zeilenweise = weg > 0;
    WideLinesOn = weg == 2 && breit;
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
  WideLinesOn = breit;
}

}  // namespace
