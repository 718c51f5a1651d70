// The importer: readers of our own for binary STL, PLY and OBJ (importobj, importply), the
// common large cases, where the library's reading would be most of the time; the mesh library
// for the rest, loaded through dlopen in a child process (so that a run on OBT and RAW files maps
// no more than before, and a file that crashes or loops the library costs only the child).
#include "model/import.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "platform/cp437.h"
#include "platform/paths.h"

// The sanitizers reserve terabytes of address space: a bound on it would stop them.
#if defined(__SANITIZE_ADDRESS__)
#define ZOX_IMPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOX_IMPORT_ASAN 1
#endif
#endif

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// The library's function table; null members until it is loaded.
struct Library {
  const aiScene* (*importFile)(const char*, unsigned) = nullptr;
  void (*release)(const aiScene*) = nullptr;
  const char* (*error)() = nullptr;
  aiReturn (*colour)(const aiMaterial*, const char*, unsigned, unsigned, aiColor4D*) = nullptr;
  aiReturn (*text)(const aiMaterial*, const char*, unsigned, unsigned, aiString*) = nullptr;
  bool tried = false;
  std::string why;
};

Library& Lib() {
  static Library lib;
  if (lib.tried) return lib;
  lib.tried = true;
  void* h = dlopen("libassimp.so.5", RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    lib.why = std::string("the importer library cannot be loaded: ") + (e ? e : "libassimp.so.5");
    return lib;
  }
  auto get = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    if (!fn && lib.why.empty()) lib.why = std::string("the importer library has no ") + name;
  };
  get(lib.importFile, "aiImportFile");
  get(lib.release, "aiReleaseImport");
  get(lib.error, "aiGetErrorString");
  get(lib.colour, "aiGetMaterialColor");
  get(lib.text, "aiGetMaterialString");
  if (!lib.why.empty()) lib.importFile = nullptr;
  return lib;
}

uint8_t Byte255(float v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return uint8_t(v * 255 + 0.5f);
}

std::string Hex(uint8_t r, uint8_t g, uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "#%02x%02x%02x", r, g, b);
  return s;
}

// A name of the file (UTF-8) as the program holds text, in code page 437 ('?' for what it
// lacks), and as a RAW line can hold it: no line breaks or other control bytes.
std::string Clean(const std::string& s) {
  std::string t = Utf8ToCp437(s).substr(0, 200);
  for (char& c : t)
    if (uint8_t(c) < 32) c = ' ';
  const size_t a = t.find_first_not_of(' '), e = t.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : t.substr(a, e - a + 1);
}

// The library's placeholders for a thing without a name ("<STL_BINARY>", "$ColladaAutoName$...").
bool Unnamed(const std::string& s) { return s.empty() || s[0] == '<' || s[0] == '$'; }

struct SceneReader {
  const aiScene* scene;
  const std::string& stem;
  Mesh& mesh;
  Library& lib;
  std::vector<int> fileMaterial;          // the file's material k as our index, or -1 not yet made
  std::map<uint32_t, uint16_t> byColour;  // corner colours as materials, by packed rgb

  uint16_t Material(unsigned k) {
    if (k >= fileMaterial.size()) k = 0;
    if (fileMaterial.empty()) return Colour(153, 153, 153);
    if (fileMaterial[k] >= 0) return uint16_t(fileMaterial[k]);
    const aiMaterial* m = scene->mMaterials[k];
    aiColor4D c(0.6f, 0.6f, 0.6f, 1.0f);
    if (lib.colour(m, "$clr.base", 0, 0, &c) != aiReturn_SUCCESS) lib.colour(m, "$clr.diffuse", 0, 0, &c);
    aiString name;
    std::string n;
    if (lib.text(m, "?mat.name", 0, 0, &name) == aiReturn_SUCCESS) n = Clean(std::string(name.data, name.length));
    if (Unnamed(n) || n == "DefaultMaterial") n.clear();
    MeshMaterial mm{n, Byte255(c.r), Byte255(c.g), Byte255(c.b)};
    if (mm.name.empty()) mm.name = Hex(mm.r, mm.g, mm.b);
    fileMaterial[k] = int(mesh.materials.size());
    mesh.materials.push_back(mm);
    return uint16_t(fileMaterial[k]);
  }
  uint16_t Colour(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    // A triangle's material is 16 bits: colours past that many share the last one.
    if (mesh.materials.size() >= 65535 && !byColour.count(key)) return uint16_t(mesh.materials.size() - 1);
    auto [it, neu] = byColour.try_emplace(key, uint16_t(mesh.materials.size()));
    if (neu) mesh.materials.push_back({Hex(r, g, b), r, g, b});
    return it->second;
  }

