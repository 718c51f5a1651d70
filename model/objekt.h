// The object model and the page store: the three records, pages of 64512 bytes held in
// extended-memory blocks and moved through the two working frames, the object's counts and
// bounding box, the format table, and the fatal-error exit. Leans on model/xms.h.
#pragma once
#include <string>
#include <vector>
#include "state/types.h"
#include "model/xms.h"
#include "platform/dosfiles.h"

#pragma pack(push, 1)
struct PunktRec { Integer X, Y, Z; Byte Farbe; Byte dummy; };
struct DEckRec { Word DPunkt1, DPunkt2, DPunkt3; Byte Farbe; };
struct RAWRec { Longint X, Y, Z; Byte Farbe; };
#pragma pack(pop)
static_assert(sizeof(PunktRec) == 8 && sizeof(DEckRec) == 7 && sizeof(RAWRec) == 13);

constexpr Longint PunktMaxFrame = 8064;
constexpr Longint DreieckMaxFrame = 9216;
constexpr Longint RAWPunktMaxFrame = 4962;
constexpr Longint PageSize = 64512;
constexpr Word PageSizekb = 63;
constexpr Longint BufMax = 32000;
constexpr int MaxPHandle = 64;
constexpr int MaxDHAndle = 64;
constexpr Longint MaxPunkt = 64 * PunktMaxFrame;
constexpr Longint MaxDEck = 64 * DreieckMaxFrame;

// The working frames. The point frame is seen as PRec (OBT points) and RRec (RAW points), the
// triangle frame as DRec; the arrays are indexed from 0, so slot s is [s - 1].
extern Byte* Frame0;
extern Byte* Frame1;
extern PunktRec* PRec;
extern RAWRec* RRec;
extern DEckRec* DRec;
// Obtains both frames (start-up) and releases them (the end, FEnde).
void AllocFrames();
void FreeFrames();

// Handle of point page p and triangle page p. The point table starts with 64 entries and grows as
// a RAW object needs more pages; the triangle table stays at 64 (the OBT limits keep it small).
extern std::vector<Word> PHandleArr;
extern Word DHandleArr[MaxDHAndle];
// Counts the changes of the point pages (a page stored, the store released), so that a drawer
// may keep what it made of them from one drawing to the next.
extern uint32_t PunktSeitenStand;
// While set, the readers' pages are counted and not kept: a reading for a mesh alone (zoxconv's
// exporters) takes no extended memory and moves nothing. Such a page has handle 0, which
// FreeHandle passes over. Set only by ReadObject (model/mesh.h), for the length of one read, from
// its request's countPagesOnly.
extern bool SeitenNurZaehlen;

extern Longint PPageAnz;   // point pages whose handles are valid (Longint: the table grows)
extern Integer DPageAnz;
extern Longint PPageCount, DPageCount;
extern Longint PunktCount, DEckCount;
extern Longint PunktAnz, PunktAnzOBT, DEckAnz, DEckAnzObt;
extern Longint Xmin, Xmax, Ymin, Ymax, Zmin, Zmax;
extern PunktRec PRec1, PRec2, PRec3;
extern Longint P1, P2, P3;
extern ExtMemPtr PQ, PZ, DQ, DZ;
extern Word XmsErr;
extern Word FStep;
extern Word ReadStep;
extern bool ReadError;
extern Byte* ReadBuf;         // the 32000-byte text buffer, provided by the caller of a reader or writer
extern DosTextFile f;         // the one object file

struct KonvRec {
  std::string Ext;
  Longint PunktMax;
  Longint DEckMax;
  Word MaxFarben;
  std::string Kopf1;
  std::string Kopf2;
};
extern const KonvRec KonvArr[3];   // indexed by OTyp: [OBT] and [RAW] (index Alle unused)

// Stores Frame0 (points) or Frame1 (triangles) as a new page: allocates a 63-KB block into
// PHandleArr[page] / DHandleArr[page] (growing PHandleArr when needed) and moves the whole frame.
// On failure: graphics closed, "Allocate PRec " / "Move XMS PRec " and the error text, FEnde.
// The caller has set PPageAnz / DPageAnz so that FreeHandle frees every page so far; this
// function counts the page just allocated in before it can fail on the move.
void StorePunktPage(Longint page);
void StoreDEckPage(Longint page);
// Loads point page p into Frame0 / triangle page p into Frame1; on failure the fatal path with
// the given text ("Move Real PRec", "Move Real DRec") followed directly by the error text.
void LoadPunktPage(Longint page, const char* errText);
void LoadDEckPage(Longint page, const char* errText);
// Point page p for reading: the block itself where the service lends it, so that nothing is
// copied; otherwise loaded into Frame0 as LoadPunktPage does (and fatal the same way).
// inFrame tells which: a drawer that must leave the page in Frame0 loads it at its end.
const Byte* ReadPunktPage(Longint page, const char* errText, bool& inFrame);

// Fetches OBT point Nr (0-based) straight from its page; fatal "Move Real BIG PRec" on failure.
void GetPunktOffsetBig(Word Nr, PunktRec& Punkt);
// Releases every page; reports a failed release with "Free : " and goes on.
void FreeHandle();
// The common exit after a fatal error: releases frames, table and pages, closes f, writes "Ende",
// ends with exit code 1.
[[noreturn]] void FEnde();
// The fatal path in one call: graphics closed, msg as one line on the text screen, FEnde.
[[noreturn]] void FatalEnde(const std::string& msg);
