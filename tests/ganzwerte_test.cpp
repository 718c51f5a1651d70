// The integers of OBT lines as the shared scanner reads them through the whole-line path and
// number by number: many generated lines of signed, zero-padded, hexadecimal, too long and
// faulty numbers, each against a value worked out here from strtoll and strtoul.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "model/objekt.h"
#include "model/textscan.h"
#include "model/widelines.h"
#include "tests/support/store_fixture.h"

namespace {

class GanzWerte : public StoreFixture {};

struct Soll {
  bool gut;
  Longint wert;
};

// What a number of the file stands for: decimal with an optional sign within 32 bits, or $ and up
// to eight hex digits as the 32-bit pattern; anything else is no number.
Soll Erwartet(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  if (i < s.size() && s[i] == '$') {
    const std::string hex = s.substr(i + 1);
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return {false, 0};
    const size_t erste = hex.find_first_not_of('0');
    if (erste != std::string::npos && hex.size() - erste > 8) return {false, 0};
    uint32_t u = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
    if (neg) u = 0u - u;
    return {true, Longint(u)};
  }
  const std::string dez = s.substr(i);
  if (dez.empty() || dez.find_first_not_of("0123456789") != std::string::npos) return {false, 0};
  const size_t erste = dez.find_first_not_of('0');
  if (erste != std::string::npos && dez.size() - erste > 10) return {false, 0};
  const long long v = std::strtoll(dez.c_str(), nullptr, 10) * (neg ? -1 : 1);
  if (v < -2147483648LL || v > 2147483647LL) return {false, 0};
  return {true, Longint(v)};
}

std::string Zahl(std::mt19937_64& rng) {
  std::string s = rng() % 2 ? "-" : (rng() % 10 ? "" : "+");
  const int art = int(rng() % 20);
  if (art == 0) {
    s += '$';
    for (int i = 0, n = 1 + int(rng() % 9); i < n; ++i) s += "0123456789aBcDeF"[rng() % 16];
  } else if (art == 1) {
    s += rng() % 2 ? "1x" : (s.empty() ? "x" : "");   // a letter in the run, or a lone sign
  } else if (art == 2) {
    for (int i = 0, n = 9 + int(rng() % 4); i < n; ++i) s += char('0' + rng() % 10);   // about 32 bits
  } else {
    if (rng() % 8 == 0) s += std::string(1 + rng() % 6, '0');
    for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i) s += char('0' + rng() % 10);
  }
  return s;
}

TEST_F(GanzWerte, LinesReadTheSameByEveryPath) {
  std::mt19937_64 rng(23);
  std::vector<std::vector<std::string>> zeilen;
  std::string text;
  for (int z = 0; z < 20000; ++z) {
    std::vector<std::string> zeile;
    const int n = 3 + int(rng() % 2);
    for (int i = 0; i < n; ++i) {
      zeile.push_back(Zahl(rng));
      text += std::string(i ? std::string(1 + rng() % 3, ' ') : std::string(rng() % 2, ' ')) + zeile.back();
    }
    zeilen.push_back(zeile);
    text += rng() % 4 ? "\r\n" : "   \r\n";
  }
  const std::string path = dir.Write("GANZ.TXT", text);
  const bool breit = WideLinesOn;
  for (int weg = 0; weg < 3; ++weg) {
    // Number by number, then the line path with and without the wide registers.
    const bool zeilenweise = weg > 0;
    WideLinesOn = weg == 2 && breit;
    ASSERT_TRUE(ScanOpen(path));
    size_t falsch = 0, ganzeZeilen = 0, abgelehnt = 0;
    for (const auto& zeile : zeilen) {
      const int n = int(zeile.size());
      Longint v[4];
      const char* rest;
      size_t restLen;
      bool alleGut = true;
      for (const auto& s : zeile) alleGut = alleGut && Erwartet(s).gut;
      if (zeilenweise && ScanLineLongs(v, n, rest, restLen)) {
        ++ganzeZeilen;
        for (int i = 0; i < n; ++i) {
          const Soll soll = Erwartet(zeile[size_t(i)]);
          if ((!soll.gut || soll.wert != v[i]) && ++falsch < 10)
            ADD_FAILURE() << zeile[size_t(i)] << " read as " << v[i] << " on the line path";
        }
        if (restLen != 0 && rest[0] != ' ' && ++falsch < 10) ADD_FAILURE() << "rest of line: " << rest[0];
      } else {
        // Only a line that straddles a refill of the buffer may be left to the slow path.
        if (zeilenweise && alleGut) ++abgelehnt;
        for (const auto& s : zeile) {
          Longint w;
          const Soll soll = Erwartet(s);
          const bool gut = ScanLong(w);
          if ((gut != soll.gut || (gut && w != soll.wert)) && ++falsch < 10)
            ADD_FAILURE() << s << " read as " << (gut ? std::to_string(w) : "no number");
        }
      }
      ScanSkipLine();
    }
    EXPECT_EQ(falsch, 0u);
    if (zeilenweise) {
      EXPECT_LE(abgelehnt, size_t(ScanRefills));
      EXPECT_GT(ganzeZeilen, zeilen.size() / 3);
    }
    f.Close();
  }
  WideLinesOn = breit;
}

}  // namespace
