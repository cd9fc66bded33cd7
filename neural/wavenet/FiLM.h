#pragma once

#include "neural/BlockMatrix.h"
#include "neural/Conv1x1.h"
#include "neural/WeightCursor.h"
#include "neural/wavenet/LayerArrayParams.h"

namespace neural::wavenet
{

/**
 * Feature-wise modulation of a signal of `dim` rows by the condition: a 1x1 convolution (with
 * bias) turns the condition into a per-row, per-frame scale, and, with shift, a shift:
 *
 *     y[r][t] = x[r][t] * s[r][t]  (+ s[dim + r][t] with shift)
 *
 * Carries no state between blocks. Used by one model's thread only.
 */
class FiLM
{
public:
    /** Throws what `Conv1x1` throws when the condition rows or the output rows do not split
        into params.groups. Allocates. */
    FiLM (int conditionSize, int dim, const FiLMParams& params);

    /** Reads the convolution's weights: (conditionSize / groups) * S * dim, then S * dim bias floats
        (S = 2 with shift, else 1). Loading thread. */
    void setWeights (WeightCursor& weights) { conv.setWeights (weights); }

    /** Sizes the convolution and the output buffer for blocks of up to n frames. Allocates. */
    void setMaxBlockSize (int n);

    /** Writes the modulated first n frames of x (dim rows) into `getOutput()`. condition has
        conditionSize rows. Audio thread; never allocates. */
    void process (const ConstBlockView& x, const ConstBlockView& condition, int n) noexcept;

    /** Modulates the first n frames of x in place; x may be a block of a larger buffer. Audio
        thread; never allocates. */
    void processInPlace (BlockView x, const ConstBlockView& condition, int n) noexcept;

    /** dim x maxBlockSize; the first n columns hold the result of the last `process`. */
    const BlockMatrix& getOutput() const noexcept { return output; }

    int getDim() const noexcept { return dim; }
    bool getShift() const noexcept { return shift; }

private:
    template <typename Destination>
    void modulate (const ConstBlockView& x, Destination&& destination, const ConstBlockView& condition, int n) noexcept;

    Conv1x1 conv;
    BlockMatrix output;
    int dim;
    bool shift;
};

} // namespace neural::wavenet
