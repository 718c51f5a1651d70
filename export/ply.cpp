// The binary little-endian PLY writer: every object's positions in one vertex list and one face
// list, the material's colour on each vertex (corners welded only within one colour), or on each
// face when asked; from a whole mesh, or a triangle at a time. Leans on export/weld.h and
// export/numbers.h.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "export/formats.h"
#include "export/numbers.h"
#include "export/weld.h"

namespace {

// A short wait in a loop that watches another thread's progress.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

uint32_t Rgb(const MeshMaterial& m) { return uint32_t(m.r) << 16 | uint32_t(m.g) << 8 | m.b; }

// The header, and the sizes of a vertex and a face record.
struct Layout {
  bool onVertex;
  size_t vertexSize, faceSize;
};
Layout Header(std::string& out, bool onVertex, uint64_t vertices, uint64_t faces) {
  out += "ply\nformat binary_little_endian 1.0\ncomment written by zoxconv\nelement vertex ";
  AppendInt(out, int64_t(vertices));
  out += "\nproperty float x\nproperty float y\nproperty float z\n";
  const char* const colours = "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  if (onVertex) out += colours;
  out += "element face ";
  AppendInt(out, int64_t(faces));
  out += "\nproperty list uchar int vertex_indices\n";
  if (!onVertex) out += colours;
  out += "end_header\n";
  return {onVertex, size_t(onVertex ? 15 : 12), size_t(onVertex ? 13 : 16)};
}

void PutColour(char* at, uint32_t c) {
  at[0] = char(c >> 16);
  at[1] = char(c >> 8);
  at[2] = char(c);
}
// A vertex at q (x y z as in the source) with its colour when on the vertex.
void PutVertex(char* at, const Layout& l, const double* q, UpAxis up, uint32_t rgb) {
  const std::array<double, 3> p = Oriented(q, up);
  const float f[3] = {float(p[0]), float(p[1]), float(p[2])};
  std::memcpy(at, f, 12);
  if (l.onVertex) PutColour(at + 12, rgb);
}
// A face of the corners' numbers from base on, with its colour when on the face.
void PutFace(char* at, const Layout& l, const uint32_t* corners, uint32_t base, uint32_t rgb) {
  at[0] = 3;
  const int32_t v[3] = {int32_t(base + corners[0]), int32_t(base + corners[1]), int32_t(base + corners[2])};
  std::memcpy(at + 1, v, 12);
  if (!l.onVertex) PutColour(at + 13, rgb);
}

}  // namespace

void WritePly(const Mesh& mesh, const ExportOptions& opt, std::string& out, const Spill& spill) {
  const bool onVertex = !opt.plyFaceColours;
  // Vertex colours: corners of one position but of two colours are two vertices. A material
  // beyond the list is black, as key 0 is.
  std::vector<uint32_t> colourOf;
  for (const MeshMaterial& m : mesh.materials) colourOf.push_back(Rgb(m));
  const auto colour = [&colourOf](uint16_t m) { return m < colourOf.size() ? colourOf[m] : 0; };
  std::vector<IndexedObject> parts;
  parts.reserve(mesh.objects.size());
  uint64_t vertices = 0, faces = 0;
  for (const MeshObject& o : mesh.objects) {
    parts.push_back(IndexObject(o, opt.weld, onVertex ? &colourOf : nullptr));
    vertices += parts.back().size();
    faces += o.triangles.size();
  }
  const Layout l = Header(out, onVertex, vertices, faces);
  spill.Reserve(out, vertices * l.vertexSize + faces * l.faceSize);
  for (const IndexedObject& io : parts)
    AppendRecords(out, spill, io.size(), l.vertexSize, [&](char* at, size_t first, size_t k) {
      for (size_t i = first; i < first + k; ++i, at += l.vertexSize)
        PutVertex(at, l, io.Position(i).data(), opt.up, colour(io.Material(i)));
    });
  uint32_t base = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TriangleList& triangles = mesh.objects[i].triangles;
    const uint32_t* corners = parts[i].corners.data();
    AppendRecords(out, spill, triangles.size(), l.faceSize, [&](char* at, size_t first, size_t k) {
      for (size_t t = first; t < first + k; ++t, at += l.faceSize)
        PutFace(at, l, corners + 3 * t, base, l.onVertex ? 0 : colour(triangles.Material(t)));
    });
    base += uint32_t(parts[i].size());
  }
}

// The triangles of a PlyWriter welded by object. With a thread the caller's triangles pass
// through a ring: the caller is a file's reader, whose pace is what the run takes.
struct PlyWriter::Welding {
  struct Triangle {
    double v[9];
    uint32_t rgb, object;
  };
  static constexpr uint64_t kRing = 4096, kBatch = 64, kEnd = uint64_t(1) << 63;

  Welding(const ExportOptions& o, size_t expected) : opt(o), expected(expected) {
    if (opt.plyFaceColours) faceRgb.reserve(expected);
    // Below some tens of thousands of triangles the thread costs more than it spares.
    if (expected < (size_t(1) << 15)) return;
    ring.reset(new Triangle[kRing]);   // written before it is read: not cleared
    try {
      welder = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      ring.reset();   // no room for a thread (a limit on memory or threads): welded as they come
    }
  }
  ~Welding() { End(false); }

