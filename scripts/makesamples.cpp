// Writes the bundled sample objects into a folder (default samples/): recognisable OBT and RAW
// objects, the large ones that test page boundaries and limits, RAW files in the styles other
// programs write (LF line ends, %.6f, 17 digits with exponents, quads, millimetres), and the
// faulty files in its bad/ folder. Standard library only; built by the CMake target `samples`.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct P3 {
  double x, y, z;
};
struct Tri {
  int a, b, c, farbe;
};
// Points and triangles of one object (0-based point numbers); Z is up. Every triangle is wound
// counter-clockwise seen from outside (its normal by the right-hand rule points out), so that
// closed objects have a positive volume and slicers and viewers see no reversed faces.
struct Mesh {
  std::vector<P3> p;
  std::vector<Tri> t;
  int Add(double x, double y, double z) {
    p.push_back({x, y, z});
    return int(p.size()) - 1;
  }
  void Quad(int a, int b, int c, int d, int farbe) {
    t.push_back({a, b, c, farbe});
    t.push_back({a, c, d, farbe});
  }
};

void Box(Mesh& m, double x0, double y0, double z0, double x1, double y1, double z1, int farbe) {
  int v[8];
  for (int i = 0; i < 8; ++i) v[i] = m.Add(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
  m.Quad(v[0], v[2], v[3], v[1], farbe);   // bottom
  m.Quad(v[4], v[5], v[7], v[6], farbe);   // top
  m.Quad(v[0], v[1], v[5], v[4], farbe);   // front
  m.Quad(v[2], v[6], v[7], v[3], farbe);   // back
  m.Quad(v[0], v[4], v[6], v[2], farbe);   // left
  m.Quad(v[1], v[3], v[7], v[5], farbe);   // right
}

Mesh House() {
  Mesh m;
  Box(m, -400, -300, 0, 400, 300, 500, 7);   // walls
  // Roof: a prism over the walls, open below, gable ends left and right.
  int a = m.Add(-450, -350, 500), b = m.Add(450, -350, 500), c = m.Add(450, 350, 500), d = m.Add(-450, 350, 500);
  int e = m.Add(-450, 0, 850), f = m.Add(450, 0, 850);
  m.Quad(a, b, f, e, 4);
  m.Quad(d, e, f, c, 4);
  m.t.push_back({a, e, d, 4});
  m.t.push_back({b, c, f, 4});
  Box(m, -80, -302, 0, 80, -300, 260, 6);      // door
  Box(m, -330, -302, 250, -170, -300, 400, 3); // windows
  Box(m, 170, -302, 250, 330, -300, 400, 3);
  Box(m, 200, 50, 650, 300, 150, 950, 1);      // chimney
  return m;
}

// A small staircase of cubes in all eight colours, with a tower on top.
Mesh Cubes() {
  Mesh m;
  int farbe = 0;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col <= row; ++col, farbe = (farbe + 1) % 8)
      Box(m, col * 220 - 440, row * 220 - 440, 0, col * 220 - 240, row * 220 - 240, (4 - row) * 200, farbe);
  Box(m, -440, -440, 800, -240, -240, 1200, 7);
  return m;
}

Mesh Sphere(int ringe, int segmente, double r) {
  Mesh m;
  int nord = m.Add(0, 0, r);
  for (int i = 1; i < ringe; ++i) {
    double th = Pi * i / ringe;
    for (int j = 0; j < segmente; ++j) {
      double ph = 2 * Pi * j / segmente;
      m.Add(r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph), r * std::cos(th));
    }
  }
  int sued = m.Add(0, 0, -r);
  auto at = [&](int i, int j) { return 1 + (i - 1) * segmente + (j % segmente); };
  for (int j = 0; j < segmente; ++j) {
    int farbe = j * 8 / segmente;
    m.t.push_back({nord, at(1, j), at(1, j + 1), farbe});
    for (int i = 1; i + 1 < ringe; ++i) m.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), farbe);
    m.t.push_back({sued, at(ringe - 1, j + 1), at(ringe - 1, j), farbe});
  }
  return m;
}

Mesh Torus(int n, int k, double R, double r) {
  Mesh m;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) {
      double u = 2 * Pi * i / n, v = 2 * Pi * j / k;
      m.Add((R + r * std::cos(v)) * std::cos(u), (R + r * std::cos(v)) * std::sin(u), r * std::sin(v));
    }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < k; ++j) {
      int a = i * k + j, b = ((i + 1) % n) * k + j, c = ((i + 1) % n) * k + (j + 1) % k, d = i * k + (j + 1) % k;
      m.Quad(a, b, c, d, (i / 3) % 8);
    }
  return m;
}