  void Node(const aiNode* node, const aiMatrix4x4& parent, int depth) {
    if (!node || depth > 1000) return;
    const aiMatrix4x4 world = parent * node->mTransformation;
    if (node->mNumMeshes > 0) {
      std::string name = Clean(std::string(node->mName.data, node->mName.length));
      if (Unnamed(name) && node->mMeshes[0] < scene->mNumMeshes && scene->mMeshes[node->mMeshes[0]])
        name = Clean(std::string(scene->mMeshes[node->mMeshes[0]]->mName.data, scene->mMeshes[node->mMeshes[0]]->mName.length));
      if (Unnamed(name)) name = stem;
      MeshObject o{name, {}};
      for (unsigned i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes[i] < scene->mNumMeshes) Triangles(scene->mMeshes[node->mMeshes[i]], world, o);
      if (!o.triangles.empty()) mesh.objects.push_back(std::move(o));
    }
    for (unsigned i = 0; i < node->mNumChildren; ++i) Node(node->mChildren[i], world, depth + 1);
  }

  void Triangles(const aiMesh* m, const aiMatrix4x4& world, MeshObject& o) {
    if (!m || !m->mVertices) return;
    const uint16_t material = Material(m->mMaterialIndex);
    const aiColor4D* colours = m->mColors[0];
    o.triangles.reserve(o.triangles.size() + m->mNumFaces);
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
      const aiFace& face = m->mFaces[f];
      if (face.mNumIndices != 3) continue;   // points and lines have no surface
      MeshTriangle t;
      bool ok = true;
      for (int c = 0; c < 3 && ok; ++c) {
        const unsigned k = face.mIndices[c];
        ok = k < m->mNumVertices;
        if (!ok) break;
        const aiVector3D p = world * m->mVertices[k];
        t.v[c][0] = p.x, t.v[c][1] = p.y, t.v[c][2] = p.z;
      }
      if (!ok) continue;
      // Corner colours (a PLY's face colours come as these): the first corner's stands for the face.
      t.material = colours ? Colour(Byte255(colours[face.mIndices[0]].r), Byte255(colours[face.mIndices[0]].g),
                                    Byte255(colours[face.mIndices[0]].b))
                           : material;
      o.triangles.push_back(t);
    }
  }
};

bool IsBinaryStl(const std::string& path, std::string& bytes) {
  std::string e = path.size() >= 4 ? Upper(path.substr(path.size() - 4)) : std::string();
  if (e != ".STL") return false;
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  unsigned char head[84];
  const size_t n = std::fread(head, 1, sizeof head, fp);
  std::fseek(fp, 0, SEEK_END);
  const long size = std::ftell(fp);
  std::fclose(fp);
  if (n < 84) return false;
  const uint32_t count = uint32_t(head[80]) | uint32_t(head[81]) << 8 | uint32_t(head[82]) << 16 | uint32_t(head[83]) << 24;
  if (uint64_t(size) != 84 + 50 * uint64_t(count)) return false;
  return ReadWholeFile(path, bytes);
}

}  // namespace

const std::vector<std::string>& ImportExtensions() {
  // The library's mesh formats; not its .RAW (ours), nor names other files commonly carry
  // (.XML, .PRJ) or formats of motion only.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    for (const char* e : {"obj", "stl", "ply", "gltf", "glb", "off", "3ds", "dae", "fbx", "x3d", "x3db", "lwo",
                          "lws", "lxo", "3mf", "ac", "ac3d", "acc", "amf", "ase", "ask", "b3d", "blend", "cob",
                          "csm", "dxf", "enff", "hmp", "ifc", "ifczip", "iqm", "irr", "irrmesh", "md2", "md3",
                          "md5mesh", "mdc", "mdl", "ms3d", "ndo", "nff", "ogex", "pk3", "pmx", "q3o", "q3s",
                          "scn", "sib", "smd", "ter", "uc", "x", "xgl", "zae", "zgl", "3d"})
      v.push_back("." + Upper(e));
    return v;
  }();
  return list;
}

