// The object writers: the loaded RAW object as an OBT file, the loaded OBT object as a RAW file.
#pragma once
#include <string>

constexpr double RAWKommaKonv = 100;

// Both write OBTPath + the first 8 characters of ZielName + the target extension through a
// temporary file; false when the file system refused the write (err then says why; an existing
// target stays as it was).
bool RAW2OBT(const std::string& ZielName, std::string& err);
bool Konv2RAW(const std::string& ZielName, std::string& err);
