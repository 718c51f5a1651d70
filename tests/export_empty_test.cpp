// The text exporters over meshes with objects that hold no triangle (the readers drop such
// objects, the conversion menu may still hand one over): no infinite or undefined number in the
// file, and no POV-Ray mesh without faces.
#include <gtest/gtest.h>

#include <string>

#include "export/formats.h"

namespace {

MeshObject Object(const std::string& name, int triangles) {
  MeshObject o;
  o.name = name;
  for (int i = 0; i < triangles; ++i) {
    MeshTriangle t{};
    t.v[1][0] = 1 + i;
    t.v[2][2] = -2 - i;
    o.triangles.push_back(t);
  }
  return o;
}

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

}  // namespace

TEST(ExportEmpty, ObjectsWithoutTrianglesGiveNoInfOrNan) {
  struct Case {
    const char* what;
    std::vector<MeshObject> objects;
    int meshes;   // POV mesh2 blocks
  } cases[] = {
      {"only an empty one", {Object("Leer", 0)}, 0},
      {"two empty ones", {Object("A", 0), Object("B", 0)}, 0},
      {"empty first", {Object("Leer", 0), Object("Voll", 2)}, 1},
      {"empty last", {Object("Voll", 1), Object("Leer", 0)}, 1},
  };
  for (const Case& c : cases) {
    Mesh m;
    m.typ = RAW;
    m.materials = {{"grau", 128, 128, 128}};
    m.objects = c.objects;
    std::string dxf, pov, obj, mtl;
    WriteDxf(m, ExportOptions{}, dxf);
    WritePov(m, pov);
    WriteObj(m, ExportOptions{}, "x.mtl", obj, mtl);
    for (const auto& [format, text] : {std::pair<const char*, std::string*>{"dxf", &dxf}, {"pov", &pov}, {"obj", &obj}}) {
      std::string t = *text;
      for (char& ch : t) ch = char(tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(t.find("inf"), std::string::npos) << c.what << " " << format;
      EXPECT_EQ(t.find("nan"), std::string::npos) << c.what << " " << format;
    }
    EXPECT_EQ(Count(pov, "mesh2 {"), c.meshes) << c.what;
  }
}
