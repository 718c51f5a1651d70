// The RAW reader: reads one RAW file (or a file of the importer's formats, as RAW) into the page
// store, completes its directory row, and hands a fault back in the result.
#pragma once
#include <string>
#include "state/types.h"
#include "model/readrequest.h"

struct DirRec;

extern Longint RAWKomma2;
extern Word MaxRAWFarbe;
extern Word RAWFarbe;
constexpr Longint RAWKomma = 10000;
// Decimal places of the store's fixed point for the RAW file last read: 4 (units of RAWKomma), or
// fewer (also below 0) for a file whose coordinates times 10000 do not fit 32 bits.
extern Integer RAWStellen;
constexpr Word PunktStep = 3;

// The RAW file at q.path into the page store (empty before), completing row (counts, an empty
// version; OBTTyp Fehler on a fault, the store then empty). Never ends the program.
ReadResult ReadRAWDatei(const ReadRequest& q, DirRec& row);
// The line loop of one pass: every line of the open file f into the page store and q.mesh.
void ReadPunkteRAW(const ReadRequest& q, ReadResult& e);
void SetMinMaxRAW();
