#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// Plain thread-locals: no constructor, so reading them from inside an
// allocation function never allocates.
namespace
{
    thread_local bool countingEnabled = false;
    thread_local long long allocationCount = 0;

    inline void noteAllocation() noexcept
    {
        if (countingEnabled)
            ++allocationCount;
    }
}

#if defined(__SANITIZE_ADDRESS__)

// Every allocation in a sanitized build goes through the sanitizer's
// allocator, which calls these hooks (operator new included).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
    void onAllocation (const volatile void*, std::size_t) { noteAllocation(); }
    void onRelease (const volatile void*) {}

    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
}

#else

// glibc allows the C allocation functions to be replaced; libstdc++'s
// operator new calls malloc (or aligned_alloc), so these count it as well.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }
    void* realloc (void* pointer, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void* memalign (std::size_t alignment, std::size_t size)
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }
    void free (void* pointer) { __libc_free (pointer); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        noteAllocation();

        if (void* memory = __libc_memalign (alignment, size))
        {
            *result = memory;
            return 0;
        }

        return ENOMEM;
    }
}

namespace
{
    const int hooksInstalled = 0;
}

#endif

namespace halvane::test
{
    ScopedAllocationCount::ScopedAllocationCount()
    {
        (void) hooksInstalled;
        allocationCount = 0;
        countingEnabled = true;
    }

    ScopedAllocationCount::~ScopedAllocationCount() { countingEnabled = false; }

    long long ScopedAllocationCount::allocations() const { return allocationCount; }
}
