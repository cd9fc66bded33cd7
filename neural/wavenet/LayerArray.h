#pragma once

#include "neural/BlockMatrix.h"
#include "neural/Conv1D.h"
#include "neural/Conv1x1.h"
#include "neural/WeightCursor.h"
#include "neural/wavenet/Layer.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <cstdint>
#include <vector>

namespace neural::wavenet
{

/**
 * A chain of layers over one residual stream. The input is rechannelled to `channels` rows, every
 * layer adds its head contribution to `head_inputs` (R rows: head1x1's output channels, else the
 * bottleneck), and `head_rechannel`, a causal convolution, turns that sum into the array's head
 * output. The residual stream after the last layer is the array output.
 *
 * State between blocks: the histories of the layers' convolutions and of `head_rechannel`.
 * Model thread only.
 */
class LayerArray
{
public:
    /** Builds `rechannel`, `head_rechannel`, then one layer per dilation. Layer errors propagate.
        Allocates. */
    explicit LayerArray (const LayerArrayParams& params);

    /** Throws what the constructor throws for these parameters, without allocating. */
    static void checkShape (const LayerArrayParams& params);

    /** `rechannel`, every layer in order, `head_rechannel`. Loading thread. */
    void setWeights (WeightCursor& weights);

    /** Sizes every buffer and sub-layer for blocks of up to n frames; silences all histories.
        Allocates: preparation thread only. */
    void setMaxBlockSize (int n);

    /** Zeroes the first n frames of the head sum; the first array of a model starts from it.
        Never allocates. */
    void clearHeadInputs (int n) noexcept;

    /** Runs the array on the first n frames of input (input_size rows) with condition
        (condition_size rows), adding onto `head_inputs` as the caller left it.
        Audio thread; never allocates. */
    void process (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept;

    /** Starts the head sum from the first n frames of headInput (R rows, the preceding array's
        head output) and then runs as above. Audio thread; never allocates. */
    void process (const ConstBlockView& input, const ConstBlockView& headInput, const ConstBlockView& condition,
                  int n) noexcept;

    /** channels x maxBlockSize: the residual stream after the last layer. */
    const BlockMatrix& getArrayOutput() const noexcept { return array_output; }

    /** head_size x maxBlockSize: the array's head output. */
    const BlockMatrix& getHeadOutput() const noexcept { return head_rechannel.getOutput(); }

    /** R: rows of the head sum. */
    int getHeadInputChannels() const noexcept { return headInputRows; }
    int getInputSize() const noexcept { return rechannel.getInChannels(); }
    int getChannels() const noexcept { return rechannel.getOutChannels(); }
    int getHeadSize() const noexcept { return head_rechannel.getOutChannels(); }

    std::vector<Layer>& getLayers() noexcept { return layers; }
    const std::vector<Layer>& getLayers() const noexcept { return layers; }
    Conv1D& getHeadRechannel() noexcept { return head_rechannel; }

    /** Frames of history the array reaches back: the sum of (kernel size - 1) * dilation over its
        layers and its head convolution. */
    std::int64_t getReceptiveExtent() const noexcept;

private:
    void run (const ConstBlockView& input, const ConstBlockView& condition, int n) noexcept;

    Conv1x1 rechannel;
    Conv1D head_rechannel;
    std::vector<Layer> layers;
    int headInputRows;
    BlockMatrix array_output;
    BlockMatrix head_inputs;
};

} // namespace neural::wavenet
