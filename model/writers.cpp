// The object writers: RAW2OBT writes the RAW object in the page store as an OBT file, Konv2RAW the
// OBT object as a RAW file, both through the object file f and the caller's ReadBuf (their texts,
// WriteObtText and WriteRawText, go into any file opened for writing). Owns the
// number formats of the written text; leans on the page store (model/objekt.h) and ZoomReal.
#include "model/writers.h"

#include <cmath>
#include <string>

#include "state/settings.h"
#include "model/objekt.h"
#include "model/viewtransform.h"

char* PutInt(char* p, int64_t v) {
  uint64_t a = v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v);
  if (v < 0) *p++ = '-';
  char tmp[20];
  int n = 0;
  do {
    tmp[n++] = char('0' + a % 10);
    a /= 10;
  } while (a != 0);
  while (n > 0) *p++ = tmp[--n];
  return p;
}

// |num| / |den| rounded at `scale` (1 or 100000), halves away from zero, in whole units of 1/scale.
static uint64_t RoundedMagnitude(int64_t num, int64_t den, uint64_t scale) {
  uint64_t a = num < 0 ? uint64_t(0) - uint64_t(num) : uint64_t(num);
  uint64_t d = den < 0 ? uint64_t(0) - uint64_t(den) : uint64_t(den);
  a *= scale;
  uint64_t q = a / d, r = a % d;
  if (r >= d - r) ++q;   // r / d >= 1/2: halves go away from zero
  return q;
}

char* PutReal0(char* p, int64_t num, int64_t den) {
  uint64_t q = RoundedMagnitude(num, den, 1);
  // A value between -0.5 and 0 keeps its sign: "-0".
  if ((num < 0) != (den < 0) && num != 0) *p++ = '-';
  return PutInt(p, int64_t(q));
}

char* PutReal5(char* p, int64_t num, int64_t den) {
  uint64_t q = RoundedMagnitude(num, den, 100000);
  // 0 divided by a negative number is minus zero, and is written with its sign.
  bool neg = num == 0 ? den < 0 : (num < 0) != (den < 0);
  if (neg) *p++ = '-';
  p = PutInt(p, int64_t(q / 100000));
  *p++ = '.';
  uint64_t frac = q % 100000;
  for (int i = 4; i >= 0; --i) {
    p[i] = char('0' + frac % 10);
    frac /= 10;
  }
  return p + 5;
}

// A real value rounded to a whole number, halves away from zero, "-0" kept.
static char* PutReal0D(char* p, double v) {
  double r = std::round(v);
  if (v < 0) *p++ = '-';
  return PutInt(p, int64_t(std::fabs(r)));
}

// How store coordinates become OBT coordinates: X / ZoomReal. ZoomReal is 1 or M / 32767 with M the
// largest coordinate magnitude; then X / ZoomReal is exactly X * 32767 / M, and rounding that
// fraction keeps halves that the binary quotient would miss by one unit in the last place.
struct Scale {
  bool exact = true;
  int64_t num = 1, den = 1;
};

static Scale ScaleOf(double zoom) {
  Scale s;
  if (zoom == 1.0) return s;
  double m = std::round(zoom * 32767.0);
  if (m >= 1 && m <= 4294967296.0 && std::fabs(m / 32767.0 - zoom) <= zoom * 1e-12) {
    s.num = 32767;
    s.den = int64_t(m);
  } else {
    s.exact = false;
  }
  return s;
}

static char* PutScaled(char* p, Longint v, const Scale& s, double zoom) {
  if (!s.exact) return PutReal0D(p, v / zoom);
  if (s.den == 1) return PutInt(p, v);
  return PutReal0(p, int64_t(v) * s.num, s.den);
}

// The name is cut as the DOS program cut it, but never inside a character, and an existing entry
// whose name differs only in case is the file DOS would have replaced: it is written under its own
// name, so no second file appears beside it. What may be replaced decides the safe write.
static bool OpenTarget(const std::string& ZielName, OTyp typ, std::string& err) {
  std::string path = DosExistingName(OBTPath + DosCutName(ZielName, 8) + KonvArr[typ].Ext);
  return f.OpenWrite(path, ReadBuf, BufMax, err);
}

