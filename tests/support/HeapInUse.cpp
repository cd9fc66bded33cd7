#include "tests/support/HeapInUse.h"

#include <malloc.h>

namespace kerpow::test
{

long long heapBytesInUse()
{
#if defined(_WIN32)
    // Windows' C runtime keeps no running total: its heap's blocks in use are added up.
    _HEAPINFO entry {};
    long long total = 0;
    while (_heapwalk (&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            total += (long long) entry._size;
    return total;
#else
    return (long long) mallinfo2().uordblks;
#endif
}

} // namespace kerpow::test
