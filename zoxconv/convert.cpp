// One conversion: the object read by ReadObject, its names made UTF-8, the exporter's bytes
// written safely; obt and raw are the conversion menu writers' texts from the page store.
#include "zoxconv/convert.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "state/settings.h"
#include "zoxconv/inputs.h"
#include "zoxconv/pictures.h"
#include "zoxconv/write.h"
#include "model/dirtable.h"
#include "model/import.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/writers.h"
#include "platform/dosfiles.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

JobResult Fail(const std::string& where, const std::string& what) {
  return {JobStatus::Failed, where + ": " + what};
}

// A closed standard output ends the run as SIGPIPE does, with nothing more to say.
JobResult Quiet(JobResult r) {
  if (r.status == JobStatus::Failed && StandardOutputClosed()) r.message.clear();
  return r;
}

// Outputs go to the file in pieces of a quarter megabyte, each made in the room of the one before:
// a string left to grow by doubling would touch twice the piece and leave its smaller rooms behind.
constexpr size_t kPiece = size_t(1) << 18;

// The input's fault, at its line where it has one.
JobResult ReadFault(const Job& job, const ReadResult& read) {
  return Fail(read.line > 0 ? job.input + ":" + std::to_string(read.line) : job.input, read.fault);
}

JobResult Outcome(WriteOutcome w, const std::string& path, const std::string& err) {
  if (w == WriteOutcome::Written) return {JobStatus::Converted, ""};
  if (IsStandardOutput(path)) return Quiet(Fail(path, err));
  return Fail(path, err);
}

// The results of held jobs whose outputs landed, in the order held.
std::vector<JobResult> gLanded;

// A write's later: the job's result, made by result when its outputs land.
template <class Result>
HeldDone ResultLater(Result result) {
  return [result](WriteOutcome w, const std::string& which, const std::string& err) {
    gLanded.push_back(result(w, which, err));
  };
}

JobResult HeldJob() {
  JobResult r;
  r.held = true;
  return r;
}

// obt and raw: the bytes the conversion menu writes, by its writers' texts on the store as
// ReadObject left it (read as the menu reads it), put straight under the target's own name.
JobResult WriteByMenuWriter(const Job& job, const Options& opt) {
  const OTyp ziel = opt.format == Format::Obt ? OBT : RAW;
  if (ziel == OBT && (PunktAnz > KonvArr[OBT].PunktMax || DEckAnz > KonvArr[OBT].DEckMax)) {
    // The menu's limit: a RAW object of more than 20000 triangles has more than 60000 points.
    const Longint n = DEckAnz;
    FreeHandle();
    return Fail(job.input, "too large for OBT (" + std::to_string(n) + " triangles; at most " +
                               std::to_string(KonvArr[OBT].DEckMax / 3) + ")");
  }
  std::string err;
  const WriteOutcome w = WriteOutput(job.output, opt.force,
                                     [&](DosTextFile& out, std::string&) {
                                       if (ziel == OBT) WriteObtText(out);
                                       else WriteRawText(out);
                                       return true;
                                     },
                                     err);
  FreeHandle();
  return Outcome(w, job.output, err);
}

// Coordinates a format cannot hold: stl, ply, glb and gltf store 32-bit floats; the pov scene's camera
// and light lie a few times the object's size away. largest: the largest magnitude of any
// coordinate (NaNs passed over). "" when it fits.
std::string BeyondFormat(double largest, Format f) {
  if (!std::isfinite(largest)) return "a coordinate is not a finite number";
  const bool floats = f == Format::Stl || f == Format::Ply || f == Format::Glb || f == Format::Gltf;
  if (floats && largest > double(FLT_MAX))
    return "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)";
  if (f == Format::Pov && largest > DBL_MAX / 64) return "coordinates too large for a POV-Ray scene's camera";
  return "";
}

std::string BeyondFormat(const Mesh& mesh, Format f) {
  double largest = 0;
  for (const MeshObject& o : mesh.objects) largest = std::max(largest, o.triangles.Largest());
  return BeyondFormat(largest, f);
}

// A RAW object read into an output as it is read, with no page store: each triangle to put, with
// its material in mesh when the mesh is given (then the mesh holds objects and materials only).
// Read tells whether the object can be written: read, with triangles, within the format's range
// (as BeyondFormat has it); Outcome gives the run's answer either way.
struct StreamedRead {
  ReadResult read;
  uint64_t count = 0;
  std::string beyond;

