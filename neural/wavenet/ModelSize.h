#pragma once

#include "neural/wavenet/Head.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <cstdint>

namespace neural::wavenet
{

/**
 * What a WaveNet configuration needs, counted in 64-bit arithmetic from the configuration alone:
 * the weights it reads from the file and the floats its matrices and histories hold. The model
 * compares both with the weight list and with `limits::maxModelFloats` before it allocates
 * anything, so a few hundred bytes of configuration cannot ask for gigabytes.
 *
 * Mirrors the layers' constructors convolution by convolution. The model checks every shape
 * first; a convolution whose shape its constructor would refuse (channels that groups cannot
 * split) counts nothing here. Never allocates.
 */
class ModelSize
{
public:
    /** A causal convolution; throws std::runtime_error when it reaches back further than
        `limits::maxConvolutionReach` frames. */
    void addConv1D (std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool bias,
                    std::int64_t dilation, std::int64_t groups);

    /** A pointwise convolution. */
    void addConv1x1 (std::int64_t inChannels, std::int64_t outChannels, bool bias, std::int64_t groups);

    /** Every convolution of the array and its layers. */
    void addLayerArray (const LayerArrayParams& params);

    /** Every convolution of a post-stack head. */
    void addHead (const HeadParams& params);

    /** Single weights such as the final scale. */
    void addWeights (std::int64_t count) noexcept { weights += count; }

    std::int64_t getWeights() const noexcept { return weights; }
    std::int64_t getFloats() const noexcept { return floats; }

private:
    std::int64_t weights = 0;
    std::int64_t floats = 0;
};

} // namespace neural::wavenet
