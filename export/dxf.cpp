// The ASCII DXF writer in the R12 form (AC1009): a header with the extents, the line type and
// layer tables, and one 3DFACE per triangle. Owns the AutoCAD colour table. Leans on numbers.h.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"

namespace {

// The 256 standard AutoCAD colour index colours (index 0, "by block", is never chosen).
const uint8_t Aci[256][3] = {
    {0,0,0}, {255,0,0}, {255,255,0}, {0,255,0}, {0,255,255}, {0,0,255}, {255,0,255}, {255,255,255},
    {128,128,128}, {192,192,192}, {255,0,0}, {255,127,127}, {165,0,0}, {165,82,82}, {127,0,0}, {127,63,63},
    {76,0,0}, {76,38,38}, {38,0,0}, {38,19,19}, {255,63,0}, {255,159,127}, {165,41,0}, {165,103,82},
    {127,31,0}, {127,79,63}, {76,19,0}, {76,47,38}, {38,9,0}, {38,23,19}, {255,127,0}, {255,191,127},
    {165,82,0}, {165,124,82}, {127,63,0}, {127,95,63}, {76,38,0}, {76,57,38}, {38,19,0}, {38,28,19},
    {255,191,0}, {255,223,127}, {165,124,0}, {165,145,82}, {127,95,0}, {127,111,63}, {76,57,0}, {76,66,38},
    {38,28,0}, {38,33,19}, {255,255,0}, {255,255,127}, {165,165,0}, {165,165,82}, {127,127,0}, {127,127,63},
    {76,76,0}, {76,76,38}, {38,38,0}, {38,38,19}, {191,255,0}, {223,255,127}, {124,165,0}, {145,165,82},
    {95,127,0}, {111,127,63}, {57,76,0}, {66,76,38}, {28,38,0}, {33,38,19}, {127,255,0}, {191,255,127},
    {82,165,0}, {124,165,82}, {63,127,0}, {95,127,63}, {38,76,0}, {57,76,38}, {19,38,0}, {28,38,19},
    {63,255,0}, {159,255,127}, {41,165,0}, {103,165,82}, {31,127,0}, {79,127,63}, {19,76,0}, {47,76,38},
    {9,38,0}, {23,38,19}, {0,255,0}, {127,255,127}, {0,165,0}, {82,165,82}, {0,127,0}, {63,127,63},
    {0,76,0}, {38,76,38}, {0,38,0}, {19,38,19}, {0,255,63}, {127,255,159}, {0,165,41}, {82,165,103},
    {0,127,31}, {63,127,79}, {0,76,19}, {38,76,47}, {0,38,9}, {19,88,23}, {0,255,127}, {127,255,191},
    {0,165,82}, {82,165,124}, {0,127,63}, {63,127,95}, {0,76,38}, {38,76,57}, {0,38,19}, {19,88,28},
    {0,255,191}, {127,255,223}, {0,165,124}, {82,165,145}, {0,127,95}, {63,127,111}, {0,76,57}, {38,76,66},
    {0,38,28}, {19,88,88}, {0,255,255}, {127,255,255}, {0,165,165}, {82,165,165}, {0,127,127}, {63,127,127},
    {0,76,76}, {38,76,76}, {0,38,38}, {19,88,88}, {0,191,255}, {127,223,255}, {0,124,165}, {82,145,165},
    {0,95,127}, {63,111,127}, {0,57,76}, {38,66,126}, {0,28,38}, {19,88,88}, {0,127,255}, {127,191,255},
    {0,82,165}, {82,124,165}, {0,63,127}, {63,95,127}, {0,38,76}, {38,57,126}, {0,19,38}, {19,28,88},
    {0,63,255}, {127,159,255}, {0,41,165}, {82,103,165}, {0,31,127}, {63,79,127}, {0,19,76}, {38,47,126},
    {0,9,38}, {19,23,88}, {0,0,255}, {127,127,255}, {0,0,165}, {82,82,165}, {0,0,127}, {63,63,127},
    {0,0,76}, {38,38,126}, {0,0,38}, {19,19,88}, {63,0,255}, {159,127,255}, {41,0,165}, {103,82,165},
    {31,0,127}, {79,63,127}, {19,0,76}, {47,38,126}, {9,0,38}, {23,19,88}, {127,0,255}, {191,127,255},
    {82,0,165}, {124,82,165}, {63,0,127}, {95,63,127}, {38,0,76}, {57,38,126}, {19,0,38}, {28,19,88},
    {191,0,255}, {223,127,255}, {124,0,165}, {145,82,165}, {95,0,127}, {111,63,127}, {57,0,76}, {66,38,76},
    {28,0,38}, {88,19,88}, {255,0,255}, {255,127,255}, {165,0,165}, {165,82,165}, {127,0,127}, {127,63,127},
    {76,0,76}, {76,38,76}, {38,0,38}, {88,19,88}, {255,0,191}, {255,127,223}, {165,0,124}, {165,82,145},
    {127,0,95}, {127,63,111}, {76,0,57}, {76,38,66}, {38,0,28}, {88,19,88}, {255,0,127}, {255,127,191},
    {165,0,82}, {165,82,124}, {127,0,63}, {127,63,95}, {76,0,38}, {76,38,57}, {38,0,19}, {88,19,28},
    {255,0,63}, {255,127,159}, {165,0,41}, {165,82,103}, {127,0,31}, {127,63,79}, {76,0,19}, {76,38,47},
    {38,0,9}, {88,19,23}, {0,0,0}, {101,101,101}, {102,102,102}, {153,153,153}, {204,204,204}, {255,255,255},
};

// A DXF file is a run of groups, each a line with the group code and then a line with its value,
// so a value must not hold a line break itself. The layer names meet this because DxfLayerName
// turns control characters into _.
void Group(std::string& out, int code, const std::string& value) {
  AppendInt(out, code);
  out += '\n';
  out += value;
  out += '\n';
}
void Group(std::string& out, int code, double value) {
  AppendInt(out, code);
  out += '\n';
  AppendNumber(out, value);
  out += '\n';
}
// Has a name of its own because an integer handed to Group would convert to double and go through
// AppendNumber.
void GroupInt(std::string& out, int code, int64_t value) {
  AppendInt(out, code);
  out += '\n';
  AppendInt(out, value);
  out += '\n';
}

}  // namespace

