// The batch conversion: the menu and the conversion run over the marked rows.
#pragma once
#include "state/types.h"

void KonvertObjekte();
void KonvertOBT(OTyp ZielTyp);
