#pragma once
// Counts heap allocations while a test asks for it, to show that a model step allocates nothing.
// Replaces the global operator new and delete: include this header in ONE source file of a test
// program only.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <thread>

namespace kestro::testing_support {

inline std::atomic<bool> countingAllocations{false};
inline long allocationCount = 0;
// Only the thread that counts: the engine's background saver allocates on its own thread.
inline std::thread::id countingThread;
// malloc and free are reached through pointers so that the compiler does not pair them with the
// replaced new and delete.
inline void* (*volatile allocateBlock)(std::size_t) = std::malloc;
inline void (*volatile releaseBlock)(void*) = std::free;

// Counts the allocations made during its lifetime.
class AllocationCounter {
public:
    AllocationCounter() {
        allocationCount = 0;
        countingThread = std::this_thread::get_id();
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const { return allocationCount; }
};

} // namespace kestro::testing_support

void* operator new(std::size_t size) {
    using namespace kestro::testing_support;
    if (countingAllocations && std::this_thread::get_id() == countingThread) ++allocationCount;
    if (void* p = allocateBlock(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    kestro::testing_support::releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    kestro::testing_support::releaseBlock(p);
}
