// The numbers of the object files, each against a conversion worked out apart from the readers:
// reals against the C library's strtod bit for bit (generated numbers of up to 15 digits read
// number by number and through the whole-line path, with and without the wide registers; the hard
// cases of 16 to 19 digits, ties and near-ties, the edges of the exact path and of the table; the
// table of powers of five itself against exact big integers), integers of OBT lines against
// strtoll and strtoul, and numbers of 16 and 17 digits through the readers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "state/settings.h"
#include "model/mesh.h"
#include "model/decimal.h"
#include "model/dirtable.h"
#include "model/objekt.h"
#include "model/readobt.h"
#include "model/readraw.h"
#include "model/textscan.h"
#include "model/widelines.h"
#include "tests/support/store_fixture.h"

namespace {

class Reals : public StoreFixture {};
class Integers : public StoreFixture {};
class LongReals : public StoreFixture {};

// Reals of up to 15 digits, as most files hold them.

// A number of the forms files hold: sign or none, digits before and after the point.
std::string RealText(std::mt19937_64& rng) {
  const int before = int(rng() % 9), after = int(rng() % 20);
  std::string s = rng() % 2 ? "-" : (rng() % 8 ? "" : "+");
  for (int i = 0; i < before; ++i) s += char('0' + rng() % 10);
  if (after > 0 || before == 0) {
    s += '.';
    for (int i = 0; i < std::max(after, before == 0 ? 1 : 0); ++i) s += char('0' + rng() % 10);
  }
  if (rng() % 10 == 0) s += "e" + std::to_string(int(rng() % 21) - 10);
  return s;
}

// Short reals z / 10^k whose quotient lies as near a midpoint between two doubles as any of its
// kind can: eight for each k from 1 to 15, found with exact fractions. A conversion that does not
// divide goes wrong on these first.
const char* const kNearMidpoints =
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

TEST_F(Reals, EveryNumberIsTheNearestDouble) {
  std::mt19937_64 rng(15);
  std::vector<std::string> numbers;
  std::string text;
  {
    std::vector<std::string> mid;
    for (const char* p = kNearMidpoints; *p;) {
      const char* q = std::strchr(p, ' ');
      mid.push_back((mid.size() % 2 ? "-" : "") + std::string(p, q));
      p = q + 1;
    }
    while (mid.size() % 9) mid.push_back("0.5");
    for (size_t i = 0; i < mid.size(); ++i) {
      numbers.push_back(mid[i]);
      text += mid[i] + (i % 9 == 8 ? "\r\n" : " ");
    }
  }
  for (int line = 0; line < 20000; ++line) {
    for (int i = 0; i < 9; ++i) {
      numbers.push_back(RealText(rng));
      text += (i ? " " : "") + numbers.back();
    }
    text += "\r\n";
  }
  // Numbers that are exactly a power of two apart from the digits, and a power of two itself.
  for (const char* s : {"0.5", "0.25", "0.125", "4503599627370.496", "0.0000152587890625", "1.0000000000000"}) {
    numbers.push_back(s);
    text += std::string(s) + "\r\n";
  }
  const std::string path = dir.Write("ZAHLEN.TXT", text);
  const bool wide = WideLinesOn;
  for (int way = 0; way < 3; ++way) {
    // Number by number, then the line path with and without the wide registers.
    const bool byLines = way > 0;
    WideLinesOn = way == 2 && wide;
    ASSERT_TRUE(ScanOpen(path));
    size_t n = 0, wrong = 0;
    while (n < numbers.size()) {
      double v[9];
      const char* rest;
      size_t restLen;
      int k = 0;
      if (byLines && n + 9 <= numbers.size() - 6 && ScanLineReals(v, 9, rest, restLen)) {
        k = 9;
      } else {
        ASSERT_TRUE(ScanReal(v[0])) << numbers[n];
        k = 1;
      }
      for (int i = 0; i < k; ++i, ++n) {
        const double want = std::strtod(numbers[n].c_str(), nullptr);
        if (std::memcmp(&want, &v[i], sizeof want) != 0 && ++wrong < 10)
          ADD_FAILURE() << numbers[n] << " read as " << v[i] << ", nearest " << want;
      }
      if (k == 9) ScanSkipLine();
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(n, numbers.size());
    f.Close();
  }
  WideLinesOn = wide;
}

// The hard reals for the table-driven rounding.

// Little-endian 32-bit limbs, just enough arithmetic for the table check.
using Big = std::vector<uint32_t>;

void Trim(Big& a) {
  while (a.size() > 1 && a.back() == 0) a.pop_back();
}

Big MulSmall(Big a, uint32_t k) {
  uint64_t carry = 0;
  for (uint32_t& w : a) {
    const uint64_t x = uint64_t(w) * k + carry;
    w = uint32_t(x);
    carry = x >> 32;
  }
  if (carry) a.push_back(uint32_t(carry));
  return a;
}

Big Mul(const Big& a, const Big& b) {
  Big r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      const uint64_t x = uint64_t(a[i]) * b[j] + r[i + j] + carry;
      r[i + j] = uint32_t(x);
      carry = x >> 32;
    }
    for (size_t k = i + b.size(); carry; ++k) {
      const uint64_t x = uint64_t(r[k]) + carry;
      r[k] = uint32_t(x);
      carry = x >> 32;
    }
  }
  Trim(r);
  return r;
}