  template <class Put>
  bool Read(const Job& job, Format format, Mesh* mesh, Put put) {
    struct Made {
      Put* put;
      uint64_t count = 0;
      // As TriangleList::Largest has it, a coordinate at a time: nine maxima apart wait on no other.
      double largest[9] = {};
    } made{&put};
    ReadRequest q;
    q.path = job.input;
    q.typ = RAW;
    q.countPagesOnly = true;
    q.mesh = mesh;
    q.sink = {[](void* context, const double* v, uint16_t material) {
                Made& m = *static_cast<Made*>(context);
                for (int i = 0; i < 9; ++i) m.largest[i] = std::max(m.largest[i], std::fabs(v[i]));
                ++m.count;
                (*m.put)(v, material);
              },
              &made, mesh != nullptr};
    DirRec row;
    read = ReadObject(q, row);
    FreeHandle();
    count = made.count;
    if (!read.done || count == 0) return false;
    beyond = BeyondFormat(*std::max_element(std::begin(made.largest), std::end(made.largest)), format);
    return beyond.empty();
  }
  // What the run says when the output was opened and the input read into it.
  JobResult Outcome(const Job& job, WriteOutcome w, const std::string& err) const {
    if (!read.done) return ReadFault(job, read);
    if (count == 0) return Fail(job.input, "no triangles");
    if (!beyond.empty()) return Fail(job.input, beyond);
    return ::Outcome(w, job.output, err);
  }
};

// stl of a RAW object (an imported one too) made as it is read, into the file in pieces: no mesh
// is held. The count goes into the header at the end; a fault of the input, an object without
// triangles or one beyond the floats leaves no file, as when the whole object comes first.
JobResult StreamedStl(const Job& job, const Options& opt, const TargetSeen& seen) {
  const ExportOptions eo = ExportOptionsOf(opt);
  bool readIt = false;   // the output was opened and the input read into it
  StreamedRead streamed;
  const OutputFiller fill = [&](DosTextFile& file, std::string&) {
    std::string out;
    bool spilled = false;
    // Pieces that stay in the cache, in room taken once: no growing, no fresh pages after the first.
    const Spill spill{[&](const std::string& piece) {
                        file.Write(piece);
                        spilled = true;
                      },
                      kPiece};
    out.reserve(spill.chunk + 50);
    StlWriter stl(eo, out, spill);
    readIt = true;
    if (!streamed.Read(job, opt.format, nullptr, [&stl](const double* v, uint16_t) { stl.Add(v); })) return false;
    const std::string field = StlWriter::CountField(stl.Count());
    if (!spilled) out.replace(StlWriter::kCountAt, field.size(), field);
    file.Write(out);
    if (spilled) file.WriteAt(StlWriter::kCountAt, field.data(), field.size());
    return true;
  };
  std::string err;
  const WriteOutcome w = WriteOutputPieces(job.output, opt.force, fill, err, seen);
  if (!readIt) return Outcome(w, job.output, err);
  return streamed.Outcome(job, w, err);
}

// ply of a RAW object welded as it is read, and written once it is read: no triangle is held.
JobResult StreamedPly(const Job& job, const Options& opt, const TargetSeen& seen) {
  bool readIt = false;
  StreamedRead streamed;
  const OutputFiller fill = [&](DosTextFile& file, std::string&) {
    // A plain line of a RAW file is some 40 to 80 bytes: room for about what the file holds.
    struct stat st {};
    const int64_t size = stat(job.input.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
    PlyWriter ply(ExportOptionsOf(opt), size_t(std::min<int64_t>(size / 64, int64_t(1) << 26)));
    Mesh mesh;   // its objects and materials, as they come
    std::vector<uint32_t> rgb;
    readIt = true;
    const bool read = streamed.Read(job, opt.format, &mesh, [&](const double* v, uint16_t material) {
      while (rgb.size() < mesh.materials.size()) {
        const MeshMaterial& m = mesh.materials[rgb.size()];
        rgb.push_back(uint32_t(m.r) << 16 | uint32_t(m.g) << 8 | m.b);
      }
      ply.Add(v, mesh.objects.size() - 1, rgb[material]);
    });
    if (!read) return false;
    std::string out;
    out.reserve(kPiece + 4096);
    ply.Finish(out, Spill{[&](const std::string& piece) { file.Write(piece); }, kPiece});
    file.Write(out);
    return true;
  };
  std::string err;
  const WriteOutcome w = WriteOutputPieces(job.output, opt.force, fill, err, seen);
  if (!readIt) return Outcome(w, job.output, err);
  return streamed.Outcome(job, w, err);
}

}  // namespace

