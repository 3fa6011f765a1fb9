#pragma once
// Counts heap allocations while a test asks for it, to show that a model step allocates nothing.
// Replaces the global operator new and delete: include this header in ONE source file of a test
// program only.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestro::testing_support {

inline bool countingAllocations = false;
inline long allocationCount = 0;
// malloc and free are reached through pointers so that the compiler does not pair them with the
// replaced new and delete.
inline void* (*volatile allocateBlock)(std::size_t) = std::malloc;
inline void (*volatile releaseBlock)(void*) = std::free;

// Counts the allocations made during its lifetime.
class AllocationCounter {
public:
    AllocationCounter() {
        allocationCount = 0;
        countingAllocations = true;
    }
    ~AllocationCounter() { countingAllocations = false; }
    long count() const { return allocationCount; }
};

} // namespace kestro::testing_support

void* operator new(std::size_t size) {
    using namespace kestro::testing_support;
    if (countingAllocations) ++allocationCount;
    if (void* p = allocateBlock(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    kestro::testing_support::releaseBlock(p);
}
void operator delete(void* p, std::size_t) noexcept {
    kestro::testing_support::releaseBlock(p);
}
