// Hints about the program's memory to the system under it. Owns no state; leans on POSIX.
#pragma once
#include <cstddef>

// Asks for [p, p + n) to be backed by large pages where the system offers them: a block of many
// megabytes filled once then takes a few page faults instead of thousands. Only the whole large
// pages inside the range are asked for; a system without them changes nothing.
void PreferLargePages(void* p, size_t n);
