// The object writers: the loaded RAW object as an OBT file, the loaded OBT object as a RAW file.
#pragma once
#include <cstdint>
#include <string>

struct DosTextFile;

constexpr double RAWKommaKonv = 100;

// Both write OBTPath + the first 8 bytes of ZielName (never half a character) + the target
// extension through the safe write of the file services, onto an existing entry whose name
// differs only in case if there is one; false when the write was refused (err then says why; an
// existing target stays as it was).
bool RAW2OBT(const std::string& ZielName, std::string& err);
bool Konv2RAW(const std::string& ZielName, std::string& err);
// The texts RAW2OBT and Konv2RAW write, from the page store as they find it, into out, opened for
// writing by the caller, who commits it (zoxconv writes them under names of its own).
void WriteObtText(DosTextFile& out);
void WriteRawText(DosTextFile& out);

// The number formats of the written text, on the exact value num / den (den not 0), so that a
// half is a half whatever binary fractions would make of it. Each writes at p and returns the end.
// A whole number, halves away from zero; a negative value that rounds to 0 gives "-0".
char* PutReal0(char* p, int64_t num, int64_t den);
// Five decimals, halves away from zero at the fifth; "-" before every negative value, and before
// the zero of 0 / a negative den (as a real division gives minus zero).
char* PutReal5(char* p, int64_t num, int64_t den);
// Decimal digits, "-" before a negative value.
char* PutInt(char* p, int64_t v);
