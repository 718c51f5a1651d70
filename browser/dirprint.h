// The browser loop.
#pragma once

void DirPrint();
// The screen rebuild of the browser on a cleared screen: the help lines of the mode, the list
// grid in its colour and the nine cells from AktDirPos. Needs the message window set (DirPrint).
void DirNeuaufbau();
