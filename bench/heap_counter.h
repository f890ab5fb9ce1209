// Bytes held on the heap through operator new, counted by this program's replacement of the
// global allocation functions. The module, the host library and the standard library all
// allocate through it, so the difference across a piece of work is what that work keeps.
#pragma once

#include <cstddef>

namespace bench {

// Bytes currently held (usable sizes of the blocks, as the allocator hands them out).
long long HeapBytesInUse();
// Resident set of the process now, in bytes (0 when it cannot be read).
long long ResidentBytes();

}  // namespace bench
