// What the exporters write beyond the two small test objects, through the real zoxconv: the glb
// base colour of every OBT colour, signs of zero in DXF, control characters and code page 437 in
// names, name lines without triangles, and the POV scene's framing and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/runprog.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// sRGB to linear light, as glTF's base colour wants it.
double SrgbToLinear(int v) {
  const double s = v / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The first primitive's material's base colour, from the glb's JSON, by Python's own parser.
std::vector<double> GlbBaseColour(const std::string& dir, const std::string& file) {
  const char* script =
      "import json, struct, sys\n"
      "b = open(sys.argv[1], 'rb').read()\n"
      "n = struct.unpack('<I', b[12:16])[0]\n"
      "j = json.loads(b[20:20 + n])\n"
      "m = j['meshes'][0]['primitives'][0]['material']\n"
      "print(' '.join(repr(float(c)) for c in j['materials'][m]['pbrMetallicRoughness']['baseColorFactor']))\n";
  RunResult r = RunProgram({"/usr/bin/python3", "-c", script, file}, dir);
  std::vector<double> v;
  std::istringstream in(r.out);
  for (double x; in >> x;) v.push_back(x);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return v;
}

}  // namespace

TEST(ZoxconvContent, GlbBaseColourOfEveryObtColourIsItsLinearLight) {
  // The colours zox -M 1 draws OBT colours 0..7 in: VGA colours 4 2 1 14 15 5 7 8.
  const int srgb[8][3] = {{170, 0, 0},     {0, 170, 0},     {0, 0, 170},     {255, 255, 85},
                          {255, 255, 255}, {170, 0, 170},   {170, 170, 170}, {85, 85, 85}};
  TempDir d;
  for (int c = 0; c < 8; ++c) {
    const std::string name = "C" + std::to_string(c);
    d.Write(name + ".OBT", "HM_OBT\n1.000000\n3\n0 0 0\n100 0 0\n0 0 100\n1\n0 1 2 " + std::to_string(c) + "\n");
    ASSERT_EQ(RunZoxconv({"-q", "-f", "glb", name + ".OBT"}, d.path).exitCode, 0) << c;
    const std::vector<double> got = GlbBaseColour(d.path, name + ".glb");
    ASSERT_EQ(got.size(), 4u) << c;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], SrgbToLinear(srgb[c][k]), 1e-6) << "colour " << c << " channel " << k;
    EXPECT_EQ(got[3], 1.0) << c;
  }
}

TEST(ZoxconvContent, DxfWritesNoMinusZero) {
  TempDir d;
  d.Write("Z.RAW", "-0 -0.0 0 1 -0 0 0 1 -0.000\n-0.0e5 1 1 1 -0 1 1 1 -0\n");
  ASSERT_EQ(RunZoxconv({"-q", "-f", "dxf", "Z.RAW"}, d.path).exitCode, 0);
  const std::vector<std::string> l = Lines(d.Read("Z.dxf"));
  int faces = 0, zeros = 0;
  for (size_t i = 0; i + 1 < l.size(); i += 2) {
    faces += l[i + 1] == "3DFACE";
    const int code = std::atoi(l[i].c_str());
    if (code >= 10 && code <= 33) {
      EXPECT_NE(l[i + 1][0], '-') << "group " << l[i] << " at line " << i + 2 << ": " << l[i + 1];
      zeros += std::atof(l[i + 1].c_str()) == 0;
    }
  }
  EXPECT_EQ(faces, 2);
  EXPECT_GE(zeros, 12);
}

