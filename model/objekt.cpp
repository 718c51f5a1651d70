// The page store: working frames, handle tables, the object's program-wide variables, page
// moves through the extended-memory service, and the fatal-error exit.
#include "model/objekt.h"

#include "model/dirtable.h"
#include "platform/console.h"
#include "platform/process.h"

Byte* Frame0 = nullptr;
Byte* Frame1 = nullptr;
PunktRec* PRec = nullptr;
RAWRec* RRec = nullptr;
DEckRec* DRec = nullptr;

std::vector<Word> PHandleArr(MaxPHandle, 0xFFFF);
Word DHandleArr[MaxDHAndle] = {};
uint32_t PunktSeitenStand = 0;
bool SeitenNurZaehlen = false;

Longint PPageAnz = 0;
Integer DPageAnz = 0;
Longint PPageCount = 0, DPageCount = 0;
Longint PunktCount = 0, DEckCount = 0;
Longint PunktAnz = 0, PunktAnzOBT = 0, DEckAnz = 0, DEckAnzObt = 0;
Longint Xmin = 0, Xmax = 0, Ymin = 0, Ymax = 0, Zmin = 0, Zmax = 0;
PunktRec PRec1 = {}, PRec2 = {}, PRec3 = {};
Longint P1 = 0, P2 = 0, P3 = 0;
ExtMemPtr PQ = 0, PZ = 0, DQ = 0, DZ = 0;
Word XmsErr = 0;
Word FStep = 0;
Word ReadStep = 0;
bool ReadError = false;
Byte* ReadBuf = nullptr;
DosTextFile f;

const KonvRec KonvArr[3] = {
    {"", 0, 0, 0, "", ""},
    {".OBT", 60000, 60000, 8, "HM_OBT", "1.000000"},
    {".RAW", 2147483640, 2147483640, 100, "qx_Textur", ""},
};

// What the store holds, released by every end of the program: the key script running out, the
// window closed and a terminating signal end it from wherever it waits.
static void ReleaseStore() {
  // Quietly: an end in the middle of a read finds the page counts set for pages still to come,
  // and a refused release of those is nothing to tell the user.
  for (Longint i = 0; i < PPageAnz; ++i) FreeExtMem(PHandleArr[size_t(i)]);
  for (Integer i = 0; i < DPageAnz; ++i) FreeExtMem(DHandleArr[i]);
  PPageAnz = 0;
  DPageAnz = 0;
  FreeFrames();
  FreeDirTable();
  f.Close();
}

void AllocFrames() {
  ZoxAtExit(ReleaseStore);
  if (!Frame0) Frame0 = new Byte[PageSize];
  if (!Frame1) Frame1 = new Byte[PageSize];
  PRec = reinterpret_cast<PunktRec*>(Frame0);
  RRec = reinterpret_cast<RAWRec*>(Frame0);
  DRec = reinterpret_cast<DEckRec*>(Frame1);
  PHandleArr.assign(MaxPHandle, 0xFFFF);
  for (Word& h : DHandleArr) h = 0xFFFF;
}

void FreeFrames() {
  delete[] Frame0;
  delete[] Frame1;
  Frame0 = Frame1 = nullptr;
  PRec = nullptr;
  RRec = nullptr;
  DRec = nullptr;
}

// Allocates a block for the frame and moves it there. countVar is the page count FreeHandle
// walks: it is set to cover the page just allocated before the move can fail.
template <typename Count>
static void StorePage(Word& handle, Longint page, Count& countVar, Byte* frame, ExtMemPtr& q, ExtMemPtr& z) {
  if (SeitenNurZaehlen) {
    handle = 0;
    return;
  }
  XmsErr = AllocateExtMem(PageSizekb, handle);
  if (XmsErr != 0) {
    countVar = Count(page);
    FatalEnde("Allocate PRec " + XmsErrorString(Byte(XmsErr)));
  }
  q = RealPtr(frame);
  z = 0;
  XmsErr = MoveExtMemBlock(PageSize, 0, q, handle, z);
  if (XmsErr != 0) {
    countVar = Count(page + 1);
    FatalEnde("Move XMS PRec " + XmsErrorString(Byte(XmsErr)));
  }
}

void StorePunktPage(Longint page) {
  ++PunktSeitenStand;
  // The handle table grows with the object, so that RAW objects of more than 64 pages load.
  if (size_t(page) >= PHandleArr.size()) PHandleArr.resize(size_t(page) + 1, 0xFFFF);
  StorePage(PHandleArr[size_t(page)], page, PPageAnz, Frame0, PQ, PZ);
}

void StoreDEckPage(Longint page) { StorePage(DHandleArr[page], page, DPageAnz, Frame1, DQ, DZ); }

static void LoadPage(Word handle, Byte* frame, ExtMemPtr& q, ExtMemPtr& z, const char* errText) {
  q = 0;
  z = RealPtr(frame);
  XmsErr = MoveExtMemBlock(PageSize, handle, q, 0, z);
  if (XmsErr != 0) FatalEnde(errText + XmsErrorString(Byte(XmsErr)));
}

void LoadPunktPage(Longint page, const char* errText) {
  LoadPage(PHandleArr[size_t(page)], Frame0, PQ, PZ, errText);
}

void LoadDEckPage(Longint page, const char* errText) { LoadPage(DHandleArr[page], Frame1, DQ, DZ, errText); }

const Byte* ReadPunktPage(Longint page, const char* errText, bool& inFrame) {
  if (const uint8_t* b = ExtMemView(PHandleArr[size_t(page)], PageSize)) {
    inFrame = false;
    return b;
  }
  LoadPunktPage(page, errText);
  inFrame = true;
  return Frame0;
}

void GetPunktOffsetBig(Word Nr, PunktRec& Punkt) {
  Longint page = Nr / PunktMaxFrame;
  PZ = RealPtr(&Punkt);
  PQ = ExtMemPtr(Nr - page * PunktMaxFrame) * sizeof(PunktRec);
  XmsErr = MoveExtMemBlock(sizeof(PunktRec), PHandleArr[size_t(page)], PQ, 0, PZ);
  if (XmsErr != 0) FatalEnde("Move Real BIG PRec" + XmsErrorString(Byte(XmsErr)));
}

void FreeHandle() {
  ++PunktSeitenStand;
  auto release = [](Word h) {
    if (h == 0) return;   // a page counted and not kept
    XmsErr = FreeExtMem(h);
    if (XmsErr != 0) {
      RunCloseGraphHook();   // closes graphics
      ConWriteLn("Free : " + XmsErrorString(Byte(XmsErr)));
    }
  };
  for (Longint i = 0; i < PPageAnz; ++i) release(PHandleArr[size_t(i)]);
  for (Integer i = 0; i < DPageAnz; ++i) release(DHandleArr[i]);
  PPageAnz = 0;
  DPageAnz = 0;
}

void FEnde() {
  FreeFrames();
  FreeDirTable();
  FreeHandle();
  f.Close();
  ConWriteLn("Ende");
  ZoxExit(1);
}

void FatalEnde(const std::string& msg) {
  RunCloseGraphHook();   // graphics registered its close there
  ConWriteLn(msg);
  FEnde();
}
