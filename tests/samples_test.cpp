// The bundled samples as slicers and viewers check them: within each connected part, every edge
// is met once in each direction (the triangles are wound consistently), and a closed part (no
// edge without its way back) has a positive volume (its faces point outward). The files are read
// by a small reader of this test, not by the project's readers: OBT parts are joined by their
// point numbers, RAW parts by equal positions.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/zoxrun.h"

namespace {

using Point = std::array<double, 3>;

struct Soup {
  std::vector<Point> points;
  std::vector<std::array<int, 3>> triangles;   // into points
};

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(s.str());
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

Soup ReadObt(const std::string& path) {
  const std::vector<std::string> l = Lines(path);
  Soup s;
  size_t at = 2;
  const int n = std::stoi(l[at++]);
  for (int i = 0; i < n; ++i) {
    std::istringstream w(l[at++]);
    Point p;
    w >> p[0] >> p[1] >> p[2];
    s.points.push_back(p);
  }
  const int m = std::stoi(l[at++]);
  for (int i = 0; i < m; ++i) {
    std::istringstream w(l[at++]);
    std::array<int, 3> t;
    w >> t[0] >> t[1] >> t[2];
    s.triangles.push_back(t);
  }
  return s;
}

// Nine numbers a triangle, twelve a quad (split at its first corner); other lines are names.
Soup ReadRaw(const std::string& path) {
  Soup s;
  std::map<Point, int> index;
  auto at = [&](const Point& p) {
    auto [it, fresh] = index.emplace(p, int(s.points.size()));
    if (fresh) s.points.push_back(p);
    return it->second;
  };
  for (const std::string& line : Lines(path)) {
    std::istringstream w(line);
    std::vector<double> v;
    double x;
    while (v.size() < 12 && w >> x) v.push_back(x);
    if (v.size() < 9) continue;
    std::vector<int> c;
    for (size_t k = 0; k + 2 < (v.size() >= 12 ? 12 : 9); k += 3) c.push_back(at({v[k], v[k + 1], v[k + 2]}));
    s.triangles.push_back({c[0], c[1], c[2]});
    if (c.size() == 4) s.triangles.push_back({c[0], c[2], c[3]});
  }
  return s;
}

struct Part {
  int triangles = 0;
  int twiceOneWay = 0;   // directed edges met more than once: a reversed neighbour
  int open = 0;          // directed edges without their way back
  double volume = 0;     // signed, by the divergence theorem
};

std::vector<Part> Parts(const Soup& s) {
  std::vector<int> up(s.points.size());
  std::iota(up.begin(), up.end(), 0);
  auto root = [&](int a) {
    while (up[size_t(a)] != a) a = up[size_t(a)] = up[size_t(up[size_t(a)])];
    return a;
  };
  for (const auto& t : s.triangles) {
    up[size_t(root(t[1]))] = root(t[0]);
    up[size_t(root(t[2]))] = root(t[0]);
  }
  std::map<int, Part> parts;
  std::map<std::pair<int, int>, int> edges;
  for (const auto& t : s.triangles) {
    Part& p = parts[root(t[0])];
    ++p.triangles;
    const Point &a = s.points[size_t(t[0])], &b = s.points[size_t(t[1])], &c = s.points[size_t(t[2])];
    p.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                 a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
    for (int k = 0; k < 3; ++k)
      if (t[size_t(k)] != t[size_t((k + 1) % 3)]) ++edges[{t[size_t(k)], t[size_t((k + 1) % 3)]}];
  }
  for (const auto& [e, n] : edges) {
    Part& p = parts[root(e.first)];
    if (n > 1) p.twiceOneWay += n - 1;
    if (!edges.count({e.second, e.first})) ++p.open;
  }
  std::vector<Part> out;
  for (const auto& [r, p] : parts) out.push_back(p);
  return out;
}

}  // namespace

TEST(Samples, WoundConsistentlyAndClosedPartsOutward) {
  // How many closed parts each sample has. HOUSE: walls, door, two windows, chimney (the roof is
  // open below); CUBES: ten steps and the tower; SCENE: ground, the house's five, two trunks, two
  // crowns, the ball; TABLE: the top, and each frame with the two legs whose corners it shares;
  // BRIDGE: deck, six pylon beams, four piers (the cables are open sheets).
  const std::map<std::string, int> closed = {
      {"HOUSE.OBT", 5}, {"CUBES.OBT", 11}, {"SPHERE.OBT", 1}, {"TERRAIN.OBT", 0}, {"SPRING.OBT", 0},
      {"TORUS.RAW", 1}, {"SCENE.RAW", 11}, {"GEAR.RAW", 1}, {"VASE.RAW", 0}, {"TABLE.RAW", 3}, {"BRIDGE.RAW", 11},
  };
  int seen = 0;
  for (const auto& e : std::filesystem::directory_iterator(SourceDir() + "/samples")) {
    const std::string name = e.path().filename().string(), ext = e.path().extension().string();
    if (ext != ".OBT" && ext != ".RAW") continue;
    SCOPED_TRACE(name);
    ++seen;
    const Soup s = ext == ".OBT" ? ReadObt(e.path().string()) : ReadRaw(e.path().string());
    ASSERT_FALSE(s.triangles.empty());
    int closedParts = 0;
    for (const Part& p : Parts(s)) {
      EXPECT_EQ(p.twiceOneWay, 0) << "a part of " << p.triangles << " triangles";
      if (p.open == 0) {
        ++closedParts;
        EXPECT_GT(p.volume, 0) << "a closed part of " << p.triangles << " triangles";
      }
    }
    ASSERT_TRUE(closed.count(name)) << "a sample this test does not know";
    EXPECT_EQ(closedParts, closed.at(name));
  }
  EXPECT_EQ(seen, int(closed.size()));
}
