// The four-side view (the screen split by a cross into four fitted views) and the list grid.
#pragma once

void PrintS4OBT();
void Gitter();
