// How the exporters put numbers into their output: text numbers in the shortest form that reads
// back to the same value, binary numbers little-endian. Pure helpers over a std::string; no state.
#pragma once
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

// Appends v in the shortest decimal form that reads back to exactly v ("100", "0.1", "-2.5e-07").
// Minus zero is written as "0": no reader needs its sign and "-0" only puzzles people.
inline void AppendNumber(std::string& out, double v) {
  char b[32];
  if (v == 0) v = 0;   // folds -0 into +0
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, r.ptr);
}
inline void AppendNumber(std::string& out, float v) {
  char b[32];
  if (v == 0) v = 0;
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, r.ptr);
}
inline void AppendInt(std::string& out, int64_t v) {
  char b[24];
  auto r = std::to_chars(b, b + sizeof b, v);
  out.append(b, r.ptr);
}

// Little-endian binary values (the host is little-endian, as every Linux target of ZOX is).
static_assert(std::endian::native == std::endian::little, "little-endian host expected");
template <class T>
inline void AppendLE(std::string& out, T v) {
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.append(b, sizeof(T));
}
