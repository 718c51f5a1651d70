// Screen snapshots: gScreen as an 8-bit palette PNG (pixel value = colour number, PLTE = the
// 256 registers in force), written with libpng.
#pragma once
#include <string>

// False when the file cannot be written.
bool WriteSnapshot(const std::string& path);
