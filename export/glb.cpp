// The glTF 2.0 writer, binary (.glb) or JSON with its buffer apart (.gltf + .bin): one buffer of
// every object's positions (a vertex view) followed by their 32-bit indices per material used
// (an index view). Leans on export/weld.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

// The linear value of each sRGB byte, made at build time (gen/srgb_linear.cpp).
extern const double kSrgbLinear[256];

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

// A file name as a relative URI: every byte but the unreserved ones percent-encoded.
std::string UriOf(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string u;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      u += char(c);
    } else {
      u += '%';
      u += hex[c >> 4];
      u += hex[c & 15];
    }
  }
  return u;
}

// glTF colours are linear; the palette's are sRGB. c / 255 / 12.92 up to 0.04045, else
// pow((c / 255 + 0.055) / 1.055, 2.4): tabled at build time (scripts/srgb2cpp.cpp).
double Linear(uint8_t c) { return kSrgbLinear[c]; }

void AppendFloats(std::string& out, const float* v) {
  out += '[';
  for (int c = 0; c < 3; ++c) {
    if (c) out += ',';
    AppendNumber(out, v[c]);
  }
  out += ']';
}

constexpr uint32_t NoMaterial = UINT32_MAX;

// The JSON of the scene and its buffer: the positions (bin) followed by the indices, which are
// the corners of welded, one object after another. bufferUri empty for the glb's own chunk.
void BuildGltf(const Mesh& mesh, const ExportOptions& opt, const std::string& bufferUri, std::string& json,
               std::string& bin, std::vector<IndexedObject>& welded) {
  // Only the materials some triangle uses are written, numbered anew in their order.
  std::vector<uint32_t> newIndex(mesh.materials.size(), NoMaterial);
  for (const MeshObject& o : mesh.objects)
    for (size_t t = 0; t < o.triangles.size(); ++t)
      if (o.triangles.Material(t) < newIndex.size()) newIndex[o.triangles.Material(t)] = 0;
  std::vector<size_t> written;
  for (size_t m = 0; m < newIndex.size(); ++m)
    if (newIndex[m] == 0) {
      newIndex[m] = uint32_t(written.size());
      written.push_back(m);
    }
  const std::vector<std::string> objectNames = ObjectNames(mesh, NameToken);
  const std::vector<std::string> materialNames = MaterialNames(mesh, NameToken);

  // The positions go into bin as each object is welded; the index view, the objects' corners,
  // follows the vertex view at the end.
  bin.clear();
  welded.clear();
  size_t indexBytes = 0;
  std::string accessors, meshes, nodes;
  size_t accessorCount = 0, meshCount = 0;
  for (size_t oi = 0; oi < mesh.objects.size(); ++oi) {
    const MeshObject& o = mesh.objects[oi];
    if (oi) nodes += ',';
    nodes += "{\"name\":";
    AppendJsonString(nodes, objectNames[oi]);
    if (o.triangles.empty()) {   // glTF has no mesh without a primitive
      nodes += '}';
      continue;
    }
    nodes += ",\"mesh\":";
    AppendInt(nodes, int64_t(meshCount));
    nodes += '}';

    // One primitive per material, in the order the materials are first used: the welding places
    // the corners of each material's triangles together, in their order. Triangles of a material
    // beyond the list share one primitive without a material.
    const size_t none = mesh.materials.size();
    std::vector<size_t> order, count;
    CornerGroups groups;
    groups.groupOf.assign(none + 1, NoMaterial);
    for (size_t t = 0; t < o.triangles.size(); ++t) {
      const size_t m = std::min<size_t>(o.triangles.Material(t), none);
      if (groups.groupOf[m] == NoMaterial) {
        groups.groupOf[m] = uint32_t(order.size());
        order.push_back(m);
        count.push_back(0);
      }
      count[groups.groupOf[m]] += 3;
    }
    for (size_t k = 0, at = 0; k < order.size(); at += count[k], ++k) groups.start.push_back(at);
    welded.push_back(IndexObject(o, opt.weld, nullptr, &groups));
    const IndexedObject& io = welded.back();
    float lo[3], hi[3];
    std::fill(lo, lo + 3, std::numeric_limits<float>::infinity());
    std::fill(hi, hi + 3, -std::numeric_limits<float>::infinity());
    const size_t posOffset = bin.size();
    bin.reserve(posOffset + io.size() * 12);
    for (size_t i = 0; i < io.size(); ++i) {
      const std::array<double, 3> src = io.Position(i), p = Oriented(src.data(), opt.up);
      float f[3] = {float(p[0]), float(p[1]), float(p[2])};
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
    AppendInt(accessors, int64_t(io.size()));
    accessors += ",\"type\":\"VEC3\",\"min\":";
    AppendFloats(accessors, lo);
    accessors += ",\"max\":";
    AppendFloats(accessors, hi);
    accessors += '}';

    size_t idxAt = indexBytes;
    indexBytes += io.corners.size() * 4;
    if (meshCount++) meshes += ',';
    meshes += "{\"name\":";
    AppendJsonString(meshes, objectNames[oi]);
    meshes += ",\"primitives\":[";
    for (size_t k = 0; k < order.size(); ++k) {
      accessors += ",{\"bufferView\":1,\"byteOffset\":";
      AppendInt(accessors, int64_t(idxAt));
      accessors += ",\"componentType\":5125,\"count\":";
      AppendInt(accessors, int64_t(count[k]));
      accessors += ",\"type\":\"SCALAR\"}";
      idxAt += count[k] * 4;
      if (k) meshes += ',';
      meshes += "{\"attributes\":{\"POSITION\":";
      AppendInt(meshes, int64_t(posAccessor));
      meshes += "},\"indices\":";
      AppendInt(meshes, int64_t(accessorCount++));
      if (order[k] < none) {
        meshes += ",\"material\":";
        AppendInt(meshes, newIndex[order[k]]);
      }
      meshes += ",\"mode\":4}";
    }
    meshes += "]}";
  }

  json = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"zoxconv\"},\"scene\":0,\"scenes\":[{\"nodes\":[";
  for (size_t i = 0; i < mesh.objects.size(); ++i) {
    if (i) json += ',';
    AppendInt(json, int64_t(i));
  }
  json += "]}],\"nodes\":[" + nodes + "]";
  if (!written.empty()) {
    json += ",\"materials\":[";
    for (size_t i = 0; i < written.size(); ++i) {
      const MeshMaterial& m = mesh.materials[written[i]];
      if (i) json += ',';
      json += "{\"name\":";
      AppendJsonString(json, materialNames[written[i]]);
      json += ",\"pbrMetallicRoughness\":{\"baseColorFactor\":[";
      for (uint8_t c : {m.r, m.g, m.b}) {
        AppendNumber(json, Linear(c));
        json += ',';
      }
      json += "1],\"metallicFactor\":0,\"roughnessFactor\":1},\"doubleSided\":true}";
    }
    json += ']';
  }
  const size_t positionBytes = bin.size();
  if (meshCount) {
    json += ",\"meshes\":[" + meshes + "],\"accessors\":[" + accessors + "]";
    json += ",\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":";
    AppendInt(json, int64_t(positionBytes));
    json += ",\"byteStride\":12,\"target\":34962},{\"buffer\":0,\"byteOffset\":";
    AppendInt(json, int64_t(positionBytes));
    json += ",\"byteLength\":";
    AppendInt(json, int64_t(indexBytes));
    json += ",\"target\":34963}],\"buffers\":[{";
    if (!bufferUri.empty()) {
      json += "\"uri\":";
      AppendJsonString(json, UriOf(bufferUri));
      json += ',';
    }
    json += "\"byteLength\":";
    AppendInt(json, int64_t(positionBytes + indexBytes));
    json += "}]";
  } else {
    bin.clear();
    welded.clear();
  }
  json += '}';
}

// The index view: every welded object's corners, as 32-bit numbers.
void AppendIndices(std::string& out, const Spill& spill, const std::vector<IndexedObject>& welded) {
  for (const IndexedObject& io : welded)
    AppendRecords(out, spill, io.corners.size(), 4, [&](char* at, size_t first, size_t k) {
      std::memcpy(at, io.corners.data() + first, k * 4);
    });
}

}  // namespace