// A rolling landscape of w x h points: more than one point page.
Mesh Terrain(int w, int h) {
  Mesh m;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double fx = x - w / 2.0, fy = y - h / 2.0;
      double z = 400 * std::sin(fx / 9) * std::cos(fy / 13) + 250 * std::exp(-(fx * fx + fy * fy) / 300.0);
      m.Add(fx * 60, fy * 60, z);
    }
  for (int y = 0; y + 1 < h; ++y)
    for (int x = 0; x + 1 < w; ++x) {
      int a = y * w + x;
      int farbe = m.p[a].z > 300 ? 7 : m.p[a].z > 0 ? 6 : m.p[a].z > -200 ? 2 : 1;
      m.Quad(a, a + 1, a + w + 1, a + w, farbe);
    }
  return m;
}

// A spring of a band: 2 points per step, 2 triangles per step, close to both OBT limits. The
// band stands upright on its coil, so its triangles are small on the screen, as those of a
// finely meshed object are.
Mesh Spring(int schritte) {
  Mesh m;
  for (int i = 0; i < schritte; ++i) {
    double u = 2 * Pi * i / 1500.0;   // 20 turns
    double z = -9000 + 18000.0 * i / schritte;
    m.Add(7000 * std::cos(u), 7000 * std::sin(u), z);
    m.Add(7000 * std::cos(u), 7000 * std::sin(u), z + 400);
  }
  for (int i = 0; i + 1 < schritte; ++i) m.Quad(2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2, (i / 1500) % 8);
  return m;
}

std::string Int(double v) { return std::to_string(long(std::lround(v))); }

std::string ObtText(const Mesh& m) {
  std::string s = "HM_OBT\r\n1.000000\r\n" + std::to_string(m.p.size()) + "\r\n";
  for (const P3& p : m.p) s += Int(p.x) + " " + Int(p.y) + " " + Int(p.z) + "\r\n";
  s += std::to_string(m.t.size()) + "\r\n";
  for (const Tri& t : m.t)
    s += std::to_string(t.a) + " " + std::to_string(t.b) + " " + std::to_string(t.c) + " " + std::to_string(t.farbe) + "\r\n";
  return s;
}

std::string Real(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

// One RAW data line per triangle, coordinates scaled to the file's unit, with an optional texture.
std::string RawLines(const Mesh& m, double scale, const std::string& textur = "") {
  std::string s;
  for (const Tri& t : m.t) {
    for (int i : {t.a, t.b, t.c}) {
      const P3& p = m.p[size_t(i)];
      if (i != t.a) s += " ";
      s += Real(p.x * scale) + " " + Real(p.y * scale) + " " + Real(p.z * scale);
    }
    s += textur + "\r\n";
  }
  return s;
}

// RAW as today's Linux programs write it: LF line ends, every number in printf format fmt and
// followed by a blank (so each line ends in one), no texture names.
std::string RawLinesLf(const Mesh& m, double scale, const char* fmt) {
  std::string s;
  char b[48];
  for (const Tri& t : m.t) {
    for (int i : {t.a, t.b, t.c}) {
      const P3& p = m.p[size_t(i)];
      for (double v : {p.x, p.y, p.z}) {
        std::snprintf(b, sizeof b, fmt, v * scale);
        s += b;
        s += ' ';
      }
    }
    s.back() = '\n';
    if (fmt[1] == '.' && fmt[2] == '6') s.insert(s.size() - 1, " ");   // %.6f style: a trailing blank
  }
  return s;
}

// A spur gear of z teeth around a bore, as a solid of thickness h, standing upright to face the
// front view.
Mesh Gear(int z, double ra, double rf, double rb, double h) {
  Mesh m;
  const int n = 4 * z;   // outline: root, flank up, tip, flank down per tooth
  std::vector<int> aussen[2], innen[2];
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < n; ++i) {
      double u = 2 * Pi * i / n, r = (i % 4 == 1 || i % 4 == 2) ? ra : rf;
      aussen[k].push_back(m.Add(r * std::cos(u), k * h, r * std::sin(u)));
      innen[k].push_back(m.Add(rb * std::cos(u), k * h, rb * std::sin(u)));
    }
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n, farbe = i % 4 == 1 ? 3 : 6;
    m.Quad(innen[1][i], innen[1][j], aussen[1][j], aussen[1][i], 6);      // top
    m.Quad(innen[0][i], aussen[0][i], aussen[0][j], innen[0][j], 6);      // bottom
    m.Quad(aussen[0][i], aussen[1][i], aussen[1][j], aussen[0][j], farbe); // teeth
    m.Quad(innen[0][j], innen[1][j], innen[1][i], innen[0][i], 7);        // bore
  }
  return m;
}

