// The hot kernels, built once per instruction set level (see neural/CMakeLists.txt):
// KERPOW_KERNEL_LEVEL is 0 (x86-64), 1 (x86-64-v3) or 2 (x86-64-v4) and KERPOW_KERNEL_NAMESPACE
// names the level's namespace. Everything here except that namespace's table has internal linkage,
// and no standard library or Eigen header is included (only the compiler's intrinsics, which are
// never emitted out of line), so no function built with this file's -march flag can be merged
// with another level's copy by the linker. A test checks the built objects for that.
//
// The kernels' ideas are private parts included below (neural/dispatch/level/), each inside this
// level's unnamed namespace, so they stay one translation unit per level.

#include "neural/dispatch/KernelTable.h"

#if defined(__SSE__)
#include <immintrin.h>
#endif

namespace neural::dispatch::KERPOW_KERNEL_NAMESPACE
{

namespace
{
#include "neural/dispatch/level/Vectors.inc"

#include "neural/dispatch/level/A2Fast.inc"
#include "neural/dispatch/level/Activations.inc"
#include "neural/dispatch/level/ColumnProduct.inc"
#include "neural/dispatch/level/FmaLimit.inc"
#include "neural/dispatch/level/TanhLayer.inc"
} // namespace

extern const KernelTable table;
const KernelTable table {
    multiplyColumns,
    applyTanh,
    applyFastTanh,
    applyHardTanh,
    applyRelu,
    applyLeakyRelu,
    applySigmoid,
    applySilu,
    applyHardSwish,
    applyLeakyHardTanh,
    applySoftsign,
    applyTanhAdding,
    tanhLayer,
    a2Layer3,
    a2Layer8,
    a2Head3,
    a2Head8,
    fmaLimit,
    limitChains* wideLanes,
};

} // namespace neural::dispatch::KERPOW_KERNEL_NAMESPACE
