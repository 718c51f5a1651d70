// Build-time generator: the linear value of every sRGB byte as a C++ table linked into zoxcore,
// made with the C library's pow, so that the glTF writer gives the very same values without
// loading the maths library at run time. The table is declared in export/glb.cpp.
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: srgb2cpp OUT.cpp\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out, "// Made by scripts/srgb2cpp.cpp at build time.\nextern const double kSrgbLinear[256];\n"
                    "const double kSrgbLinear[256] = {\n");
  for (int c = 0; c < 256; ++c) {
    const double s = c / 255.0;
    const double v = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    std::fprintf(out, "    %a,\n", v);   // hexadecimal: every bit as computed
  }
  std::fprintf(out, "};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