bool IsImportName(const std::string& name) {
  const std::string e = Upper(DosExt(name));
  if (e.empty()) return false;
  const auto& list = ImportExtensions();
  return std::find(list.begin(), list.end(), e) != list.end();
}

uint8_t NearestColour(uint8_t r, uint8_t g, uint8_t b) {
  uint8_t best = 0;
  long bestD = -1;
  for (uint8_t k = 0; k < 8; ++k) {
    const MeshMaterial c = MeshColour("", k);
    const long dr = long(r) - c.r, dg = long(g) - c.g, db = long(b) - c.b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) best = k, bestD = d;
  }
  return best;
}

bool ReadBinaryStl(const std::string& bytes, const std::string& stem, Mesh& mesh, std::string& fault) {
  mesh = Mesh{};
  mesh.typ = RAW;
  if (bytes.size() < 84) {
    fault = "not a binary STL (shorter than its header)";
    return false;
  }
  uint32_t count;
  std::memcpy(&count, bytes.data() + 80, 4);
  if (bytes.size() != 84 + 50 * uint64_t(count)) {
    fault = "not a binary STL (its size does not match its triangle count)";
    return false;
  }
  if (count == 0) {
    fault = "no triangles";
    return false;
  }
  // White, as the library gives an STL without colours.
  mesh.materials.push_back({Hex(255, 255, 255), 255, 255, 255});
  MeshObject o{stem, {}};
  o.triangles.resize(count);
  const char* p = bytes.data() + 84;
  for (uint32_t i = 0; i < count; ++i, p += 50) {
    float c[9];
    std::memcpy(c, p + 12, sizeof c);
    MeshTriangle& t = o.triangles[i];
    for (int k = 0; k < 9; ++k) t.v[k / 3][k % 3] = c[k];
    t.material = 0;
  }
  mesh.objects.push_back(std::move(o));
  return true;
}

