/*
 * Replaces the global new and delete operators so that a running total of held heap bytes can be
 * read at any time. Every form goes through one allocate and release pair, which add and subtract
 * the block's usable size. Resident memory is read separately from Linux's /proc.
 */
#include "bench/heap_counter.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> g_inUse{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would pass for exhaustion here.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_inUse.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void Release(void* p) noexcept {
    if (!p) return;
    // The size must be read before the block is freed.
    g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace bench {

long long HeapBytesInUse() {
    return g_inUse.load(std::memory_order_relaxed);
}

long long ResidentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    long long size = 0, resident = 0;
    int got = std::fscanf(f, "%lld %lld", &size, &resident);
    std::fclose(f);
    // The second field counts pages: 1000 pages of 4096 bytes give 4096000.
    return got == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

}  // namespace bench