Big Pow(uint32_t base, int n) {
  Big r{1};
  for (int i = 0; i < n; ++i) r = MulSmall(r, base);
  return r;
}

Big Pow2(int n) {
  Big r(size_t(n / 32 + 1), 0);
  r[size_t(n / 32)] = 1u << (n % 32);
  return r;
}

int Cmp(Big a, Big b) {
  Trim(a);
  Trim(b);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Big From128(uint64_t hi, uint64_t lo) {
  Big r{uint32_t(lo), uint32_t(lo >> 32), uint32_t(hi), uint32_t(hi >> 32)};
  Trim(r);
  return r;
}

TEST_F(Reals, EveryPowerOfFiveInTheTableIsRoundedUp) {
  for (int q = FivePowerMin; q <= FivePowerMax; ++q) {
    uint64_t hi, lo;
    int e;
    FivePower(q, hi, lo, e);
    ASSERT_TRUE(hi >> 63) << q;
    // 5^q in ((T - 1) 2^e, T 2^e], both sides brought to whole numbers: (T - 1) x < y <= T x.
    const Big x = Mul(Pow2(std::max(e, 0)), Pow(5, std::max(-q, 0)));
    const Big y = Mul(Pow(5, std::max(q, 0)), Pow2(std::max(-e, 0)));
    const Big t = From128(hi, lo);
    const Big t1 = lo ? From128(hi, lo - 1) : From128(hi - 1, ~uint64_t(0));
    EXPECT_LE(Cmp(y, Mul(t, x)), 0) << q;
    EXPECT_LT(Cmp(Mul(t1, x), y), 0) << q;
    // Exact as long as 5^q has at most 128 bits.
    if (q >= 0 && q <= 55) {
      EXPECT_EQ(Cmp(y, Mul(t, x)), 0) << q;
    }
  }
}

// The hard numbers, each written in several equivalent ways.
std::vector<std::string> HardNumbers() {
  std::vector<std::string> v;
  char b[64];
  // Ties: odd whole numbers above 2^53 lie halfway between two doubles; and their neighbours.
  for (int k = 0; k <= 10; ++k)
    for (uint64_t j : {0u, 1u, 2u, 7u, 1000u, 123456789u}) {
      const uint64_t tie = ((uint64_t(1) << 53) + 2 * j + 1) << k;
      for (int64_t d : {0, -1, 1}) {
        const uint64_t n = tie + uint64_t(d);
        std::snprintf(b, sizeof b, "%llu", (unsigned long long)n);
        v.push_back(b);
        const std::string s = b;
        if (s.size() <= 18) v.push_back(s + "0e-1");
        if (s.size() <= 17) v.push_back(s.substr(0, 5) + "." + s.substr(5) + "00e" + std::to_string(s.size() - 5));
        v.push_back("0." + s + "e" + std::to_string(s.size()));
        v.push_back("-" + s + "e-" + std::to_string(s.size() - 1));
      }
    }
  // Exact binary fractions: 2^-k = 5^k / 10^k with up to 19 digits of 5^k, and their multiples.
  uint64_t five = 1;
  for (int k = 1; k <= 27; ++k) {
    five *= 5;
    for (uint64_t m : {1u, 3u, 7u, 999u}) {
      if (five > 9999999999999999999u / m) continue;
      std::snprintf(b, sizeof b, "%llue-%d", (unsigned long long)(five * m), k);
      v.push_back(b);
    }
  }
  for (const char* s : {"12.5000000000000000", "-0.500000000000000000", "1.0000000000000000000",
                        "0.0000152587890625", "4503599627370.496", "9007199254740992.0", "9007199254740993",
                        "9007199254740994.5", "18014398509481985", "1844674407370955161"})
    v.push_back(s);
  // At the edges of the exact path (15 digits, 10^22) and of the table.
  for (const char* m : {"123456789012345", "999999999999999", "1234567890123456", "9999999999999999999",
                        "1000000000000000000", "4", "17976931348623157", "22250738585072014",
                        "49406564584124654", "22250738585072009"})
    for (int e : {-22, -23, 22, 23, -330, -331, -325, -324, -308, -307, -292, 290, 291, 292, 308, 309, 310, 311,
                  -342, -343})
      v.push_back(std::string(m) + "e" + std::to_string(e));
  for (const char* s : {"1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
                        "2.2250738585072014e-308", "2.2250738585072011e-308", "2.2250738585072009e-308",
                        "4.9406564584124654e-324", "2.4703282292062328e-324", "1e-320", "1e-330",
                        "8.98846567431158e307", "0.000000000000000000000000000001234567890123456789"})
    v.push_back(s);
  // Random doubles written with 16 to 19 significant digits, and their last digit moved by one.
  std::mt19937_64 rng(2027);
  for (int i = 0; i < 30000; ++i) {
    uint64_t bits = rng() & ~(uint64_t(1) << 63);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d) || d < DBL_MIN) continue;
    std::snprintf(b, sizeof b, "%.*e", int(15 + rng() % 4), d);
    v.push_back(b);
    std::string s = b;
    const size_t ePos = s.find('e');
    if (s[ePos - 1] < '9') {
      ++s[ePos - 1];
      v.push_back(s);
    }
  }
  // Random mantissas of 16 to 19 digits with a point somewhere and exponents across the table.
  for (int i = 0; i < 30000; ++i) {
    const int digits = 16 + int(rng() % 4);
    std::string s(1, char('1' + rng() % 9));
    for (int k = 1; k < digits; ++k) s += char('0' + rng() % 10);
    s.insert(rng() % (s.size() + 1), ".");
    if (s == ".") continue;
    const int e = int(rng() % 660) - 345;
    v.push_back((rng() % 2 ? "-" : "") + s + "e" + std::to_string(e));
  }
  return v;
}

uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

TEST_F(Reals, HardNumbersAreTheNearestDouble) {
  size_t wrong = 0;
  const std::vector<std::string> numbers = HardNumbers();
  ASSERT_GT(numbers.size(), 60000u);
  for (const std::string& s : numbers) {
    // Below the smallest double's half the scanner reads 0, as strtod does.
    const double want = std::strtod(s.c_str(), nullptr);
    double got = -1;
    // In the middle of a longer text too, where bytes follow the number.
    const std::string text = "  " + s + "  ";
    if (!ParseReals(text.data(), text.size(), &got, 1) || Bits(got) != Bits(want)) {
      if (++wrong <= 10) ADD_FAILURE() << s << " read as " << got << " want " << want;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

// The same numbers nine to a line through a file, as a RAW reader takes them.
TEST_F(Reals, HardNumbersThroughTheLinePath) {
  const std::vector<std::string> numbers = HardNumbers();
  std::string text;
  const size_t n = numbers.size() / 9 * 9;
  for (size_t i = 0; i < n; ++i) text += numbers[i] + (i % 9 == 8 ? "\r\n" : " ");
  ASSERT_TRUE(ScanOpen(dir.Write("GRENZEN.TXT", text)));
  size_t i = 0, wrong = 0;
  while (i < n) {
    double v[9];
    const char* rest;
    size_t restLen;
    if (!ScanLineReals(v, 9, rest, restLen)) {
      for (double& x : v) ASSERT_TRUE(ScanReal(x));
    }
    for (int k = 0; k < 9; ++k, ++i)
      if (Bits(v[k]) != Bits(std::strtod(numbers[i].c_str(), nullptr)) && ++wrong <= 10)
        ADD_FAILURE() << numbers[i] << " read as " << v[k];
    ScanSkipLine();
  }
  EXPECT_EQ(wrong, 0u);
}

// Integers.

struct Want {
  bool good;
  Longint value;
};

// What a number of the file stands for: decimal with an optional sign within 32 bits, or $ and up
// to eight hex digits as the 32-bit pattern; anything else is no number.
Want Expected(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  if (i < s.size() && s[i] == '$') {
    const std::string hex = s.substr(i + 1);
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {false, 0};
    const size_t first = hex.find_first_not_of('0');
    if (first != std::string::npos && hex.size() - first > 8) return {false, 0};
    uint32_t u = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
    if (neg) u = 0u - u;
    return {true, Longint(u)};
  }
  const std::string dec = s.substr(i);
  if (dec.empty() || dec.find_first_not_of("0123456789") != std::string::npos) return {false, 0};
  const size_t first = dec.find_first_not_of('0');
  if (first != std::string::npos && dec.size() - first > 10) return {false, 0};
  const long long v = std::strtoll(dec.c_str(), nullptr, 10) * (neg ? -1 : 1);
  if (v < -2147483648LL || v > 2147483647LL) return {false, 0};
  return {true, Longint(v)};
}

std::string IntegerText(std::mt19937_64& rng) {
  std::string s = rng() % 2 ? "-" : (rng() % 10 ? "" : "+");
  const int kind = int(rng() % 20);
  if (kind == 0) {
    s += '$';
    for (int i = 0, n = 1 + int(rng() % 9); i < n; ++i) s += "0123456789aBcDeF"[rng() % 16];
  } else if (kind == 1) {
    s += rng() % 2 ? "1x" : (s.empty() ? "x" : "");   // a letter in the run, or a lone sign
  } else if (kind == 2) {
    for (int i = 0, n = 9 + int(rng() % 4); i < n; ++i) s += char('0' + rng() % 10);   // about 32 bits
  } else {
    if (rng() % 8 == 0) s += std::string(1 + rng() % 6, '0');
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) s += char('0' + rng() % 10);
  }
  return s;
}

TEST_F(Integers, LinesReadTheSameByEveryPath) {
  std::mt19937_64 rng(23);
  std::vector<std::vector<std::string>> lines;
  std::string text;
  for (int z = 0; z < 20000; ++z) {
    std::vector<std::string> line;
    const int n = 3 + int(rng() % 2);
    for (int i = 0; i < n; ++i) {
      line.push_back(IntegerText(rng));
      text += std::string(i ? std::string(1 + rng() % 3, ' ') : std::string(rng() % 2, ' ')) + line.back();
    }
    lines.push_back(line);
    text += rng() % 4 ? "\r\n" : "   \r\n";
  }
  const std::string path = dir.Write("GANZ.TXT", text);
  const bool wide = WideLinesOn;
  for (int way = 0; way < 3; ++way) {
    // Number by number, then the line path with and without the wide registers.
    const bool byLines = way > 0;
    WideLinesOn = way == 2 && wide;
    ASSERT_TRUE(ScanOpen(path));
    size_t wrong = 0, wholeLines = 0, refused = 0;
    for (const auto& line : lines) {
      const int n = int(line.size());
      Longint v[4];
      const char* rest;
      size_t restLen;
      bool allGood = true;
      for (const auto& s : line) allGood = allGood && Expected(s).good;
      if (byLines && ScanLineLongs(v, n, rest, restLen)) {
        ++wholeLines;
        for (int i = 0; i < n; ++i) {
          const Want want = Expected(line[size_t(i)]);
          if ((!want.good || want.value != v[i]) && ++wrong < 10)
            ADD_FAILURE() << line[size_t(i)] << " read as " << v[i] << " on the line path";
        }
        if (restLen != 0 && rest[0] != ' ' && ++wrong < 10) ADD_FAILURE() << "rest of line: " << rest[0];
      } else {
        // Only a line that straddles a refill of the buffer may be left to the slow path.
        if (byLines && allGood) ++refused;
        for (const auto& s : line) {
          Longint w;
          const Want want = Expected(s);
          const bool good = ScanLong(w);
          if ((good != want.good || (good && w != want.value)) && ++wrong < 10)
            ADD_FAILURE() << s << " read as " << (good ? std::to_string(w) : "no number");
        }
      }
      ScanSkipLine();
    }
    EXPECT_EQ(wrong, 0u);
    if (byLines) {
      EXPECT_LE(refused, size_t(ScanRefills));
      EXPECT_GT(wholeLines, lines.size() / 3);
    }
    f.Close();
  }
  WideLinesOn = wide;
}

// Numbers of 16 and 17 significant digits in the object readers: a RAW real such as
// 1.2999999999999999 is read as a correctly rounded parse reads it, on a line of its own and spread
// over lines, for viewing and for conversion; an OBT integer of as many digits is read exactly or
// refused.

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
