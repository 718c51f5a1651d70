// The hard reals for the scanner's table-driven rounding, against the C library's strtod bit for
// bit: 16 to 19 digits, ties and near-ties between two doubles, exact binary fractions, exponents
// at the edges of the exact path and of the table, the largest and smallest doubles. Also checks
// every entry of the table of powers of five with exact big-integer arithmetic of its own.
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

#include "model/decimal.h"
#include "model/textscan.h"
#include "tests/support/store_fixture.h"

namespace {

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

TEST(RealGrenzen, EveryPowerOfFiveInTheTableIsRoundedUp) {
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

TEST(RealGrenzen, HardNumbersAreTheNearestDouble) {
  size_t falsch = 0;
  const std::vector<std::string> zahlen = HardNumbers();
  ASSERT_GT(zahlen.size(), 60000u);
  for (const std::string& s : zahlen) {
    // Below the smallest double's half the scanner reads 0, as strtod does.
    const double want = std::strtod(s.c_str(), nullptr);
    double got = -1;
    // In the middle of a longer text too, where bytes follow the number.
    const std::string text = "  " + s + "  ";
    if (!ParseReals(text.data(), text.size(), &got, 1) || Bits(got) != Bits(want)) {
      if (++falsch <= 10) ADD_FAILURE() << s << " read as " << got << " want " << want;
    }
  }
  EXPECT_EQ(falsch, 0u);
}

// The same numbers nine to a line through a file, as a RAW reader takes them.
class RealGrenzenDatei : public StoreFixture {};

TEST_F(RealGrenzenDatei, HardNumbersThroughTheLinePath) {
  const std::vector<std::string> zahlen = HardNumbers();
  std::string text;
  const size_t n = zahlen.size() / 9 * 9;
  for (size_t i = 0; i < n; ++i) text += zahlen[i] + (i % 9 == 8 ? "\r\n" : " ");
  ASSERT_TRUE(ScanOpen(dir.Write("GRENZEN.TXT", text)));
  size_t i = 0, falsch = 0;
  while (i < n) {
    double v[9];
    const char* rest;
    size_t restLen;
    if (!ScanLineReals(v, 9, rest, restLen)) {
      for (double& x : v) ASSERT_TRUE(ScanReal(x));
    }
    for (int k = 0; k < 9; ++k, ++i)
      if (Bits(v[k]) != Bits(std::strtod(zahlen[i].c_str(), nullptr)) && ++falsch <= 10)
        ADD_FAILURE() << zahlen[i] << " read as " << v[k];
    ScanSkipLine();
  }
  EXPECT_EQ(falsch, 0u);
}

}  // namespace