void WriteGlb(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill) {
  std::string json, bin;
  std::vector<IndexedObject> welded;
  BuildGltf(mesh, opt, "", json, bin, welded);
  while (json.size() % 4) json += ' ';
  // Positions and indices are 4 bytes each: the buffer needs no padding.
  size_t binSize = bin.size();
  for (const IndexedObject& io : welded) binSize += io.corners.size() * 4;

  const bool hasBin = binSize > 0;
  const uint64_t total = 12 + 8 + json.size() + (hasBin ? 8 + binSize : 0);
  spill.Reserve(out, total);
  AppendLE<uint32_t>(out, 0x46546C67u);   // "glTF"
  AppendLE<uint32_t>(out, 2);
  AppendLE<uint32_t>(out, uint32_t(total));
  AppendLE<uint32_t>(out, uint32_t(json.size()));
  AppendLE<uint32_t>(out, 0x4E4F534Au);   // "JSON"
  out += json;
  if (hasBin) {
    AppendLE<uint32_t>(out, uint32_t(binSize));
    AppendLE<uint32_t>(out, 0x004E4942u);   // "BIN"
    // The positions go on as they are, not copied after the header.
    if (spill.put) {
      if (!out.empty()) spill.put(out);
      out.clear();
      spill.put(bin);
    } else {
      out += bin;
    }
    bin = std::string();
    AppendIndices(out, spill, welded);
  }
}

void WriteGltf(const Mesh& mesh, const ExportOptions& opt, const std::string& binFile, std::string& json,
               std::string& bin) {
  std::vector<IndexedObject> welded;
  BuildGltf(mesh, opt, binFile, json, bin, welded);
  AppendIndices(bin, {}, welded);
  json += '\n';
}
