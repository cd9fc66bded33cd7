#pragma once

#include "neural/BlockMatrix.h"
#include "neural/ColumnProduct.h"
#include "neural/HistoryBuffer.h"
#include "neural/WeightCursor.h"

#include <vector>

namespace neural
{

/**
 * Causal, dilated, grouped 1-D convolution that keeps its own input history across blocks:
 *
 *     output(t) = bias + sum over k of weight[k] * x(t - (kernelSize - 1 - k) * dilation)
 *
 * so tap kernelSize - 1 meets the current frame. Frames before the first block after
 * `setMaxBlockSize` count as zeros. Groups split the channels as in `Conv1x1`; with one channel
 * per group each tap is kept as a vector of per-channel factors (same weights, same results).
 *
 * Used by one model's thread only.
 */
class Conv1D
{
public:
    /** Throws std::invalid_argument when groups or kernelSize is below 1, dilation is negative or
        a channel count is negative, and std::runtime_error "in_channels (I) must be divisible by
        numGroups (G)" / "out_channels (O) must be divisible by numGroups (G)" (input side first).
        Allocates the zeroed weights; history and output stay empty until `setMaxBlockSize`. */
    Conv1D (int inChannels, int outChannels, int kernelSize, bool bias, int dilation, int groups);

    /** Throws what the constructor throws for these arguments, without allocating. */
    static void checkShape (int inChannels, int outChannels, int kernelSize, int dilation, int groups);

    /** Forgets any captured state, then reads (group, output, input, tap) with the tap fastest,
        then the bias when there is one. Loading thread; never allocates. */
    void setWeights (WeightCursor& weights);

    /** Sizes history and output for blocks of up to n frames and silences both: the past is
        forgotten. Allocates: preparation thread only. */
    void setMaxBlockSize (int n);

    /** Convolves n new frames (n <= the last `setMaxBlockSize`) into the first n output columns.
        input has inChannels rows and at least n columns. Audio thread; never allocates. */
    void process (const ConstBlockView& input, int n) noexcept;

    /** As `process`, but writes into out (outChannels rows, at least n columns) with addend(:, t)
        (outChannels rows) added to each frame after the bias: the same bits as adding it to the
        output afterwards, one pass fewer. The own output is left as it was. Never allocates. */
    void processAdding (const ConstBlockView& input, int n, const ConstBlockView& addend, BlockView out) noexcept;

    /** For a caller that computes the convolution in a kernel of its own: stores n new frames
        (as `process` does) and returns one product term per tap over them, tap 0 first, which stay
        valid until `advance (n)`. That call must follow before the next block. Not for a depthwise
        convolution (`isDepthwise()`), whose taps are kept as per-channel factors. Never allocates. */
    const ColumnTerm* writeTaps (const ConstBlockView& input, int n) noexcept;

    /** Where the next n input frames go in the history (inChannels floats a frame), for a caller
        that computes them in place; `reservedTaps (n)` then stands for `writeTaps`. Never allocates. */
    float* reserveInput (int n) noexcept { return history.reserve (n); }

    /** The terms of `writeTaps` over the n frames already written where `reserveInput` pointed.
        Never allocates. */
    const ColumnTerm* reservedTaps (int n) noexcept;

    /** Moves the history past the n frames `writeTaps` stored. Never allocates. */
    void advance (int n) noexcept { history.advance (n); }

    /** Keeps the newest input frame. Only valid after at least one `process` since the last
        `setMaxBlockSize`. Never allocates. */
    void captureState() noexcept;

    /** Refills the whole history with the captured frame, as if it had been the input forever.
        Only valid when `hasCapturedState()`. Never allocates. */
    void restoreState() noexcept;

    int getInChannels() const noexcept { return static_cast<int> (weight.front().cols()); }
    int getOutChannels() const noexcept { return static_cast<int> (weight.front().rows()); }
    int getKernelSize() const noexcept { return static_cast<int> (weight.size()); }
    int getDilation() const noexcept { return dilation; }
    int getGroups() const noexcept { return groups; }
    bool getHasBias() const noexcept { return hasBias; }
    bool hasCapturedState() const noexcept { return stateCaptured; }
    bool isDepthwise() const noexcept { return depthwise; }

    /** outChannels x maxBlockSize; after `process` of n frames the first n columns hold the result.
        Callers may modify it in place. */
    BlockMatrix& getOutput() noexcept { return output; }
    const BlockMatrix& getOutput() const noexcept { return output; }

    /** kernelSize matrices of outChannels x inChannels, tap 0 (the oldest frame) first. */
    const std::vector<Eigen::MatrixXf>& getWeights() const noexcept { return weight; }
    /** Empty when the layer has no bias. */
    const Eigen::VectorXf& getBias() const noexcept { return bias; }
    const HistoryBuffer& getHistory() const noexcept { return history; }

private:
    void convolve (const ConstBlockView& input, int n, const ConstBlockView* addend, BlockView out) noexcept;

    std::vector<Eigen::MatrixXf> weight;
    Eigen::VectorXf bias;
    int dilation;
    int groups;
    HistoryBuffer history;
    Eigen::VectorXf captured;
    bool stateCaptured = false;
    BlockMatrix output;
    int maxBlockSize = 0;
    bool hasBias;
    bool depthwise;                        // one channel per group: only the diagonals are used
    std::vector<Eigen::VectorXf> diagonal; // per-channel factors per tap when depthwise
    std::vector<ColumnTerm> terms;         // one product per tap, filled in by process
};

} // namespace neural