TEST(ZoxconvContent, ControlCharactersNeverReachObjOrMtlRaw) {
  TempDir d;
  // A name line with a tab, a code 1 and an escape; textures with a DEL and a code page 437 u umlaut.
  d.Write("N.RAW", "Teil\tEins\x01\x1bx\n0 0 0 1 0 0 0 1 0 Rot\x7f\n0 0 1 1 0 1 0 1 1 Gr\x81n\n");
  ASSERT_EQ(RunZoxconv({"-q", "-f", "obj", "N.RAW"}, d.path).exitCode, 0);
  for (const char* file : {"N.obj", "N.mtl"}) {
    const std::string t = d.Read(file);
    for (size_t i = 0; i < t.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      EXPECT_TRUE((c >= 0x20 && c != 0x7f) || c == '\n') << file << " byte " << i << " is " << int(c);
    }
  }
  // Each usemtl names a material the .mtl has; code page 437 0x81 is U+00FC.
  const std::string obj = d.Read("N.obj"), mtl = d.Read("N.mtl");
  int used = 0;
  for (const std::string& l : Lines(obj))
    if (l.rfind("usemtl ", 0) == 0) {
      ++used;
      EXPECT_TRUE(Has(mtl, "newmtl " + l.substr(7) + "\n")) << l;
    }
  EXPECT_EQ(used, 2);
  EXPECT_TRUE(Has(obj, "usemtl Gr\xc3\xbcn\n")) << obj;
  EXPECT_TRUE(Has(mtl, "newmtl Gr\xc3\xbcn\n")) << mtl;
}

TEST(ZoxconvContent, CodePage437NamesAreUtf8InEveryFormatThatNamesThings) {
  // Object "Tür" (0x81), texture "Größe" (0x94 0xE1).
  TempDir d;
  d.Write("U.RAW", "T\x81r\n0 0 0 1 0 0 0 1 0 Gr\x94\xe1" "e\n");
  const std::string object = "T\xc3\xbcr", texture = "Gr\xc3\xb6\xc3\x9f" "e";
  struct Case {
    const char* format;
    const char* file;
    bool namesObject, namesTexture;
  } cases[] = {{"obj", "U.obj", true, true}, {"obj", "U.mtl", false, true}, {"glb", "U.glb", true, true},
               {"pov", "U.pov", true, true}, {"dxf", "U.dxf", false, false}};   // DXF R12 layers are ASCII
  for (const Case& c : cases) {
    ASSERT_EQ(RunZoxconv({"-q", "--force", "-f", c.format, "U.RAW"}, d.path).exitCode, 0) << c.format;
    const std::string t = d.Read(c.file);
    if (c.namesObject) {
      EXPECT_TRUE(Has(t, object)) << c.file;
    }
    if (c.namesTexture) {
      EXPECT_TRUE(Has(t, texture)) << c.file;
    }
    // No byte of code page 437 is left as it was.
    EXPECT_FALSE(Has(t, "T\x81r")) << c.file;
    EXPECT_FALSE(Has(t, "\x94\xe1")) << c.file;
  }
}

// A name line without triangles after it, read from a file (export_empty_test gives the exporters
// objects without triangles directly): DXF and POV without a printed infinity or not-a-number.
TEST(ZoxconvContent, NameLinesWithoutTrianglesGiveNoInfiniteOrUndefinedNumbers) {
  struct Case {
    const char* what;
    std::string raw;
  } cases[] = {
      {"empty first", "Leer\nVoll\n0 0 0 1 0 0 0 1 0\n"},
      {"empty last", "Voll\n-5 2 3 1 0 0 0 1 0\nLeer\n"},
      {"empty between", "Eins\n0 0 0 1 0 0 0 1 0\nLeer\nZwei\n4 4 4 5 4 4 4 5 4\n"},
  };
  for (const Case& c : cases) {
    for (const char* format : {"dxf", "pov"}) {
      TempDir d;
      d.Write("E.RAW", c.raw);
      RunResult r = RunZoxconv({"-q", "-f", format, "E.RAW"}, d.path);
      ASSERT_EQ(r.exitCode, 0) << c.what << " " << format << r.err;
      std::string t = d.Read(std::string("E.") + format);
      for (char& ch : t) ch = char(tolower(static_cast<unsigned char>(ch)));
      // the words a printed infinity or not-a-number gives, outside the scene's own keywords
      for (const char* bad : {"inf,", "inf>", "inf\n", "nan", "<inf", ",inf", "-inf", "\ninf"})
        EXPECT_FALSE(Has(t, bad)) << c.what << " " << format << ": " << bad;
      if (std::string(format) == "pov" && HaveProgram("povray")) {
        RunResult p = RunProgram("povray", {"+IE.pov", "+OE.png", "+W16", "+H12", "-D", "-V"}, d.path);
        EXPECT_EQ(p.exitCode, 0) << c.what << p.err;
      }
    }
  }
}

