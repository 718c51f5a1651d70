// The browser loop.
#pragma once

void DirPrint();
