// The binary glTF 2.0 writer: one JSON chunk and one binary chunk holding, per object, its
// positions (y up) followed by 32-bit indices per material used. Leans on export/weld.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

namespace {

void AppendJsonString(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      static const char hex[] = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  out += '"';
}

// glTF colours are linear; the palette's are sRGB.
double Linear(uint8_t c) {
  const double s = c / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

struct Primitive {
  uint32_t material;
  size_t indexAccessor;
};

}  // namespace

void WriteGlb(const Mesh& mesh, bool weld, std::string& out) {
  std::string bin, accessors, meshes, nodes;
  size_t accessorCount = 0, meshCount = 0;
  for (size_t oi = 0; oi < mesh.objects.size(); ++oi) {
    const MeshObject& o = mesh.objects[oi];
    if (!nodes.empty()) nodes += ',';
    nodes += "{\"name\":";
    AppendJsonString(nodes, o.name);
    if (o.triangles.empty()) {   // glTF has no mesh without a primitive
      nodes += '}';
      continue;
    }
    nodes += ",\"mesh\":";
    AppendInt(nodes, int64_t(meshCount));
    nodes += '}';

    IndexedObject io = IndexObject(o, weld);
    float lo[3], hi[3];
    std::fill(lo, lo + 3, std::numeric_limits<float>::infinity());
    std::fill(hi, hi + 3, -std::numeric_limits<float>::infinity());
    const size_t posOffset = bin.size();
    bin.reserve(bin.size() + io.positions.size() * 12 + io.corners.size() * 4);
    for (const auto& p : io.positions) {
      // y up: (x, y, z) becomes (x, z, -y)
      float f[3] = {float(p[0]), float(p[2]), float(-p[1])};
      for (int c = 0; c < 3; ++c) {
        if (f[c] == 0) f[c] = 0;
        lo[c] = std::min(lo[c], f[c]);
        hi[c] = std::max(hi[c], f[c]);
      }
      bin.append(reinterpret_cast<const char*>(f), 12);
    }
    const size_t posAccessor = accessorCount++;
    if (!accessors.empty()) accessors += ',';
    accessors += "{\"bufferView\":0,\"byteOffset\":";
    AppendInt(accessors, int64_t(posOffset));
    accessors += ",\"componentType\":5126,\"count\":";
    AppendInt(accessors, int64_t(io.positions.size()));
    accessors += ",\"type\":\"VEC3\",\"min\":[";
    for (int c = 0; c < 3; ++c) {
      if (c) accessors += ',';
      AppendNumber(accessors, lo[c]);
    }
    accessors += "],\"max\":[";
    for (int c = 0; c < 3; ++c) {
      if (c) accessors += ',';
      AppendNumber(accessors, hi[c]);
    }
    accessors += "]}";

    // One primitive per material, in the order the materials are first used: the corners of each
    // material's triangles in their order, placed straight into the buffer by a cursor per material.
    std::vector<uint32_t> order;
    std::vector<size_t> count;
    std::vector<int> slot(mesh.materials.size() + 1, -1);
    for (const MeshTriangle& t : o.triangles) {
      const uint32_t m = std::min<uint32_t>(t.material, uint32_t(mesh.materials.size()));
      if (slot[m] < 0) {
        slot[m] = int(order.size());
        order.push_back(m);
        count.push_back(0);
      }
      count[size_t(slot[m])] += 3;
    }
    const size_t idxStart = bin.size();
    std::vector<size_t> cursor(order.size());
    for (size_t k = 0, at = idxStart; k < order.size(); at += count[k] * 4, ++k) cursor[k] = at;
    bin.resize(idxStart + io.corners.size() * 4);
    for (size_t t = 0; t < o.triangles.size(); ++t) {
      const uint32_t m = std::min<uint32_t>(o.triangles[t].material, uint32_t(mesh.materials.size()));
      size_t& at = cursor[size_t(slot[m])];
      std::memcpy(&bin[at], &io.corners[3 * t], 12);
      at += 12;
    }
    std::vector<Primitive> prims;
    for (size_t k = 0, idxOffset = idxStart; k < order.size(); idxOffset += count[k] * 4, ++k) {
      accessors += ",{\"bufferView\":0,\"byteOffset\":";
      AppendInt(accessors, int64_t(idxOffset));
      accessors += ",\"componentType\":5125,\"count\":";
      AppendInt(accessors, int64_t(count[k]));
      accessors += ",\"type\":\"SCALAR\"}";
      prims.push_back({order[k], accessorCount++});
    }

    if (meshCount++) meshes += ',';
    meshes += "{\"name\":";
    AppendJsonString(meshes, o.name);
    meshes += ",\"primitives\":[";
    for (size_t k = 0; k < prims.size(); ++k) {
      if (k) meshes += ',';
      meshes += "{\"attributes\":{\"POSITION\":";
      AppendInt(meshes, int64_t(posAccessor));
      meshes += "},\"indices\":";
      AppendInt(meshes, int64_t(prims[k].indexAccessor));
      if (prims[k].material < mesh.materials.size()) {
        meshes += ",\"material\":";
        AppendInt(meshes, prims[k].material);
      }
      meshes += ",\"mode\":4}";
    }
    meshes += "]}";
  }

  std::string json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"zoxconv\"},\"scene\":0,\"scenes\":[{\"nodes\":[";
  for (size_t i = 0; i < mesh.objects.size(); ++i) {
    if (i) json += ',';
    AppendInt(json, int64_t(i));
  }
  json += "]}],\"nodes\":[" + nodes + "]";
  if (!mesh.materials.empty()) {
    json += ",\"materials\":[";
    for (size_t i = 0; i < mesh.materials.size(); ++i) {
      const MeshMaterial& m = mesh.materials[i];
      if (i) json += ',';
      json += "{\"name\":";
      AppendJsonString(json, m.name);
      json += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
      for (uint8_t c : {m.r, m.g, m.b}) {
        AppendNumber(json, Linear(c));
        json += ',';
      }
      json += "1],\"metallicFactor\":0,\"roughnessFactor\":1},\"doubleSided\":true}";
    }
    json += ']';
  }
  if (meshCount) {
    json += ",\"meshes\":[" + meshes + "],\"accessors\":[" + accessors + "]";
    json += ",\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":";
    AppendInt(json, int64_t(bin.size()));
    json += "}],\"buffers\":[{\"byteLength\":";
    AppendInt(json, int64_t(bin.size()));
    json += "}]";
  }
  json += '}';
  while (json.size() % 4) json += ' ';
  while (bin.size() % 4) bin += '\0';

  const bool hasBin = meshCount > 0;
  const uint64_t total = 12 + 8 + json.size() + (hasBin ? 8 + bin.size() : 0);
  out.reserve(out.size() + total);
  AppendLE<uint32_t>(out, 0x46546C67u);   // "glTF"
  AppendLE<uint32_t>(out, 2);
  AppendLE<uint32_t>(out, uint32_t(total));
  AppendLE<uint32_t>(out, uint32_t(json.size()));
  AppendLE<uint32_t>(out, 0x4E4F534Au);   // "JSON"
  out += json;
  if (hasBin) {
    AppendLE<uint32_t>(out, uint32_t(bin.size()));
    AppendLE<uint32_t>(out, 0x004E4942u);   // "BIN"
    out += bin;
  }
}