static void WriteLine(DosTextFile& out, const std::string& s) {
  out.Write(s);
  out.Write("\r\n", 2);
}

static void WriteIntLine(DosTextFile& out, int64_t v) {
  char line[24];
  char* p = PutInt(line, v);
  *p++ = '\r';
  *p++ = '\n';
  out.Write(line, size_t(p - line));
}

bool RAW2OBT(const std::string& ZielName, std::string& err) {
  if (!OpenTarget(ZielName, OBT, err)) return false;
  WriteObtText(f);
  return f.Commit(err);
}

bool Konv2RAW(const std::string& ZielName, std::string& err) {
  if (!OpenTarget(ZielName, RAW, err)) return false;
  WriteRawText(f);
  return f.Commit(err);
}

void WriteObtText(DosTextFile& out) {
  WriteLine(out, KonvArr[OBT].Kopf1);
  WriteLine(out, KonvArr[OBT].Kopf2);
  WriteIntLine(out, PunktAnzOBT);

  const double zoom = ZoomReal;
  const Scale s = ScaleOf(zoom);
  char line[96];
  Longint rest = PunktAnzOBT;
  for (Longint p = 0; p < PPageAnz && rest > 0; ++p) {
    LoadPunktPage(p, "Move Real PRec");
    for (Longint slot = 0; slot < RAWPunktMaxFrame && rest > 0; ++slot, --rest) {
      const RAWRec& r = RRec[slot];
      char* q = PutScaled(line, r.X, s, zoom);
      *q++ = ' ';
      q = PutScaled(q, r.Y, s, zoom);
      *q++ = ' ';
      q = PutScaled(q, r.Z, s, zoom);
      *q++ = '\r';
      *q++ = '\n';
      out.Write(line, size_t(q - line));
    }
  }

  WriteIntLine(out, DEckAnzObt);
  const Word hoechste = Word(KonvArr[OBT].MaxFarben - 1);
  rest = PunktAnzOBT;
  Longint n = 0;   // points passed so far
  for (Longint p = 0; p < PPageAnz && rest > 0; ++p) {
    LoadPunktPage(p, "Move Real PRec");
    for (Longint slot = 0; slot < RAWPunktMaxFrame && rest > 0; ++slot, --rest) {
      if (++n % 3 != 0) continue;
      Byte farbe = RRec[slot].Farbe;
      if (farbe > hoechste) farbe = 0;
      char* q = PutInt(line, n - 3);
      *q++ = ' ';
      q = PutInt(q, n - 2);
      *q++ = ' ';
      q = PutInt(q, n - 1);
      *q++ = ' ';
      q = PutInt(q, farbe);
      *q++ = '\r';
      *q++ = '\n';
      out.Write(line, size_t(q - line));
    }
  }
}

void WriteRawText(DosTextFile& out) {
  const std::string& textur = KonvArr[RAW].Kopf1;
  const int64_t komma = int64_t(RAWKommaKonv);
  char line[160];
  DEckAnz = DEckAnzObt;
  for (Integer p = 0; p < DPageAnz && DEckAnz > 0; ++p) {
    LoadDEckPage(p, "Move Real DRec");
    for (Longint slot = 0; slot < DreieckMaxFrame && DEckAnz > 0; ++slot) {
      const DEckRec& d = DRec[slot];
      GetPunktOffsetBig(d.DPunkt1, PRec1);
      GetPunktOffsetBig(d.DPunkt2, PRec2);
      GetPunktOffsetBig(d.DPunkt3, PRec3);
      char* q = line;
      for (const PunktRec* e : {&PRec1, &PRec2, &PRec3}) {
        q = PutReal5(q, e->X, komma);
        *q++ = ' ';
        q = PutReal5(q, e->Y, komma);
        *q++ = ' ';
        // The store holds -Z: dividing by -100 gives back the file's Z.
        q = PutReal5(q, e->Z, -komma);
        *q++ = ' ';
      }
      for (char c : textur) *q++ = c;
      q = PutInt(q, d.Farbe);
      *q++ = '\r';
      *q++ = '\n';
      out.Write(line, size_t(q - line));
      DEckAnz -= 1;
    }
  }
}
