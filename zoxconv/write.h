// The one place where zoxconv puts files on disk: complete or not at all, through the file
// services' safe write (platform/dosfiles), never replacing what it may not replace.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/wholefile.h"
#include "zoxconv/options.h"

struct DosTextFile;

// Held: the files wait, whole, to land with others (HoldOutputs); the outcome comes later.
enum class WriteOutcome { Written, Exists, Refused, Failed, Held };

// What a write that waited to land ended with, given when it lands: the outcome, the file a failure
// is about and its reason, as the write would have returned them.
using HeldDone = std::function<void(WriteOutcome w, const std::string& which, const std::string& err)>;

// May path receive an output? Exists: a file is there and force is off; Refused: a directory or
// anything else that is not a regular file is there (err says what). Written: go ahead.
// seen, when given, is set to what is at path (Missing when nothing at all), for the write to take.
WriteOutcome CheckTarget(const std::string& path, bool force, std::string& err, TargetSeen* seen = nullptr);
// The same for a target about to be written: a name its directory did not hold when this process
// first read that directory counts as missing without a look of its own (the write then finds
// whatever took the name since).
WriteOutcome CheckNewTarget(const std::string& path, bool force, std::string& err, TargetSeen& seen);
// Writes path: CheckTarget first, then fill puts the bytes into the file opened for them (false
// with err set: nothing is written). The file lands on path only when all of it was written; a
// replaced file keeps its rights, owner and group; without force an entry that appeared under the
// name meanwhile stays. On any failure the old file (if any) is as it was and no temporary file is left.
// An existing empty file under path (with force) is filled in place instead, once the whole
// output is made beside it, for thumbnail services that read back the file they made and hold.
// seen as for the write of bytes below.
using OutputFiller = std::function<bool(DosTextFile& out, std::string& err)>;
WriteOutcome WriteOutput(const std::string& path, bool force, const OutputFiller& fill, std::string& err,
                         const TargetSeen& seen = {});
// The same for bytes that fill hands over in large pieces (no buffer between them and the file),
// with seen as for the write of bytes below.
WriteOutcome WriteOutputPieces(const std::string& path, bool force, const OutputFiller& fill, std::string& err,
                               const TargetSeen& seen, const HeldDone& later = {});
// The same for bytes made already. seen: what a check of path just now found (missing, or a file
// that may be replaced), so that it is not looked at again. landed, when given, runs once the file
// is in place, before any signal can end the run. With later given (and for the pieces above) the
// file may wait to land with others: Held, and later gets the outcome when it lands.
WriteOutcome WriteOutput(const std::string& path, const std::string& bytes, bool force, std::string& err,
                         const TargetSeen& seen = {}, const std::function<void()>& landed = {},
                         const HeldDone& later = {});

// -o -: the output named "-" goes to fd (a copy of the standard output taken before the workers
// put theirs onto standard error). Until this is called "-" is a file name like any other.
void SetStandardOutput(int fd);
bool IsStandardOutput(const std::string& path);
// True when the standard output given is a pipe or socket whose reader has gone.
bool StandardOutputClosed();
// The formats whose output is one file (obj without its .mtl), as -o - can take them.
bool OneFileFormat(Format f);

// Files that belong together (an .obj and its .mtl): each written completely to its temporary
// file first, then all moved into place at once, so that a failure replaces none of them. which
// names the file a failure is about.
struct OutputBytes {
  std::string path, bytes;
  TargetSeen seen;      // what a check just now found, as for WriteOutput
  OutputFiller fill{};  // when set, puts the file's bytes in place of bytes (in large pieces)
};
// landed, when given, runs once all are in place, before any signal can end the run; later as for
// WriteOutput.
WriteOutcome WriteOutputs(const std::vector<OutputBytes>& files, bool force, std::string& err, std::string& which,
                          const std::function<void()>& landed = {}, const HeldDone& later = {});

// Outputs that land together. On a disk each output's sync waits for the device to flush its cache;
// files whose bytes all went out at once and are then synced together wait for it far less. So a
// write given later (while at most files are held, 0 by default: none) makes a small output's
// files whole without names and leaves them waiting; LandHeldOutputs then starts all their bytes
// on the way, syncs them on a few threads and names each output's files, as the write would have
// (each file synced before its name is given), and calls each later in the order held. A process
// that ends meanwhile leaves nothing: the files have no names, and any temporary name is on the
// list an end removes. Large outputs, outputs in memory only (nothing to sync) and writes given a
// buffer (the menu writers', the pictures') land at once.
void HoldOutputs(size_t files);
// True when outputs wait and should land now: as many as may be held, or the first has waited a while.
bool HeldOutputsDue();
void LandHeldOutputs();
// True when a and b are one file (the same device and inode), as an input and its output must not be.
bool SameFile(const std::string& a, const std::string& b);
// The same for an output of input after CheckTarget saw it as seen: a missing output needs no look,
// a present one (a regular file, no link) only one at the input, which look (when given) keeps for
// the input's other outputs.
struct InputLook {
  bool taken = false, there = false;
  struct stat st {};
};
bool IsTheInput(const std::string& input, const std::string& output, const TargetSeen& seen,
                InputLook* look = nullptr);
