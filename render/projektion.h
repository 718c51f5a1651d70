// Rotation and the three projections: turns the three points of one triangle (PRec1..PRec3)
// into screen points (DEckPunkte). Owns the sines and cosines and the procedure variable Koordinaten.
#pragma once
#include <cstddef>
#include "state/types.h"

struct PointType { Integer X, Y; };
struct PunktRec;

constexpr double Pi2Grad = 3.14159265358979323846 / 180.0;
constexpr double D3Faktor = 0.2;

extern double CosX, CosY, CosZ, SinX, SinY, SinZ;
extern PointType DEckPunkte[3];   // [0..2] are points 1..3
// The screen points before narrowing to 16 bits, for clipping lines far off the screen.
extern Longint DEckPunkteL[3][2];

using KoordiProc = void (*)();
extern KoordiProc Koordinaten;

void WinkelNeu();
void RotPunkt(PunktRec& Ziel, const PunktRec& Quelle);
void KoordinatenVorne();
void KoordinatenOben();
void KoordinatenRechts();
// Projects one point the way Koordinaten projects each of its three, into sx, sy (the values of
// DEckPunkteL); false when Koordinaten holds none of the three views. Lets a drawer project a
// point that many triangles share once per drawing. Leaves DEckPunkte[0] changed.
bool ProjiziereEinzeln(PunktRec& P, Longint& sx, Longint& sy);
// The same for n points at once, into sx[i], sy[i]; touches neither P nor DEckPunkte. Lets a
// drawer project a page of points in one tight loop.
bool ProjiziereFeld(const PunktRec* P, size_t n, Longint* sx, Longint* sy);
