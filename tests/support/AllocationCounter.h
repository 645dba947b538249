#pragma once

namespace halvane::test
{
    /** Counts the heap allocations that the calling thread makes while an
        object of this class is alive: every operator new and every malloc,
        calloc, realloc and aligned allocation (JUCE's HeapBlock, behind its
        audio buffers and arrays, calls malloc directly).

        Under AddressSanitizer the sanitizer's allocator hook does the counting;
        in other builds the C allocation functions are replaced by counting
        wrappers around glibc's own. Other threads are never counted. Scopes
        must not be nested. */
    class ScopedAllocationCount
    {
    public:
        ScopedAllocationCount();
        ~ScopedAllocationCount();

        ScopedAllocationCount (const ScopedAllocationCount&) = delete;
        ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

        /** Allocations made by this thread since construction. */
        long long allocations() const;
    };
}