  void Weld(const double* corners, uint32_t object, uint32_t rgb) {
    if (objects.empty() || object != current) {
      if (!objects.empty()) objects.back().Close();
      // The first object has room for about what the whole file holds, the others grow.
      objects.emplace_back(opt.weld, objects.empty() ? expected : 0);
      current = object;
    }
    // Vertex colours: corners of one position but of two colours are two vertices.
    const bool onVertex = !opt.plyFaceColours;
    objects.back().Add(corners, onVertex ? rgb : 0);
    if (!onVertex) faceRgb.push_back(rgb);
  }
  void Add(const double* corners, uint32_t object, uint32_t rgb) {
    if (!ring) return Weld(corners, object, rgb);
    // A full ring waits for the welder; after its fault nothing more is welded.
    for (uint64_t t = taken.load(std::memory_order_acquire); put - t >= kRing; t = taken.load(std::memory_order_acquire)) {
      if (failed.load()) return;
      full.store(true);
      if (taken.load() == t) taken.wait(t);
      full.store(false);
    }
    Put(ring[put % kRing], corners, object, rgb);
    if (++put % kBatch == 0) Publish(put);
  }
  static void Put(Triangle& t, const double* corners, uint32_t object, uint32_t rgb) {
    std::memcpy(t.v, corners, sizeof t.v);
    t.rgb = rgb;
    t.object = object;
  }
  // A wake-up costs the system far more than a triangle's welding: only a sleeping welder is woken.
  void Publish(uint64_t n) {
    written.store(n);
    if (sleeping.load()) written.notify_one();
  }
  void Run() {
    try {
      uint64_t at = 0;
      for (;;) {
        uint64_t w = written.load(std::memory_order_acquire);
        // The reader is mostly a little behind: it is waited for a while before the welder sleeps.
        for (int spin = 0; w == at && spin < 4096; ++spin) {
          Pause();
          w = written.load(std::memory_order_acquire);
        }
        while (w == at) {
          sleeping.store(true);
          if (written.load() == at) written.wait(at);
          sleeping.store(false);
          w = written.load(std::memory_order_acquire);
        }
        for (const uint64_t end = w & ~kEnd; at < end; ++at) {
          const Triangle& t = ring[at % kRing];
          Weld(t.v, t.object, t.rgb);
          if (at % kBatch == kBatch - 1) Took(at + 1);
        }
        Took(at);
        if (w & kEnd) return;
      }
    } catch (...) {
      fault = std::current_exception();
      failed.store(true);
      taken.fetch_add(1);   // a caller waiting for room looks again
      taken.notify_one();
    }
  }
  void Took(uint64_t n) {
    taken.store(n);
    if (full.load()) taken.notify_one();
  }
  // Every triangle welded; a fault of the welder's comes back here when asked.
  void End(bool rethrow) {
    if (!welder.joinable()) return;
    Publish(put | kEnd);
    welder.join();
    if (fault && rethrow) std::rethrow_exception(fault);
  }

  // The caller's, the welder's and each shared value on cache lines of their own: a line written
  // by one thread while the other reads it goes back and forth between their processors.
  ExportOptions opt;
  size_t expected;
  std::unique_ptr<Triangle[]> ring;
  uint64_t put = 0;   // the caller's count
  alignas(64) std::vector<CornerWelder> objects;
  std::vector<uint32_t> faceRgb;   // with plyFaceColours
  uint32_t current = 0;
  std::exception_ptr fault;
  alignas(64) std::atomic<uint64_t> written{0};
  std::atomic<bool> sleeping{false};
  alignas(64) std::atomic<uint64_t> taken{0};
  std::atomic<bool> full{false}, failed{false};
  alignas(64) std::thread welder;
};

PlyWriter::PlyWriter(const ExportOptions& opt, size_t expectedTriangles)
    : opt_(opt), welding_(std::make_unique<Welding>(opt, expectedTriangles)) {}

PlyWriter::~PlyWriter() = default;

void PlyWriter::Add(const double* corners, size_t object, uint32_t rgb) {
  welding_->Add(corners, uint32_t(object), rgb);
  ++count_;
}

void PlyWriter::Finish(std::string& out, const Spill& spill) {
  Welding& w = *welding_;
  w.End(true);
  if (!w.objects.empty()) w.objects.back().Close();
  uint64_t vertices = 0;
  for (const CornerWelder& o : w.objects) vertices += o.Vertices().size();
  const Layout l = Header(out, !opt_.plyFaceColours, vertices, count_);
  spill.Reserve(out, vertices * l.vertexSize + count_ * l.faceSize);
  for (const CornerWelder& o : w.objects) {
    const std::vector<CornerWelder::Vertex>& v = o.Vertices();
    AppendRecords(out, spill, v.size(), l.vertexSize, [&](char* at, size_t first, size_t k) {
      for (size_t i = first; i < first + k; ++i, at += l.vertexSize) PutVertex(at, l, v[i].p, opt_.up, o.Key(i));
    });
  }
  uint32_t base = 0;
  size_t face = 0;
  for (const CornerWelder& o : w.objects) {
    const uint32_t* corners = o.Corners().data();
    const size_t n = o.Corners().size() / 3;
    AppendRecords(out, spill, n, l.faceSize, [&](char* at, size_t first, size_t k) {
      for (size_t t = first; t < first + k; ++t, at += l.faceSize)
        PutFace(at, l, corners + 3 * t, base, l.onVertex ? 0 : w.faceRgb[face + t]);
    });
    base += uint32_t(o.Vertices().size());
    face += n;
  }
}
