/*
 * Feature-wise modulation: a 1x1 convolution of the condition yields a scale in its top dim rows
 * and, with shift, a shift in the next dim rows. Both process and processInPlace pass through
 * modulate, writing into output or into x. setMaxBlockSize must run first, with n no larger than
 * in later calls.
 */
#include "neural/wavenet/FiLM.h"

namespace neural::wavenet
{

// With shift the convolution outputs twice dim rows, for example 32 rows for dim 16.
FiLM::FiLM (int conditionSize, int dim_, const FiLMParams& params)
    : conv (conditionSize, (params.shift ? 2 : 1) * dim_, true, params.groups),
      dim (dim_),
      shift (params.shift)
{}

void FiLM::setMaxBlockSize (int n)
{
    conv.setMaxBlockSize (n);
    output.setZero (dim, n);
}

template <typename Destination>
void FiLM::modulate (const ConstBlockView& x, Destination&& destination, const ConstBlockView& condition, int n) noexcept
{
    // The convolution reruns on every call, so s only describes the current block.
    conv.process (condition, n);
    const auto& s = conv.getOutput();
    const auto scale = s.topLeftCorner (dim, n).array();
    // Element-wise, so destination may be x itself.
    if (shift)
        destination.array() = x.leftCols (n).array() * scale + s.block (dim, 0, dim, n).array();
    else
        destination.array() = x.leftCols (n).array() * scale;
}

void FiLM::process (const ConstBlockView& x, const ConstBlockView& condition, int n) noexcept
{
    modulate (x, output.leftCols (n), condition, n);
}

void FiLM::processInPlace (BlockView x, const ConstBlockView& condition, int n) noexcept
{
    modulate (x, x.leftCols (n), condition, n);
}

} // namespace neural::wavenet