// Tries the whole table from index 1 on. Starting there matters for black: 0,0,0 stands at index 0
// and again at 250, so black gives 250.
int NearestAci(uint8_t r, uint8_t g, uint8_t b) {
  int best = 1;
  long bestD = std::numeric_limits<long>::max();
  for (int i = 1; i < 256; ++i) {
    const long dr = long(Aci[i][0]) - r, dg = long(Aci[i][1]) - g, db = long(Aci[i][2]) - b;
    // At most 3 * 255 * 255 = 195075, which fits even a 32-bit long.
    const long d = dr * dr + dg * dg + db * db;
    // Strictly less, so the first of several equal entries stays: pure red is at 1 and 10 and
    // gives 1, white is at 7 and 255 and gives 7.
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

// Works byte by byte: "Würfel 1" gives "W_RFEL_1", the first byte of the ü becoming _ and its
// second being skipped. A result passes through unchanged when given again, which DistinctNames
// relies on when it puts "_2" after a safe name and applies this once more.
std::string DxfLayerName(const std::string& name) {
  std::string s;
  for (unsigned char c : name) {
    if (s.size() == 31) break;
    if ((c & 0xC0) == 0x80) continue;   // a UTF-8 letter beyond ASCII is one _, not one per byte
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '-' || c == '_';
    s += ok ? char(c) : '_';
  }
  return s.empty() ? std::string("0") : s;
}

// Appends to out without clearing it and keeps the whole text there, as it takes no Spill.
void WriteDxf(const Mesh& mesh, const ExportOptions& opt, std::string& out) {
  const MeshBox box = BoundsOf(mesh);
  double lo[3], hi[3];
  {
    // Turning to y up negates one axis, which swaps its ends: source y from 2 to 5 comes out as -2
    // and -5. The minimum and maximum are therefore taken again for each axis. A mesh without
    // triangles gives extents of 0.
    const std::array<double, 3> a = Oriented(box.lo, opt.up), b = Oriented(box.hi, opt.up);
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(a[c], b[c]);
      hi[c] = std::max(a[c], b[c]);
    }
  }

  // Objects of one name share a layer; two names that R12 would make one stay two layers.
  const std::vector<std::string> objectLayers = ObjectNames(mesh, DxfLayerName);
  std::vector<std::string> layers;   // in order of first use, each once
  for (const std::string& l : objectLayers)
    if (std::find(layers.begin(), layers.end(), l) == layers.end()) layers.push_back(l);
  // Layer 0 is the one every drawing has, so it is listed even when no object uses it. This has to
  // come before the table is written, since its group 70 gives the number of layers.
  if (std::find(layers.begin(), layers.end(), "0") == layers.end()) layers.insert(layers.begin(), "0");
  std::vector<int> colour;
  for (const MeshMaterial& m : mesh.materials) colour.push_back(NearestAci(m.r, m.g, m.b));

  Group(out, 999, "written by zoxconv");
  Group(out, 0, "SECTION");
  Group(out, 2, "HEADER");
  Group(out, 9, "$ACADVER");
  Group(out, 1, "AC1009");
  Group(out, 9, "$EXTMIN");
  // The codes 10, 20 and 30 carry x, y and z.
  for (int c = 0; c < 3; ++c) Group(out, 10 * (c + 1), lo[c]);
  Group(out, 9, "$EXTMAX");
  for (int c = 0; c < 3; ++c) Group(out, 10 * (c + 1), hi[c]);
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "TABLES");
  // The line types come before the layers because each layer names CONTINUOUS in its group 6.
  Group(out, 0, "TABLE");
  Group(out, 2, "LTYPE");
  GroupInt(out, 70, 1);
  Group(out, 0, "LTYPE");
  Group(out, 2, "CONTINUOUS");
  GroupInt(out, 70, 0);
  Group(out, 3, "Solid line");
  GroupInt(out, 72, 65);
  GroupInt(out, 73, 0);
  Group(out, 40, 0.0);
  Group(out, 0, "ENDTAB");
  Group(out, 0, "TABLE");
  Group(out, 2, "LAYER");
  GroupInt(out, 70, int64_t(layers.size()));
  for (const std::string& l : layers) {
    Group(out, 0, "LAYER");
    Group(out, 2, l);
    GroupInt(out, 70, 0);
    // The layer's own colour, which shows on faces written without a group 62.
    GroupInt(out, 62, 7);
    Group(out, 6, "CONTINUOUS");
  }
  Group(out, 0, "ENDTAB");
  Group(out, 0, "ENDSEC");

  Group(out, 0, "SECTION");
  Group(out, 2, "ENTITIES");
  // Indexed by 3 * corner + axis: the y of the third corner is codes[3 * 2 + 1], "22\n". Each
  // entry must stay three characters long, as the copy below takes exactly 3 bytes.
  static const char* const codes[12] = {"10\n", "20\n", "30\n", "11\n", "21\n", "31\n",
                                        "12\n", "22\n", "32\n", "13\n", "23\n", "33\n"};
  for (size_t i = 0; i < mesh.objects.size(); ++i) {
    // The groups before the corners, once per layer and colour.
    std::vector<std::string> head(colour.size() + 1);
    // One head per material and a last one without group 62. A triangle whose material lies beyond
    // the list is clamped to that last one and so takes its layer's colour.
    for (size_t m = 0; m <= colour.size(); ++m) {
      head[m] = "0\n3DFACE\n8\n" + objectLayers[i] + "\n";
      if (m < colour.size()) GroupInt(head[m], 62, colour[m]);
    }
    for (const MeshTriangle& t : mesh.objects[i].triangles) {
      out += head[std::min<size_t>(t.material, colour.size())];
      // The fourth corner repeats the third: a triangle in a four-cornered face.
      char buf[512];
      // Twelve coordinates of 3 bytes of code, at most 24 characters of shortest-form double and a
      // line feed make 336 bytes at most, so buf has room to spare.
      char* p = buf;
      for (int k = 0; k < 4; ++k) {
        const std::array<double, 3> v = Oriented(t.v[std::min(k, 2)], opt.up);
        for (int c = 0; c < 3; ++c) {
          std::memcpy(p, codes[3 * k + c], 3);
          // The comparison also holds for -0.0, so a negative zero is written as 0 and not as -0.
          p = std::to_chars(p + 3, buf + sizeof buf, v[c] == 0 ? 0.0 : v[c]).ptr;
          *p++ = '\n';
        }
      }
      out.append(buf, p);
    }
  }
  Group(out, 0, "ENDSEC");
  Group(out, 0, "EOF");
}