// The front view of a tall and of a wide object, rendered by POV-Ray: the whole object inside the
// picture with a margin, filling it in its long direction; the lights stand before the object,
// the main one to the upper left of it.
TEST(ZoxconvContent, PovFramesTallAndWideObjectsWholeAndLightsThemFromTheFront) {
  if (!HaveProgram("povray")) GTEST_FAIL() << "povray is needed: scripts/install-deps.sh";
  struct Case {
    const char* what;
    double w, h;   // the rectangle in x and z, at y from 0 to 30
  } cases[] = {{"tall", 10, 200}, {"wide", 400, 10}, {"square", 50, 50}};
  constexpr int W = 64, H = 48;
  for (const Case& c : cases) {
    TempDir d;
    char raw[400];
    std::snprintf(raw, sizeof raw, "0 0 0 %g 0 0 %g 0 %g\n0 0 0 %g 0 %g 0 0 %g\n0 30 0 %g 30 0 %g 30 %g\n", c.w, c.w,
                  c.h, c.w, c.h, c.h, c.w, c.w, c.h);
    d.Write("R.RAW", raw);
    ASSERT_EQ(RunZoxconv({"-q", "-f", "pov", "R.RAW"}, d.path).exitCode, 0) << c.what;
    const std::string scene = d.Read("R.pov");
    // The lights: in front (y below the object's 0), the first to the left of it and above it.
    std::vector<std::vector<double>> lights;
    for (size_t p = scene.find("light_source"); p != std::string::npos; p = scene.find("light_source", p + 1)) {
      double x, y, z;
      ASSERT_EQ(std::sscanf(scene.c_str() + scene.find('<', p), "<%lf,%lf,%lf>", &x, &y, &z), 3) << c.what;
      lights.push_back({x, y, z});
    }
    ASSERT_GE(lights.size(), 1u) << c.what;
    for (const auto& l : lights) EXPECT_LT(l[1], 0) << c.what;
    EXPECT_LT(lights[0][0], 0) << c.what;
    EXPECT_GT(lights[0][2], c.h) << c.what;

    RunResult r = RunProgram("povray", {"+IR.pov", "+OR.ppm", "+W64", "+H48", "-D", "+FP", "-V"}, d.path);
    ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
    const std::string ppm = d.Read("R.ppm");
    ASSERT_GE(ppm.size(), size_t(W * H * 3)) << c.what;
    const size_t start = ppm.size() - W * H * 3;   // P6 header, then the pixels
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t at = start + (size_t(y) * W + x) * 3;
        if (uint8_t(ppm[at]) + uint8_t(ppm[at + 1]) + uint8_t(ppm[at + 2]) > 30) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
    ASSERT_GE(x1, 0) << c.what << ": nothing lit";
    // Nothing cut off: no lit pixel on the picture's edge.
    EXPECT_GT(x0, 0) << c.what;
    EXPECT_LT(x1, W - 1) << c.what;
    EXPECT_GT(y0, 0) << c.what;
    EXPECT_LT(y1, H - 1) << c.what;
    // Fitted: the long side spans most of the picture (a tenth is the margin).
    const double fx = double(x1 - x0 + 1) / W, fy = double(y1 - y0 + 1) / H;
    EXPECT_GT(std::max(fx, fy), 0.8) << c.what << " " << fx << " " << fy;
  }
}
