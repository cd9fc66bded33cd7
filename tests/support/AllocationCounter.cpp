#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

// Under AddressSanitizer the sanitizer must keep owning malloc, or it would not see the
// allocations it checks: there the counter listens through the sanitizer's allocation hooks.
// Elsewhere it replaces the allocation functions and forwards to glibc's own.
#if defined(__SANITIZE_ADDRESS__)
#define KERPOW_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERPOW_COUNT_THROUGH_SANITIZER 1
#endif
#endif

namespace
{
// Plain thread-locals of trivial type: usable from inside malloc without
// themselves allocating.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}
} // namespace

#ifdef KERPOW_COUNT_THROUGH_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                           void (*onFree) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#else

// glibc's own entry points, so the replacements below can forward to them.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void __libc_free (void*);
}

extern "C"
{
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

void* memalign (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    noteAllocation();
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void free (void* pointer)
{
    __libc_free (pointer);
}
}

#endif

namespace kerpow::test
{

AllocationCounter::AllocationCounter()
    : wasCounting (counting), startCount (allocations)
{
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
}

long AllocationCounter::count() const
{
    return allocations - startCount;
}

} // namespace kerpow::test
