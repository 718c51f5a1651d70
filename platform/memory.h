// Hints about the program's memory to the system under it, and file images mapped into it.
// Owns the table of mapped images a cut-short file may not end the program in. Leans on POSIX.
#pragma once
#include <cstddef>
#include <cstdint>

// Asks for [p, p + n) to be backed by large pages where the system offers them: a block of many
// megabytes filled once then takes a few page faults instead of thousands. Only the whole large
// pages inside the range are asked for; a system without them changes nothing.
void PreferLargePages(void* p, size_t n);
// Gives the whole pages inside [p, p + n) back to the system, which reads them as zeros when they
// are touched again: room reserved but never filled, which large pages brought in all the same.
void ReleasePages(void* p, size_t n);

// The first size bytes of the open file fd mapped for reading, or nullptr. Where the file is cut
// short while it is mapped (another program truncates it), the pages it no longer has read as
// zeros instead of ending the program with SIGBUS: the reader then finds blanks where a read()
// would have found the file's end. At most a few images at once; UnmapFileImage frees one.
const uint8_t* MapFileImage(int fd, size_t size);
void UnmapFileImage(const uint8_t* image, size_t size);
