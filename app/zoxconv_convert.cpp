// One conversion: the object read by LoadMesh, its names made UTF-8, the exporter's bytes
// written safely; obt and raw are the conversion menu writers' texts from the page store.
#include "app/zoxconv_convert.h"

#include <unistd.h>

#include <cfloat>
#include <cmath>

#include "state/settings.h"
#include "app/zoxconv_pictures.h"
#include "app/zoxconv_write.h"
#include "model/dirtable.h"
#include "export/formats.h"
#include "model/mesh.h"
#include "model/objekt.h"
#include "model/writers.h"
#include "platform/dosfiles.h"
#include "platform/process.h"

namespace {

JobResult Fail(const std::string& where, const std::string& what) {
  return {JobStatus::Failed, where + ": " + what};
}

JobResult Outcome(WriteOutcome w, const std::string& path, const std::string& err) {
  if (w == WriteOutcome::Written) return {JobStatus::Converted, ""};
  return Fail(path, err);
}

// obt and raw: the bytes the conversion menu writes, by its writers' texts on the store as
// LoadMesh left it (read as the menu reads it), put straight under the target's own name.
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

// Coordinates a format cannot hold: stl, ply and glb store 32-bit floats; the pov scene's camera
// and light lie a few times the object's size away. "" when the mesh fits.
std::string BeyondFormat(const Mesh& mesh, Format f) {
  double largest = 0;
  for (const MeshObject& o : mesh.objects)
    for (const MeshTriangle& t : o.triangles)
      for (const auto& corner : t.v)
        for (double v : corner) largest = std::max(largest, std::fabs(v));
  if (!std::isfinite(largest)) return "a coordinate is not a finite number";
  const bool floats = f == Format::Stl || f == Format::Ply || f == Format::Glb;
  if (floats && largest > double(FLT_MAX))
    return "coordinates beyond the range of the 32-bit floats this format stores (at most 3.4e38)";
  if (f == Format::Pov && largest > DBL_MAX / 64) return "coordinates too large for a POV-Ray scene's camera";
  return "";
}

}  // namespace

void StartConverting() {
  SetDefaults();
  AllocFrames();
  AllocDirTable();
}

JobResult ConvertJob(const Job& job, const Options& opt) {
  if (opt.format == Format::Png) {
    std::string message;
    return PictureJob(job, opt, message) ? JobResult{JobStatus::Converted, ""} : JobResult{JobStatus::Failed, message};
  }
  if ((opt.format == Format::Obt && job.typ == OBT) || (opt.format == Format::Raw && job.typ == RAW))
    return {JobStatus::Skipped, job.input + ": is " + (job.typ == OBT ? "OBT" : "RAW") + " already; skipped"};
  // The input is typed by its content, so "model.obj" may hold OBT text: it never becomes its own output.
  const std::string mtlPath = DirOf(job.output) + StemOf(job.output) + ".mtl";
  for (const std::string& out : {job.output, mtlPath}) {
    if (out == mtlPath && opt.format != Format::Obj) break;
    if (SameFile(job.input, out)) return Fail(out, "is the input itself; not replaced");
  }
  std::string err;
  // A target that cannot be written is found before the input is read.
  WriteOutcome w = CheckTarget(job.output, opt.force, err);
  if (w != WriteOutcome::Written) return Outcome(w, job.output, err);
  bool mtlExisted = false;
  if (opt.format == Format::Obj) {
    mtlExisted = access(mtlPath.c_str(), F_OK) == 0;
    w = CheckTarget(mtlPath, opt.force, err);
    if (w != WriteOutcome::Written) return Outcome(w, mtlPath, err);
  }
  // A new .mtl belongs to its .obj: an end of the run before the .obj is in place removes it.
  const int mtlSlot = opt.format == Format::Obj && !mtlExisted ? ZoxTempFileAdd(mtlPath.c_str()) : -1;
  struct Forget {
    int slot;
    ~Forget() { ZoxTempFileForget(slot); }
  } forgetMtl{mtlSlot};

  Mesh mesh;
  std::string fault;
  Longint line = 0;
  // The menu's writers read the page store: they need no mesh.
  const bool menu = opt.format == Format::Obt || opt.format == Format::Raw;
  const bool loaded = LoadMesh(job.input, job.typ, menu ? nullptr : &mesh, fault, line, menu ? Konvertieren : Lesen);
  if (!loaded) return Fail(line > 0 ? job.input + ":" + std::to_string(line) : job.input, fault);
  if (menu) return WriteByMenuWriter(job, opt);
  FreeHandle();
  const std::string beyond = BeyondFormat(mesh, opt.format);
  if (!beyond.empty()) return Fail(job.input, beyond);

  MeshNamesToUtf8(mesh);
  std::string bytes;
  switch (opt.format) {
    case Format::Obj: {
      std::string mtl;
      WriteObj(mesh, opt.weld, StemOf(job.output) + ".mtl", bytes, mtl);
      mesh = Mesh();
      // The .obj and its .mtl are replaced together or not at all.
      std::string which;
      // The new .mtl stays on the list of files an end removes until its .obj is in place too.
      w = WriteOutputs({{mtlPath, std::move(mtl)}, {job.output, std::move(bytes)}}, opt.force, err, which,
                       [&] { ZoxTempFileForget(mtlSlot); });
      forgetMtl.slot = -1;
      ZoxTempFileForget(mtlSlot);
      if (w != WriteOutcome::Written && !mtlExisted && which == job.output) unlink(mtlPath.c_str());
      return Outcome(w, which, err);
    }
    case Format::Stl: WriteStl(mesh, bytes); break;
    case Format::Ply: WritePly(mesh, opt.weld, bytes); break;
    case Format::Glb: WriteGlb(mesh, opt.weld, bytes); break;
    case Format::Dxf: WriteDxf(mesh, bytes); break;
    case Format::Pov: WritePov(mesh, bytes); break;
    default: return Fail(job.input, "format not built");
  }
  mesh = Mesh();   // the bytes are made: the object's memory goes before the write
  w = WriteOutput(job.output, bytes, opt.force, err);
  return Outcome(w, job.output, err);
}