namespace {

// The library's reading, in the process that calls it.
bool LibraryRead(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault) {
  Library& lib = Lib();
  if (!lib.importFile) {
    fault = lib.why;
    return false;
  }
  const aiScene* scene = lib.importFile(path.c_str(), aiProcess_Triangulate | aiProcess_SortByPType |
                                                          aiProcess_ValidateDataStructure);
  if (!scene) {
    fault = lib.error ? lib.error() : "";
    while (!fault.empty() && (fault.back() == '\n' || fault.back() == '\r' || fault.back() == ' ')) fault.pop_back();
    if (fault.empty()) fault = "not readable";
    return false;
  }
  SceneReader r{scene, stem, mesh, lib, std::vector<int>(scene->mNumMaterials, -1), {}};
  aiMatrix4x4 top;   // glTF and OBJ are y-up: (x y z) is (x -z y) in z-up
  const std::string e = Upper(path.substr(path.size() - std::min<size_t>(path.size(), 5)));
  if (e == ".GLTF" || e.substr(1) == ".GLB" || e.substr(1) == ".OBJ") top = aiMatrix4x4(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
  r.Node(scene->mRootNode, top, 0);
  lib.release(scene);
  if (mesh.objects.empty()) {
    mesh = Mesh{};
    fault = "no triangles";
    return false;
  }
  return true;
}

// The mesh through the pipe: counts, then names and values; corners as the library's floats.
void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
void PutText(std::string& out, const std::string& s) {
  const uint32_t n = uint32_t(s.size());
  Put(out, &n, 4);
  out += s;
}
struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  void Get(void* p, size_t n) {
    if (!ok || in.size() - at < n) {
      ok = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, in.data() + at, n);
    at += n;
  }
  uint32_t Count() {
    uint32_t n = 0;
    Get(&n, 4);
    return n;
  }
  std::string Text() {
    const uint32_t n = Count();
    if (!ok || in.size() - at < n) return ok = false, std::string();
    std::string s = in.substr(at, n);
    at += n;
    return s;
  }
};
constexpr size_t kCorner = 9 * sizeof(float) + sizeof(uint16_t);

std::string Pack(bool ok, const Mesh& mesh, const std::string& fault) {
  std::string out;
  const uint32_t flag = ok;
  Put(out, &flag, 4);
  PutText(out, fault);
  const uint32_t nm = uint32_t(mesh.materials.size()), no = uint32_t(mesh.objects.size());
  Put(out, &nm, 4);
  for (const MeshMaterial& m : mesh.materials) {
    PutText(out, m.name);
    const uint8_t rgb[3] = {m.r, m.g, m.b};
    Put(out, rgb, 3);
  }
  Put(out, &no, 4);
  for (const MeshObject& o : mesh.objects) {
    PutText(out, o.name);
    const uint32_t nt = uint32_t(o.triangles.size());
    Put(out, &nt, 4);
    const size_t at = out.size();
    out.resize(at + kCorner * nt);
    char* q = out.data() + at;
    for (const MeshTriangle& t : o.triangles) {
      float c[9];
      for (int k = 0; k < 9; ++k) c[k] = float(t.v[k / 3][k % 3]);
      std::memcpy(q, c, sizeof c);
      std::memcpy(q + sizeof c, &t.material, 2);
      q += kCorner;
    }
  }
  return out;
}

bool Unpack(const std::string& in, Mesh& mesh, std::string& fault) {
  Reader r{in};
  const bool ok = r.Count() != 0;
  fault = r.Text();
  const uint32_t nm = r.Count();
  for (uint32_t i = 0; i < nm && r.ok; ++i) {
    MeshMaterial m;
    m.name = r.Text();
    uint8_t rgb[3];
    r.Get(rgb, 3);
    m.r = rgb[0], m.g = rgb[1], m.b = rgb[2];
    mesh.materials.push_back(m);
  }
  const uint32_t no = r.Count();
  for (uint32_t i = 0; i < no && r.ok; ++i) {
    MeshObject o;
    o.name = r.Text();
    const uint32_t nt = r.Count();
    if (!r.ok || (in.size() - r.at) / kCorner < nt) return false;
    o.triangles.resize(nt);
    for (MeshTriangle& t : o.triangles) {
      float c[9];
      r.Get(c, sizeof c);
      r.Get(&t.material, 2);
      for (int k = 0; k < 9; ++k) t.v[k / 3][k % 3] = c[k];
      if (t.material >= mesh.materials.size()) return false;
    }
    mesh.objects.push_back(std::move(o));
  }
  return r.ok && r.at == in.size() && ok;
}

// The library reads in a child process: a file that makes it crash, loop or eat memory costs
// that process, under limits of processor time and memory that grow with the file, and comes
// back as a fault. The library is then mapped in the child alone.
bool LibraryReadApart(const std::string& path, const std::string& stem, long size, Mesh& mesh, std::string& fault) {
  int fd[2];
  if (pipe(fd) != 0) return LibraryRead(path, stem, mesh, fault);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fd[0]);
    close(fd[1]);
    return LibraryRead(path, stem, mesh, fault);
  }
  const rlim_t seconds = rlim_t(10 + size / (1 << 20));   // a second a megabyte is ten times the usual
  if (pid == 0) {
    close(fd[0]);
    // The program's handlers clean up after the program: the child leaves that to its parent.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2}) signal(sig, SIG_DFL);
    rlimit cpu{seconds, seconds};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef ZOX_IMPORT_ASAN
    const rlim_t bytes = rlim_t(2048) * (1 << 20) + rlim_t(size) * 200;
    rlimit as{bytes, bytes};
    setrlimit(RLIMIT_AS, &as);
#endif
    Mesh m;
    std::string why;
    const bool ok = LibraryRead(path, stem, m, why);
    const std::string out = Pack(ok, m, why);
    for (size_t at = 0; at < out.size();) {
      const ssize_t n = write(fd[1], out.data() + at, out.size() - at);
      if (n <= 0) break;
      at += size_t(n);
    }
    _exit(0);
  }
  close(fd[1]);
  std::string in;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(fd[0], buf, sizeof buf);
    if (n > 0) in.append(buf, size_t(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(fd[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    mesh = Mesh{};
    fault = sig == SIGXCPU ? "the importer took too long" : std::string("the importer failed (") + strsignal(sig) + ")";
    return false;
  }
  if (!Unpack(in, mesh, fault)) {
    mesh = Mesh{};
    if (fault.empty()) fault = "the importer failed";
    return false;
  }
  return true;
}

bool StartsAsPly(const std::string& path) {
  char head[4] = {};
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  const size_t n = std::fread(head, 1, sizeof head, fp);
  std::fclose(fp);
  return n == 4 && std::memcmp(head, "ply", 3) == 0 && (head[3] == '\n' || head[3] == '\r');
}

}  // namespace

bool ImportMesh(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault) {
  mesh = Mesh{};
  mesh.typ = RAW;
  fault.clear();
  std::string bytes;
  if (IsBinaryStl(path, bytes)) return ReadBinaryStl(bytes, stem, mesh, fault);
  // PLY by its name or by its first line: the library would take a PLY under another name for one.
  if (Upper(path.substr(path.size() - std::min<size_t>(path.size(), 4))) == ".PLY" || StartsAsPly(path)) {
    if (!ReadWholeFile(path, bytes)) {
      fault = std::string("cannot be opened: ") + std::strerror(errno);
      return false;
    }
    if (ReadPly(bytes, stem, mesh, fault)) return true;
    mesh = Mesh{};
    return false;
  }
  if (Upper(path.substr(path.size() - std::min<size_t>(path.size(), 4))) == ".OBJ") return ReadObj(path, stem, mesh, fault);
  return LibraryImportMesh(path, stem, mesh, fault);
}

bool LibraryImportMesh(const std::string& path, const std::string& stem, Mesh& mesh, std::string& fault) {
  mesh = Mesh{};
  fault.clear();
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) {
    fault = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  std::fseek(fp, 0, SEEK_END);
  const long size = std::ftell(fp);
  std::fclose(fp);
  const bool ok = LibraryReadApart(path, stem, size, mesh, fault);
  mesh.typ = RAW;
  return ok;
}

std::string ImportName(const std::string& utf8) { return Clean(utf8); }

bool ParseReal(const char* a, const char* b, double& v) {
  const char* p = a;
  const bool minus = p < b && *p == '-';
  if (p < b && (*p == '-' || *p == '+')) ++p;
  // Up to 15 digits with a point among them: the digits as an exact integer divided by an exact
  // power of ten, which rounds once, as a full conversion does.
  uint64_t m = 0;
  int digits = 0, after = -1;
  const char* q = p;
  for (; q < b && digits <= 15; ++q) {
    if (*q >= '0' && *q <= '9') {
      m = m * 10 + uint64_t(*q - '0');
      ++digits;
      if (after >= 0) ++after;
    } else if (*q == '.' && after < 0) {
      after = 0;
    } else {
      break;
    }
  }
  if (q == b && digits > 0 && digits <= 15) {
    static constexpr double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double x = double(m) / kTen[after < 0 ? 0 : after];
    v = minus ? -x : x;
    return true;
  }
  if (a < b && *a == '+') ++a;
  const auto r = std::from_chars(a, b, v);
  return r.ec == std::errc() && r.ptr == b;
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) return false;
  struct stat st {};
  // A directory or a device has no size to read: only a plain file is one.
  if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fclose(fp);
    errno = EISDIR;
    return false;
  }
  bytes.resize(size_t(st.st_size));
  const bool ok = std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
  std::fclose(fp);
  return ok;
}

