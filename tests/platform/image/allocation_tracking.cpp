/*
 * Routes the program's global new and delete through malloc and free, keeping the largest
 * requested size in one atomic that a test resets before the measured call and reads afterwards.
 */
#include "allocation_tracking.h"

#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> largest{0};

void record(std::size_t size) {
    std::size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop also ends when another thread has stored a
    // larger size.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size) {
    record(size);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace orvel::testing {
void resetLargestAllocation() { largest.store(0); }
std::size_t largestAllocation() { return largest.load(); }
}  // namespace orvel::testing
