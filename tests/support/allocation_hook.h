// The global allocation functions of a test program, replaced so that a test can watch or fail
// each allocation: every operator new of the program (the module's, the host's, the standard
// library's) calls the hook first, which may count it or throw std::bad_alloc. Link the
// kestrex_allocation_hook library into a program of its own: it replaces operator new for the
// whole program.
#pragma once

#include <cstddef>

namespace kestrex {
namespace test {

// Called before each allocation with its size, on the allocating thread; null: none.
using AllocationHook = void (*)(std::size_t size);
extern AllocationHook allocationHook;

}  // namespace test
}  // namespace kestrex
