// PLY (ASCII and both binary orders) without the library: the library's reader drops face
// colours and loops for ever on a header that never ends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/import.h"

namespace {

enum class Kind { I8, U8, I16, U16, I32, U32, F32, F64, Bad };

Kind KindOf(const std::string& s) {
  static const std::map<std::string, Kind> k = {
      {"char", Kind::I8},    {"int8", Kind::I8},     {"uchar", Kind::U8},   {"uint8", Kind::U8},
      {"short", Kind::I16},  {"int16", Kind::I16},   {"ushort", Kind::U16}, {"uint16", Kind::U16},
      {"int", Kind::I32},    {"int32", Kind::I32},   {"uint", Kind::U32},   {"uint32", Kind::U32},
      {"float", Kind::F32},  {"float32", Kind::F32}, {"double", Kind::F64}, {"float64", Kind::F64}};
  auto it = k.find(s);
  return it == k.end() ? Kind::Bad : it->second;
}

size_t SizeOf(Kind k) {
  switch (k) {
    case Kind::I8: case Kind::U8: return 1;
    case Kind::I16: case Kind::U16: return 2;
    case Kind::I32: case Kind::U32: case Kind::F32: return 4;
    case Kind::F64: return 8;
    default: return 0;
  }
}

// What a property gives: a coordinate, a colour channel, or nothing the reader keeps.
enum Role { X, Y, Z, Red, Green, Blue, Other };

struct Property {
  std::string name;
  Role role = Other;
  Kind kind = Kind::Bad;
  Kind count = Kind::Bad;   // a list: the kind of its count, kind that of its items
  bool list = false;
};
struct Element {
  std::string name;
  uint64_t count = 0;
  std::vector<Property> props;
};

// The data after the header, value by value.
struct Source {
  const char* p;
  const char* end;
  int format;   // 0 ASCII, 1 little-endian, 2 big-endian
  bool ok = true;

  double Next(Kind k) {
    if (!ok) return 0;
    if (format == 0) {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
      if (p >= end) return ok = false, 0;
      const char* w = p;
      while (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
      double v = 0;
      if (!ParseReal(w, p, v)) ok = false;
      return v;
    }
    const size_t n = SizeOf(k);
    if (size_t(end - p) < n) return ok = false, 0;
    unsigned char b[8];
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(p[format == 1 ? i : n - 1 - i]);
    p += n;
    switch (k) {
      case Kind::I8: return int8_t(b[0]);
      case Kind::U8: return b[0];
      case Kind::I16: { int16_t v; std::memcpy(&v, b, 2); return v; }
      case Kind::U16: { uint16_t v; std::memcpy(&v, b, 2); return v; }
      case Kind::I32: { int32_t v; std::memcpy(&v, b, 4); return v; }
      case Kind::U32: { uint32_t v; std::memcpy(&v, b, 4); return v; }
      case Kind::F32: { float v; std::memcpy(&v, b, 4); return v; }
      case Kind::F64: { double v; std::memcpy(&v, b, 8); return v; }
      default: return ok = false, 0;
    }
  }
};

// A colour channel as 0..255: integer channels as they stand, real ones from 0..1.
uint8_t Channel(double v, Kind k) {
  if (k == Kind::F32 || k == Kind::F64) v *= 255;
  return v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v + 0.5);
}

bool Fail(std::string& fault, const std::string& why) {
  fault = why;
  return false;
}

}  // namespace

