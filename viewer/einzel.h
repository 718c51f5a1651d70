// The single-object view loop and its status line.
#pragma once

void PrintEinzelOBT();
void StatusLine();
