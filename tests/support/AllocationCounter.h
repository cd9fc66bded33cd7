#pragma once

namespace kerpow::test
{

/** Counts the heap allocations (malloc, calloc, realloc, the aligned forms: memalign and
    posix_memalign, or _aligned_malloc on Windows; and so every operator new) that the
    constructing thread makes while this object lives. Other threads are not counted, so a
    background loader does not disturb a check of the audio path. On Windows it does not see
    _aligned_realloc, _recalloc, _strdup or HeapAlloc called directly; our audio path uses none
    of them, and the Linux run counts every route. Link the kerpow_allocation_counter objects
    to use it. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    /** Allocations seen so far on this thread while counting. */
    long count() const;

private:
    bool wasCounting;
    long startCount;
};

} // namespace kerpow::test