// The fewest significant digits that read back as v. (Not std::to_chars: its float code
// would bring the maths library into zox's start.)
static int ShortFloat(char* s, float v) {
  int n = 0;
  for (int digits = 6; digits <= 9; ++digits) {
    n = std::snprintf(s, 32, "%.*g", digits, double(v));
    if (std::strtof(s, nullptr) == v) break;
  }
  return n;
}

void MeshRawText(const Mesh& mesh, std::string& out) {
  out.clear();
  // A name the reader could take for a number starts with "_".
  auto safe = [](const std::string& n) {
    return !n.empty() && (std::strchr("0123456789+-.", n[0]) != nullptr) ? "_" + n : n;
  };
  char num[32];
  for (const MeshObject& o : mesh.objects) {
    out += safe(o.name.empty() ? std::string("object") : o.name);
    out += "\r\n";
    for (const MeshTriangle& t : o.triangles) {
      for (int k = 0; k < 9; ++k) {
        if (k) out += ' ';
        out.append(num, size_t(ShortFloat(num, float(t.v[k / 3][k % 3]))));
      }
      if (t.material < mesh.materials.size() && !mesh.materials[t.material].name.empty()) {
        out += ' ';
        out += safe(mesh.materials[t.material].name);
      }
      out += "\r\n";
    }
  }
}
