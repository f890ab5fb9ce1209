/*
 * Serves the program's operator new and delete from malloc and free, with each new form here going
 * through Allocate. There the hook runs before any memory is taken, so a throw from it leaks
 * nothing. The throwing forms pass std::bad_alloc on to the caller, the nothrow forms turn it into
 * null.
 */
#include "tests/support/allocation_hook.h"

#include <cstdlib>
#include <new>

namespace kestrex {
namespace test {
AllocationHook allocationHook = nullptr;
}  // namespace test
}  // namespace kestrex

namespace {

void* Allocate(std::size_t size) {
    if (kestrex::test::allocationHook) kestrex::test::allocationHook(size);
    // malloc(0) may return null, which would be taken for exhaustion, so 0 bytes become 1.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        // Any other exception from the hook would end the program at the noexcept.
        return nullptr;
    }
}

}  // namespace

// The whole family, so that every allocation and release of the program pairs malloc and free.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateOrNull(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
