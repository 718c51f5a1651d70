// The extended-memory service: an emulation of an XMS driver in the program's own memory, with
// its handles, 63-KB blocks, checked block moves and error codes. Pool size: ZOX_XMS_KB (KB,
// default 1048576); ZOX_XMS_KB=0 means no driver. Blocks take real memory only when allocated.
// A ZOX_XMS_KB that is no whole number of KB in range ends the run with a message and exit 2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "state/types.h"

// Handle 0 means conventional memory: the value is a real pointer; otherwise a byte offset in the block.
using ExtMemPtr = uintptr_t;
inline ExtMemPtr RealPtr(const void* p) { return reinterpret_cast<ExtMemPtr>(p); }

bool XmsInstalled();
// While set, told of every region of memory the blocks are carved from as it is taken from the
// system (untouched yet): a reader filling many blocks has its memory brought in on a thread.
extern void (*XmsNewRegion)(void* at, size_t bytes);
// On success stores the handle and returns 0; else the error code ($A0 pool used up, $A1 no handle left).
Byte AllocateExtMem(Word SizeInK, Word& XmsHandle);
// $A2 for a handle that is not allocated.
Byte FreeExtMem(Word XmsHandle);
// $A3/$A5 bad source/destination handle, $A4/$A6 offset (or offset + length) outside the block,
// $A7 odd or negative length.
Byte MoveExtMemBlock(Longint BlockLength, Word SourceHandle, ExtMemPtr SourcePtr, Word DestHandle,
                     ExtMemPtr DestPtr);
std::string XmsErrorString(Byte ErrorCode);
// The first len bytes of block XmsHandle for reading in place, without a move; nullptr when the
// handle is not an allocated block of at least len bytes (a move would then fail). Valid until
// the block is released.
const uint8_t* ExtMemView(Word XmsHandle, Longint len);

// The largest pool: what an XMS 3.0 driver can report in its 32-bit KB count.
constexpr unsigned long long XmsMaxPoolKB = 4294967295ull;
// A pool size as ZOX_XMS_KB gives it: decimal digits only (no sign, blank or exponent), at most
// XmsMaxPoolKB. False for anything else, the empty text included.
bool XmsParsePoolKB(const char* text, unsigned long long& kb);

// For tests: releases every block and reads ZOX_XMS_KB again.
void XmsReset();