ExportOptions ExportOptionsOf(const Options& opt) {
  ExportOptions eo;
  eo.weld = opt.weld;
  // What the main importers of each format take for up: y for obj and glTF, z for stl, ply, dxf.
  const bool yUpFormat = opt.format == Format::Obj || opt.format == Format::Glb || opt.format == Format::Gltf;
  const char up = opt.up ? opt.up : (yUpFormat ? 'y' : 'z');
  eo.up = up == 'y' ? UpAxis::Y : UpAxis::Z;
  eo.plyFaceColours = opt.plyFaceColours;
  return eo;
}

void StartConverting() {
  SetDefaults();
  AllocFrames();
  AllocDirTable();
}

JobResult ConvertJob(const Job& job, const Options& opt) {
  const bool toStdout = IsStandardOutput(job.output);
  if (opt.update && !toStdout) {
    std::string why, where;
    switch (JobFreshness(job, opt, why, where)) {
      case Freshness::UpToDate: return {JobStatus::Skipped, job.input + ": up to date; skipped"};
      case Freshness::Refused: return Fail(where, why);
      case Freshness::Stale: break;
    }
  }
  if (opt.format == Format::Png) {
    std::string message;
    return PictureJob(job, opt, message) ? JobResult{JobStatus::Converted, ""}
                                         : Quiet(JobResult{JobStatus::Failed, message});
  }
  const bool imported = IsImportName(job.input);
  if ((opt.format == Format::Obt && job.typ == OBT) || (opt.format == Format::Raw && job.typ == RAW && !imported))
    return {JobStatus::Skipped, job.input + ": is " + (job.typ == OBT ? "OBT" : "RAW") + " already; skipped"};
  // obj and gltf write a second file beside the first, with the same stem: one output of two files
  // (alone on standard output the obj goes without its .mtl).
  const bool pair = (opt.format == Format::Obj || opt.format == Format::Gltf) && !toStdout;
  const std::string companionName = PathStem(job.output) + (opt.format == Format::Obj ? ".mtl" : ".bin");
  const std::string companionPath = PathDir(job.output) + companionName;
  std::string err, companionErr;
  // A target that cannot be written is found before the input is read.
  // What the checks find missing is written without looking again.
  TargetSeen outputSeen, companionSeen;
  WriteOutcome w = CheckNewTarget(job.output, opt.force, err, outputSeen);
  const WriteOutcome wc = pair ? CheckNewTarget(companionPath, opt.force, companionErr, companionSeen)
                               : WriteOutcome::Written;
  // The input is typed by its content, so "model.obj" may hold OBT text: it never becomes its own output.
  InputLook input;
  if (!toStdout && IsTheInput(job.input, job.output, outputSeen, &input))
    return Fail(job.output, "is the input itself; not replaced");
  if (pair && IsTheInput(job.input, companionPath, companionSeen, &input))
    return Fail(companionPath, "is the input itself; not replaced");
  if (w != WriteOutcome::Written) return Outcome(w, job.output, err);
  if (wc != WriteOutcome::Written) return Outcome(wc, companionPath, companionErr);
  // A new companion belongs to its main file: an end of the run before that is in place removes it.
  const bool companionIsNew = pair && companionSeen.kind == TargetSeen::Missing;
  const int companionSlot = companionIsNew ? ZoxTempFileAdd(companionPath.c_str()) : -1;
  struct Forget {
    int slot;
    ~Forget() { ZoxTempFileForget(slot); }
  } forgetCompanion{companionSlot};

  if (opt.format == Format::Stl && !toStdout && job.typ == RAW) return StreamedStl(job, opt, outputSeen);
  if (opt.format == Format::Ply && !toStdout && job.typ == RAW && !imported) return StreamedPly(job, opt, outputSeen);

  Mesh mesh;
  // The menu's writers read the page store: they need no mesh.
  // An imported object becomes RAW from its mesh: the menu's RAW writer reads OBT objects only.
  const bool menu = opt.format == Format::Obt || (opt.format == Format::Raw && !imported);
  ReadRequest q;
  q.path = job.input;
  q.typ = job.typ;
  q.modus = menu ? Konvertieren : Lesen;
  q.mesh = menu ? nullptr : &mesh;
  q.countPagesOnly = !menu;   // the exporters read the mesh alone
  q.packedMesh = true;
  DirRec row;
  const ReadResult read = ReadObject(q, row);
  if (!read.done) return ReadFault(job, read);
  // A file that holds no triangle is no object, whatever it was read as (a text, random bytes).
  if (menu ? DEckAnz == 0 && DEckAnzObt == 0 : !HasTriangles(mesh)) {
    FreeHandle();
    return Fail(job.input, "no triangles");
  }
  if (menu) return WriteByMenuWriter(job, opt);
  FreeHandle();
  // The reader's room for the most triangles the file could hold is not filled now: the large
  // pages it was given in hold up to 2 MB of it in memory, while the exporters need the memory.
  for (MeshObject& o : mesh.objects) o.triangles.ReleaseSpare();
  const std::string beyond = BeyondFormat(mesh, opt.format);
  if (!beyond.empty()) return Fail(job.input, beyond);

  if (opt.format != Format::Raw) MeshNamesToUtf8(mesh);   // RAW text stays code page 437
  const ExportOptions eo = ExportOptionsOf(opt);
  std::string bytes, companion;
  // The large meshes' formats go to the file in pieces as they are made: the whole file is never
  // held beside the mesh. On standard output the obj loses its library line first.
  const bool pieces = !toStdout && (opt.format == Format::Obj || opt.format == Format::Stl ||
                                    opt.format == Format::Ply || opt.format == Format::Glb);
  auto exportTo = [&](std::string& out, const Spill& spill) {
    std::string library;   // made apart, before
    switch (opt.format) {
      case Format::Obj: WriteObj(mesh, eo, companionName, out, library, spill); break;
      case Format::Stl: WriteStl(mesh, eo, out, spill); break;
      case Format::Ply: WritePly(mesh, eo, out, spill); break;
      case Format::Glb: WriteGlb(mesh, eo, out, spill); break;
      default: break;
    }
  };
  const OutputFiller streamed = [&](DosTextFile& file, std::string&) {
    std::string out;
    out.reserve(kPiece + 4096);
    exportTo(out, Spill{[&](const std::string& piece) { file.Write(piece); }, kPiece});
    file.Write(out);
    return true;
  };
  switch (opt.format) {
    case Format::Obj:
      if (pieces) WriteMtl(mesh, companion);
      else WriteObj(mesh, eo, companionName, bytes, companion);
      break;
    case Format::Stl:
    case Format::Ply:
    case Format::Glb:
      if (!pieces) exportTo(bytes, {});
      break;
    case Format::Gltf: WriteGltf(mesh, eo, companionName, bytes, companion); break;
    case Format::Dxf: WriteDxf(mesh, eo, bytes); break;
    case Format::Pov: WritePov(mesh, bytes); break;
    case Format::Raw: MeshRawText(mesh, bytes); break;
    default: return Fail(job.input, "format not built");
  }
  if (toStdout && opt.format == Format::Obj) {
    // Alone on standard output the obj names no library: there is none beside it.
    const size_t at = bytes.find("\nmtllib ");
    if (at != std::string::npos) bytes.erase(at + 1, bytes.find('\n', at + 1) - at);
  }
  if (!pieces) mesh = Mesh();   // the bytes are made: the object's memory goes before the write
  if (pair) {
    // The two files land together or not at all; a new companion stays on the list of files an
    // end removes until its main file is in place too, and goes with a main file that fails.
    std::string which;
    OutputBytes main{job.output, std::move(bytes), outputSeen};
    if (pieces) main.fill = streamed;
    const auto result = [companionSlot, companionIsNew, companionPath, output = job.output](
                            WriteOutcome w, const std::string& which, const std::string& err) {
      ZoxTempFileForget(companionSlot);
      if (w != WriteOutcome::Written && companionIsNew && which == output) unlink(companionPath.c_str());
      return Outcome(w, which, err);
    };
    w = WriteOutputs({{companionPath, std::move(companion), companionSeen}, std::move(main)}, opt.force, err, which,
                     [companionSlot] { ZoxTempFileForget(companionSlot); }, ResultLater(result));
    forgetCompanion.slot = -1;
    return w == WriteOutcome::Held ? HeldJob() : result(w, which, err);
  }
  const auto result = [output = job.output](WriteOutcome w, const std::string&, const std::string& err) {
    return Outcome(w, output, err);
  };
  w = pieces ? WriteOutputPieces(job.output, opt.force, streamed, err, outputSeen, ResultLater(result))
             : WriteOutput(job.output, bytes, opt.force, err, outputSeen, {}, ResultLater(result));
  return w == WriteOutcome::Held ? HeldJob() : result(w, job.output, err);
}

std::vector<JobResult> LandHeldJobs() {
  LandHeldOutputs();
  return std::exchange(gLanded, {});
}
