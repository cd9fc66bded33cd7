#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

using kerpow::test::AllocationCounter;

// The allocation checks of the audio path are only as good as this counter:
// it must see every way code reaches the heap, and nothing from other threads.
TEST (AllocationCounter, SeesEveryKindOfHeapAllocationOnItsThread)
{
    AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);

    auto vector = std::make_unique<std::vector<int>> (100);
    EXPECT_EQ (counter.count(), 2);

#if defined(_WIN32)
    void* volatile aligned = _aligned_malloc (256, 64);
    _aligned_free (aligned);
    // The C++ runtime's aligned new reaches the same function through the DLL's import pointer.
    ::operator delete (::operator new (256, std::align_val_t (64)), std::align_val_t (64));
#else
    void* aligned = nullptr;
    ASSERT_EQ (posix_memalign (&aligned, 64, 256), 0);
    std::free (aligned);
#endif
    // Through volatile pointers, so the optimiser cannot drop the pairs.
    void* volatile plain = std::malloc (16);
    std::free (plain);
    void* volatile zeroed = std::calloc (4, 4);
    std::free (zeroed);
#if defined(_WIN32)
    EXPECT_EQ (counter.count(), 6);
#else
    EXPECT_EQ (counter.count(), 5);
#endif
}

TEST (AllocationCounter, IgnoresOtherThreadsAndStopsWhenDestroyed)
{
    long seen = -1;
    {
        AllocationCounter counter;
        std::thread other ([] {
            for (int i = 0; i < 100; ++i)
                std::vector<int> v (1000);
        });
        other.join();
        // Starting a thread allocates its bookkeeping on this thread; the
        // hundred vectors inside the thread must not be counted.
        seen = counter.count();
    }
    std::vector<int> afterwards (10);
    AllocationCounter fresh;
    EXPECT_EQ (fresh.count(), 0);
    EXPECT_LT (seen, 10);
}

#if defined(__SANITIZE_ADDRESS__)
#define KERPOW_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERPOW_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef KERPOW_TEST_UNDER_ASAN
// Linked into every test that counts allocations, the counter must not blind the sanitizer:
// a replaced malloc would hide this overflow from it.
TEST (AllocationCounter, LeavesTheSanitizerSeeingEveryAllocation)
{
    EXPECT_DEATH (
        {
            AllocationCounter counter;
            auto* volatile bytes = static_cast<char*> (std::malloc (16));
            bytes[16] = 1;
            std::free (bytes);
        },
        "heap-buffer-overflow");
}
#endif
