/*
 * Replaces the global operator new and delete with malloc and free. While gCounting is on, each
 * block's usable size, which may exceed the size asked for, is added to gLive or taken from it,
 * and gPeak is raised when the total passes it. The array and sized forms forward to the plain
 * ones, so a block is counted once.
 */
#include "common/counting_new.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

std::atomic<bool> gCounting{false};
std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};

namespace {

void Count(long long n) {
    if (!gCounting.load(std::memory_order_relaxed))
        return;
    long long now = gLive.fetch_add(n) + n;
    long long peak = gPeak.load();
    // A failed exchange reloads peak, so the loop also ends when another thread has stored a
    // higher value.
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// The replacements hand malloc's blocks to free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    Count(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
void* operator new[](size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    if (!p)
        return;
    Count(-static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, size_t) noexcept {
    operator delete(p);
}
