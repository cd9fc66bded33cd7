#pragma once

#include "neural/BlockMatrix.h"
#include "neural/wavenet/GatingActivation.h"

namespace neural::wavenet
{

/**
 * Blended activation of a layer: for a pre-activation block P of 2 * B rows, with x the top half
 * and g = secondary(bottom half),
 *
 *     P[r][t] = g[r][t] * primary(x[r][t]) + (1 - g[r][t]) * x[r][t]    for r < B,
 *
 * written into the top B rows (the bottom half is overwritten with g). Both activations go through
 * `applyMatrix` on the strided half blocks, which is the same as one B x 1 column at a time.
 *
 * Keeps one B x maxBlockSize copy of x; no state carries between blocks. Model thread only.
 */
class BlendingActivation : public ActivationHalves
{
public:
    using ActivationHalves::ActivationHalves;

    /** Sizes the copy of the unactivated half for blocks of up to n frames. Allocates. */
    void setMaxBlockSize (int n) { unactivated.setZero (numChannels, n); }

    /** preActivation: the first n frames of a 2 * B row block, n <= the last `setMaxBlockSize`.
        Audio thread; never allocates. */
    void apply (BlockView preActivation) noexcept
    {
        auto x = unactivated.leftCols (preActivation.cols());
        auto top = preActivation.topRows (numChannels);
        auto gate = preActivation.middleRows (numChannels, numChannels);
        x = top;
        primary->applyMatrix (top);
        secondary->applyMatrix (gate);
        top.array() = gate.array() * top.array() + (1.0f - gate.array()) * x.array();
    }

private:
    BlockMatrix unactivated;
};

} // namespace neural::wavenet