// A vase turned on a lathe: the profile's radius over its height, rotated about z.
Mesh Vase(int ringe, int segmente) {
  Mesh m;
  for (int i = 0; i <= ringe; ++i) {
    double t = double(i) / ringe, z = 0.3 * t;
    double r = 0.06 + 0.05 * std::sin(Pi * t * 1.6) + 0.02 * t;
    for (int j = 0; j < segmente; ++j) {
      double u = 2 * Pi * j / segmente;
      m.Add(r * std::cos(u), r * std::sin(u), z);
    }
  }
  for (int i = 0; i < ringe; ++i)
    for (int j = 0; j < segmente; ++j) {
      int a = i * segmente + j, b = i * segmente + (j + 1) % segmente;
      m.Quad(a, b, b + segmente, a + segmente, i * 8 / ringe);
    }
  return m;
}

// Four corners per face, as exporters that do not triangulate write them: a table.
std::string TableQuads() {
  struct Q {
    P3 e[4];
  };
  std::vector<Q> q;
  auto box = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
    P3 v[8];
    for (int i = 0; i < 8; ++i) v[i] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0};
    const int f[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& k : f) q.push_back({{v[k[0]], v[k[1]], v[k[2]], v[k[3]]}});
  };
  box(-0.8, -0.45, 0.72, 0.8, 0.45, 0.76);   // top
  for (double x : {-0.72, 0.66})
    for (double y : {-0.39, 0.33}) box(x, y, 0, x + 0.06, y + 0.06, 0.72);   // legs
  box(-0.66, -0.39, 0.62, 0.66, -0.37, 0.72);   // frame
  box(-0.66, 0.37, 0.62, 0.66, 0.39, 0.72);
  std::string s;
  char b[40];
  for (const Q& f : q) {
    const char* fmt = "%g";
    for (int i = 0; i < 4; ++i)
      for (double v : {f.e[i].x, f.e[i].y, f.e[i].z}) {
        std::snprintf(b, sizeof b, fmt, v);
        s += b;
        fmt = " %g";
      }
    s += "\n";
  }
  return s;
}

// A cable-stayed bridge of 600 m in millimetres, as CAD programs export it: coordinates up to
// 300000, beyond what times 10000 fits 32 bits. Name lines for its parts.
std::string Bridge() {
  Mesh deck, pylon, piers, cables;
  Box(deck, -300000, -8000, 20000, 300000, 8000, 22000, 7);
  for (double x : {-120000.0, 120000.0}) {
    Box(pylon, x - 2000, -9000, 0, x + 2000, -7000, 90000, 4);
    Box(pylon, x - 2000, 7000, 0, x + 2000, 9000, 90000, 4);
    Box(pylon, x - 2000, -9000, 80000, x + 2000, 9000, 82000, 4);
    for (int k = 1; k <= 6; ++k)
      for (double y : {-8000.0, 8000.0})
        for (double s : {-1.0, 1.0}) {
          int a = cables.Add(x, y, 88000 - k * 1500), b = cables.Add(x, y, 87000 - k * 1500);
          int c = cables.Add(x + s * k * 28000, y, 22000);
          // Each pair of cables is one flat sheet: its faces away from the deck's middle.
          if ((s < 0) == (y < 0)) cables.t.push_back({b, a, c, 3});
          else cables.t.push_back({a, b, c, 3});
        }
  }
  for (double x : {-280000.0, -200000.0, 200000.0, 280000.0}) Box(piers, x - 1500, -5000, 0, x + 1500, 5000, 20000, 6);
  std::string s = "Fahrbahn\n" + RawLinesLf(deck, 1, "%.1f");
  s += "Pylone\n" + RawLinesLf(pylon, 1, "%.1f");
  s += "Seile\n" + RawLinesLf(cables, 1, "%.1f");
  s += "Pfeiler\n" + RawLinesLf(piers, 1, "%.1f");
  return s;
}

Mesh Moved(Mesh m, double dx, double dy, double dz) {
  for (P3& p : m.p) p = {p.x + dx, p.y + dy, p.z + dz};
  return m;
}

