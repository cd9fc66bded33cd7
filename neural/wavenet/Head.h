#pragma once

#include "neural/Activations.h"
#include "neural/BlockMatrix.h"
#include "neural/Conv1D.h"
#include "neural/WeightCursor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace neural::wavenet
{

/** Description of the post-stack head. */
struct HeadParams
{
    std::int32_t in_channels = 0;
    std::int32_t channels = 0;
    std::int32_t out_channels = 0;
    std::vector<int> kernel_sizes;
    activations::ActivationConfig activation;
};

/**
 * Post-stack head of a WaveNet: a chain of causal convolutions (bias, dilation 1), each preceded
 * by the head's activation. Convolution i maps in_channels (i = 0) or channels to channels, the
 * last one to out_channels.
 *
 * State between blocks: the convolutions' histories. Model thread only.
 */
class Head
{
public:
    /** Throws std::runtime_error "WaveNet Head: kernel_sizes must be non-empty", "WaveNet Head:
        kernel_sizes entries must be >= 1" or "WaveNet Head: unsupported activation for post-stack
        head". Allocates. */
    explicit Head (const HeadParams& params);

    /** Throws the constructor's kernel and channel errors for these parameters, without
        allocating (the activation is judged when the head is built). */
    static void checkShape (const HeadParams& params);

    /** Every convolution in order. Loading thread. */
    void setWeights (WeightCursor& weights);

    /** Sizes every convolution for blocks of up to n frames; silences their histories. Allocates. */
    void setMaxBlockSize (int n);

    /** Runs the head on the first n frames of input (in_channels rows). The input is activated in
        place, and so are the intermediate outputs. Audio thread; never allocates. */
    void process (BlockMatrix& input, int n) noexcept;

    /** out_channels x maxBlockSize; the first n columns hold the result of the last `process`. */
    const BlockMatrix& getOutput() const noexcept { return convs.back().getOutput(); }

    std::vector<Conv1D>& getConvs() noexcept { return convs; }
    const std::vector<Conv1D>& getConvs() const noexcept { return convs; }
    int getInChannels() const noexcept { return in_channels; }
    int getOutChannels() const noexcept { return out_channels; }

    /** Sum of (kernel size - 1) over the convolutions. */
    std::int64_t getReceptiveExtent() const noexcept;

private:
    std::vector<Conv1D> convs;
    std::vector<std::shared_ptr<activations::Activation>> activations;
    std::int32_t in_channels;
    std::int32_t out_channels;
};

} // namespace neural::wavenet
