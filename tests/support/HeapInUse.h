#pragma once

namespace kerpow::test
{

/** Bytes the C runtime's heap has handed out and not had back, all threads together: what a
    test compares before and after repeating some work, to see that the work leaks nothing. */
long long heapBytesInUse();

} // namespace kerpow::test