// Objects of a small scene, each after its name line; some carry texture names.
std::string Scene() {
  Mesh boden;
  Box(boden, -3000, -2000, -20, 3000, 2000, 0, 2);
  Mesh haus = House();
  Mesh stamm;
  Box(stamm, -60, -60, 0, 60, 60, 700, 6);
  Mesh krone = Moved(Sphere(8, 12, 450), 0, 0, 1000);
  Mesh kugel = Moved(Sphere(10, 16, 300), 1800, -900, 300);
  std::string s;
  s += "Boden\r\n" + RawLines(boden, 0.001, " Gras");
  s += "Haus\r\n" + RawLines(Moved(haus, -1200, 300, 0), 0.001);
  s += "Baum links\r\n" + RawLines(Moved(stamm, 1500, 900, 0), 0.001, " Holz");
  s += RawLines(Moved(krone, 1500, 900, 0), 0.001, " Laub");
  s += "Baum rechts\r\n" + RawLines(Moved(stamm, 2300, 1200, 0), 0.001, " Holz");
  s += RawLines(Moved(krone, 2300, 1200, 0), 0.001, " Laub");
  s += "Kugel\r\n" + RawLines(kugel, 0.001);
  return s;
}

void Put(const std::filesystem::path& dir, const std::string& name, const std::string& text) {
  std::ofstream o(dir / name, std::ios::binary);
  o << text;
  std::printf("%-14s %9zu bytes\n", name.c_str(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
  std::filesystem::create_directories(dir / "bad");

  Put(dir, "HOUSE.OBT", ObtText(House()));
  Put(dir, "CUBES.OBT", ObtText(Cubes()));
  Put(dir, "SPHERE.OBT", ObtText(Sphere(16, 24, 1000)));
  Put(dir, "TERRAIN.OBT", ObtText(Terrain(100, 90)));   // 9000 points: two point pages
  Put(dir, "SPRING.OBT", ObtText(Spring(30000)));        // 60000 points, 59998 triangles
  Put(dir, "TORUS.RAW", RawLines(Torus(48, 24, 3.0, 1.0), 1.0));   // more than 50000 bytes
  Put(dir, "SCENE.RAW", Scene());
  // RAW as other programs write it.
  Put(dir, "GEAR.RAW", RawLinesLf(Gear(16, 3.0, 2.5, 0.8, 0.8), 1.0, "%.6f"));   // %.6f, a blank at each line end
  Put(dir, "VASE.RAW", RawLinesLf(Vase(24, 32), 1.0, "%.16e"));                 // 17 digits with exponents
  Put(dir, "TABLE.RAW", TableQuads());                                          // four corners a line
  Put(dir, "BRIDGE.RAW", Bridge());                                             // millimetres

  // Faulty files, each showing one fault, apart from the good ones.
  const std::filesystem::path bad = dir / "bad";
  std::string house = ObtText(House());
  size_t l4 = house.find("\r\n", house.find("\r\n", house.find("\r\n") + 2) + 2) + 2;   // point line 1
  Put(bad, "BADLINE.OBT", house.substr(0, house.find("\r\n", l4)) + " 9" + house.substr(house.find("\r\n", l4)));
  Put(bad, "BADHEAD.OBT", "HM_OBT " + house.substr(6));
  Put(bad, "BADLINE.RAW", RawLines(Torus(12, 6, 3.0, 1.0), 1.0) + "1.0 2.0 3.0 4.0 5,0 6.0 7.0 8.0 9.0\r\n");
  Put(bad, "BADCOUNT.OBT", "HM_OBT\r\n1.000000\r\n70000\r\n0 0 0\r\n0\r\n");
  Put(bad, "BADTRI.OBT", "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n100 0 0\r\n0 0 100\r\n1\r\n0 1 3 4\r\n");
  Put(bad, "BADCOL.OBT", "HM_OBT\r\n1.000000\r\n3\r\n0 0 0\r\n100 0 0\r\n0 0 100\r\n1\r\n0 1 2 8\r\n");
  // Text where a number belongs, in a file with LF line ends.
  Put(bad, "BADWORD.RAW", "0 0 0 1 0 0 0 1 0\n0 0 0 1 0 0 0 1 0\n1 0 0 0 1 0 zero 0 1\n");
  // Files of an older run that are no longer made.
  for (const char* alt : {"BADLINE.OBT", "BADHEAD.OBT", "BADLINE.RAW"}) std::filesystem::remove(dir / alt);
  std::filesystem::remove(bad / "BIGCOORD.RAW");
  return 0;
}
