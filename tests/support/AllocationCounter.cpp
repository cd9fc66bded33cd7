#include "tests/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <atomic>
#include <cstdint>

// Under AddressSanitizer the sanitizer must keep owning malloc, or it would not see the
// allocations it checks: there the counter listens through the sanitizer's allocation hooks.
// On Windows the linker wraps the C runtime's allocation functions (see tests/CMakeLists.txt).
// Elsewhere it replaces the allocation functions and forwards to glibc's own.
#if defined(__SANITIZE_ADDRESS__)
#define KERPOW_COUNT_THROUGH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERPOW_COUNT_THROUGH_SANITIZER 1
#endif
#endif

#if defined(_WIN32)
#include <windows.h>
#endif

namespace
{
#if defined(_WIN32)
// MinGW emulates thread_local with storage it allocates on a thread's first use, which would
// recurse into malloc. Windows' own thread-local slots hold one pointer-sized value each and
// never allocate. Reading a slot clears the thread's last-error code, which the code around an
// allocation may be about to read, so it is put back.
DWORD countingSlot = TLS_OUT_OF_INDEXES;
DWORD allocationsSlot = TLS_OUT_OF_INDEXES;

struct SlotsAllocator
{
    SlotsAllocator()
    {
        allocationsSlot = TlsAlloc();
        countingSlot = TlsAlloc();
    }
} slotsAllocator;

std::intptr_t readSlot (DWORD slot)
{
    const auto error = GetLastError();
    const auto value = reinterpret_cast<std::intptr_t> (TlsGetValue (slot));
    SetLastError (error);
    return value;
}

void writeSlot (DWORD slot, std::intptr_t value)
{
    const auto error = GetLastError();
    TlsSetValue (slot, reinterpret_cast<void*> (value));
    SetLastError (error);
}

bool isCounting()
{
    return countingSlot != TLS_OUT_OF_INDEXES && readSlot (countingSlot) != 0;
}
void setCounting (bool on)
{
    writeSlot (countingSlot, on ? 1 : 0);
}
long allocationCount()
{
    return (long) readSlot (allocationsSlot);
}
void addAllocation()
{
    writeSlot (allocationsSlot, readSlot (allocationsSlot) + 1);
}
#else
// Plain thread-locals of trivial type: usable from inside malloc without
// themselves allocating.
thread_local bool counting = false;
thread_local long allocations = 0;

bool isCounting()
{
    return counting;
}
void setCounting (bool on)
{
    counting = on;
}
long allocationCount()
{
    return allocations;
}
void addAllocation()
{
    ++allocations;
}
#endif

inline void noteAllocation() noexcept
{
    if (isCounting())
        addAllocation();
}
} // namespace

#ifdef KERPOW_COUNT_THROUGH_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void onMalloc (const volatile void*, std::size_t)
{
    noteAllocation();
}
void onFree (const volatile void*)
{}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree);
} // namespace

#elif defined(_WIN32)

// Every call of these functions in the program, libstdc++'s operator new included, reaches the
// wrappers; the real ones are the C runtime's.
extern "C"
{
void* __real_malloc (std::size_t);
void* __real_calloc (std::size_t, std::size_t);
void* __real_realloc (void*, std::size_t);

void* __wrap_malloc (std::size_t size)
{
    noteAllocation();
    return __real_malloc (size);
}

void* __wrap_calloc (std::size_t count, std::size_t size)
{
    noteAllocation();
    return __real_calloc (count, size);
}

void* __wrap_realloc (void* pointer, std::size_t size)
{
    noteAllocation();
    return __real_realloc (pointer, size);
}
}

namespace
{
// _aligned_malloc is declared as imported from the C runtime's DLL, so code (libstdc++'s aligned
// operator new among it) calls it through the import pointer, which the linker cannot wrap.
// This file defines the function and its import pointer itself, so the linker takes them from
// here rather than from the DLL's import library; the real one is looked up in the DLL.
using AlignedMalloc = void* (*) (std::size_t, std::size_t);

void* countedAlignedMalloc (std::size_t size, std::size_t alignment) __asm__("_aligned_malloc");
// Looked up on first use without a guarded static, whose lock could itself allocate; threads
// that race to it store the same value.
std::atomic<AlignedMalloc> realAlignedMalloc { nullptr };

void* countedAlignedMalloc (std::size_t size, std::size_t alignment)
{
    noteAllocation();
    auto real = realAlignedMalloc.load (std::memory_order_relaxed);
    if (real == nullptr)
    {
        real = reinterpret_cast<AlignedMalloc> (
            reinterpret_cast<void*> (GetProcAddress (GetModuleHandleA ("msvcrt.dll"), "_aligned_malloc")));
        realAlignedMalloc.store (real, std::memory_order_relaxed);
    }
    return real (size, alignment);
}
} // namespace

extern "C" AlignedMalloc alignedMallocImport __asm__("__imp__aligned_malloc");
AlignedMalloc alignedMallocImport = countedAlignedMalloc;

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

AllocationCounter::AllocationCounter() : wasCounting (isCounting()), startCount (allocationCount())
{
    setCounting (true);
}

AllocationCounter::~AllocationCounter()
{
    setCounting (wasCounting);
}

long AllocationCounter::count() const
{
    return allocationCount() - startCount;
}

} // namespace kerpow::test