bool ReadPly(const std::string& bytes, const std::string& stem, Mesh& mesh, std::string& fault) {
  mesh = Mesh{};
  mesh.typ = RAW;
  const size_t headEnd = bytes.find("end_header", 0);
  if (bytes.compare(0, 3, "ply") != 0) return Fail(fault, "no PLY identification");
  if (headEnd == std::string::npos) return Fail(fault, "PLY header without its end_header");
  size_t dataStart = bytes.find('\n', headEnd);
  dataStart = dataStart == std::string::npos ? bytes.size() : dataStart + 1;

  int format = -1;
  std::vector<Element> elements;
  size_t pos = 0;
  while (pos < headEnd) {
    size_t eol = bytes.find('\n', pos);
    std::string line = bytes.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> w;
    for (size_t a = 0; a < line.size();) {
      while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
      size_t b = a;
      while (b < line.size() && line[b] != ' ' && line[b] != '\t') ++b;
      if (b > a) w.push_back(line.substr(a, b - a));
      a = b;
    }
    if (w.empty() || w[0] == "comment" || w[0] == "obj_info" || w[0] == "ply") continue;
    if (w[0] == "format" && w.size() >= 2) {
      format = w[1] == "ascii" ? 0 : w[1] == "binary_little_endian" ? 1 : w[1] == "binary_big_endian" ? 2 : -1;
      if (format < 0) return Fail(fault, "PLY format " + w[1] + " unknown");
    } else if (w[0] == "element" && w.size() >= 3) {
      Element e;
      e.name = w[1];
      e.count = std::strtoull(w[2].c_str(), nullptr, 10);
      elements.push_back(e);
    } else if (w[0] == "property" && !elements.empty()) {
      Property p;
      if (w.size() >= 5 && w[1] == "list") {
        p.list = true;
        p.count = KindOf(w[2]);
        p.kind = KindOf(w[3]);
        p.name = w[4];
        if (p.count == Kind::Bad) return Fail(fault, "PLY type " + w[2] + " unknown");
      } else if (w.size() >= 3) {
        p.kind = KindOf(w[1]);
        p.name = w[2];
      }
      if (p.kind == Kind::Bad) return Fail(fault, "PLY property " + line + " not understood");
      const std::string& n = p.name;
      p.role = n == "x" ? X : n == "y" ? Y : n == "z" ? Z : n == "red" || n == "diffuse_red" ? Red
             : n == "green" || n == "diffuse_green" ? Green : n == "blue" || n == "diffuse_blue" ? Blue : Other;
      elements.back().props.push_back(p);
    } else {
      return Fail(fault, "PLY header line " + line + " not understood");
    }
  }
  if (format < 0) return Fail(fault, "PLY header without its format");

  Source s{bytes.data() + dataStart, bytes.data() + bytes.size(), format};
  // No element can have more items than bytes are left: a count cannot make memory grow past the file.
  std::vector<double> points;   // x y z per point
  std::vector<int32_t> pointColour;   // packed rgb or -1
  std::map<uint32_t, uint16_t> byColour;
  auto material = [&](uint32_t rgb) {
    // A triangle's material is 16 bits: colours past that many share the last one.
    if (mesh.materials.size() >= 65535 && !byColour.count(rgb)) return uint16_t(mesh.materials.size() - 1);
    auto [it, neu] = byColour.try_emplace(rgb, uint16_t(mesh.materials.size()));
    if (neu) {
      char n[8];
      std::snprintf(n, sizeof n, "#%06x", rgb);
      mesh.materials.push_back({n, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    return it->second;
  };
  MeshObject o{stem, {}};
  for (const Element& e : elements) {
    if (e.count > uint64_t(s.end - s.p)) return Fail(fault, "PLY element " + e.name + " longer than the file");
    const bool vertex = e.name == "vertex", face = e.name == "face";
    if (vertex) {
      // Room for as many points as the rest of the file could hold at four bytes each.
      const size_t room = size_t(std::min<uint64_t>(e.count, uint64_t(s.end - s.p) / 4));
      points.reserve(room * 3);
      pointColour.reserve(room);
    }
    std::vector<double> list;
    std::vector<size_t> idx;
    // Room for a triangle a face, as far as the rest of the file could hold faces of four bytes.
    if (face) o.triangles.reserve(size_t(std::min<uint64_t>(e.count, uint64_t(s.end - s.p) / 4)));
    for (uint64_t i = 0; i < e.count && s.ok; ++i) {
      double xyz[3] = {0, 0, 0};
      int rgb[3] = {-1, -1, -1};
      list.clear();
      for (const Property& p : e.props) {
        if (p.list) {
          const double n = s.Next(p.count);
          if (!(n >= 0) || n > double(s.end - s.p)) return Fail(fault, "PLY list longer than the file");
          for (int k = 0; k < int(n) && s.ok; ++k) list.push_back(s.Next(p.kind));
          continue;
        }
        const double v = s.Next(p.kind);
        if (p.role <= Z) xyz[p.role] = v;
        else if (p.role <= Blue) rgb[p.role - Red] = Channel(v, p.kind);
      }
      const int32_t colour = rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0 ? rgb[0] << 16 | rgb[1] << 8 | rgb[2] : -1;
      if (vertex) {
        points.insert(points.end(), xyz, xyz + 3);
        pointColour.push_back(colour);
      } else if (face && list.size() >= 3) {
        const size_t n = points.size() / 3;
        idx.clear();
        for (double v : list) {
          if (!(v >= 0) || v >= double(n)) return Fail(fault, "PLY face of a point that is not there");
          idx.push_back(size_t(v));
        }
        // The face's own colour, else its first corner's, else white as an STL's.
        int32_t c = colour >= 0 ? colour : pointColour[idx[0]];
        const uint16_t m = material(c >= 0 ? uint32_t(c) : 0xFFFFFFu);
        for (size_t k = 1; k + 1 < idx.size(); ++k) {
          MeshTriangle t;
          const size_t corner[3] = {idx[0], idx[k], idx[k + 1]};
          for (int c3 = 0; c3 < 3; ++c3)
            for (int a = 0; a < 3; ++a) t.v[c3][a] = points[corner[c3] * 3 + a];
          t.material = m;
          o.triangles.push_back(t);
        }
      }
    }
    if (!s.ok) return Fail(fault, "PLY data ends early or holds no number");
  }
  if (o.triangles.empty()) {
    mesh = Mesh{};
    return Fail(fault, "no triangles");
  }
  mesh.objects.push_back(std::move(o));
  return true;
}
