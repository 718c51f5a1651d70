// The line scanner both object readers share: reads numbers, rests of lines and whole lines
// straight from the buffer of the object file f (model/objekt.h) with the DOS text-file rules,
// widened to the line ends of other systems (a line ends at CR LF, at LF alone or at CR alone;
// Ctrl-Z ends the file; a UTF-8 byte-order mark at the start is skipped) and counts lines. Owns
// ScanZeile and ScanRefills; its numbers are converted by model/decimal.h, its whole lines read by
// model/widelines.h where the processor allows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "state/types.h"

// 1-based number of the line holding the read position (line ends taken so far + 1).
extern Longint ScanZeile;
// How often the buffer has been refilled since the file was opened: a read that saw no refill
// still finds its bytes in the buffer.
extern Longint ScanRefills;

// Starts scanning f, which has just been opened: line 1.
void ScanStart();
// Closes f, opens path for reading through ReadBuf (BufMax bytes) and starts scanning it; false
// when it cannot be opened (gone, a directory, no permission). Skips a byte-order mark.
bool ScanOpen(const std::string& path);
// Skips every character of code 32 or below, line ends included; false at the end of the file.
bool ScanSkipBlanks();
// Reads a signed 32-bit integer: optional + or -, then decimal digits or $ and hex digits, filling
// the whole run up to the next character of code 32 or below. At the end of the file v is 0 and
// the read counts as good. False (v 0) when the run is not such a number or does not fit.
bool ScanLong(Longint& v);
// Reads a real: optional sign, digits with an optional point (one side may lack digits), optional
// E or e with a signed integer exponent; the whole run. v is the correctly rounded double (an
// overflow gives an infinity, an underflow 0). At the end of the file v is 0 and the read is good.
bool ScanReal(double& v);
// The fast path for a whole line: when the current line lies in the buffer and holds count good
// numbers (as ScanLong / ScanReal read them) before its line end, stores them in v, points rest at
// what follows the last number up to the line end (restLen bytes, valid until the next scan),
// leaves the read position at the line end and returns true. Otherwise returns false and takes
// nothing: the caller then reads number by number, with the same result.
bool ScanLineLongs(Longint* v, int count, const char*& rest, size_t& restLen);
bool ScanLineReals(double* v, int count, const char*& rest, size_t& restLen);
// Runs of plain integer lines for the readers' loops, where the wide registers are there (else
// 0): from the read position, up to maxLines whole lines in the buffer, each of exactly count
// integers of up to nine digits, number k within [lo[k], hi[k]], then only spaces and the line
// end. Stores count numbers a line, takes the lines with their ends (ScanZeile counts them) and
// returns how many; the first other line is left untaken. What it reads is what ScanLineLongs and
// ScanSkipLine would.
int ScanPlainLongs(Longint* v, int count, const Longint* lo, const Longint* hi, int maxLines);
// The same for lines of count reals (up to fifteen digits, no exponent), whose rest must be empty
// or not go on with a digit after its first character (so it holds no more numbers); rest and
// restLen receive it for each line, valid until the next scan.
int ScanPlainReals(double* v, int count, int maxLines, const char** rest, size_t* restLen);
// Copies at most cap characters of what is left of the current line (not its end) to out and takes
// them; returns how many.
size_t ScanRest(char* out, size_t cap);
// Copies what is left of the current line (not its end) to s without taking it, at most cap
// characters and as far as the buffer holds it; false when the buffer ends before the line does.
bool ScanPeekLine(std::string& s, size_t cap);
// Takes the rest of the line with its line end (Pascal's Readln).
void ScanSkipLine();
// Reads the rest of the line into s, cut to cap characters, and goes to the next line; returns
// the line's full length.
size_t ScanReadLine(std::string& s, size_t cap);
