#pragma once

#include "neural/GroupedLayout.h"

#include "neural/BlockMatrix.h"
#include "neural/WeightCursor.h"

namespace neural
{

/**
 * Pointwise (kernel size 1) grouped convolution without history.
 *
 * With g groups the input and output channels split into g equal consecutive runs and group j
 * connects only its own runs; the weight matrix stays full size with zeros outside the diagonal
 * blocks (those zeros are never read from the file). With one channel per group the layer keeps
 * one scale per channel and multiplies element-wise: same weights, same results.
 *
 * Used by one model's thread only.
 */
class Conv1x1
{
public:
    /** Throws std::invalid_argument when groups is below 1 or a channel count is negative, and
        std::runtime_error "in_channels (I) must be divisible by numGroups (G)" / "out_channels (O)
        must be divisible by numGroups (G)" (input side checked first). Allocates the zeroed weights. */
    Conv1x1 (int inChannels, int outChannels, bool bias, int groups);

    /** Throws what the constructor throws for these arguments, without allocating. */
    static void checkShape (int inChannels, int outChannels, int groups)
    {
        checkGroupSplit (inChannels, outChannels, groups);
    }

    /** Reads the group blocks row by row ((group, output, input) order), then the bias when there
        is one. Loading thread; never allocates. */
    void setWeights (WeightCursor& weights);

    /** Resizes the output to outChannels x n; its contents are not cleared. Allocates. */
    void setMaxBlockSize (int n);

    /** output(:, 0..n-1) = weight x input(:, 0..n-1) (+ bias). input has inChannels rows and at
        least n columns; n <= the last `setMaxBlockSize`. Audio thread; never allocates. */
    void process (const ConstBlockView& input, int n) noexcept;

    /** As `process`, but writes into out (outChannels rows, at least n columns) with addend(:, t)
        (outChannels rows) added to each frame after the bias: the same bits as adding it to the
        output afterwards, one pass fewer. The own output is left as it was. Never allocates. */
    void processAdding (const ConstBlockView& input, int n, const ConstBlockView& addend, BlockView out) noexcept;

    int getInChannels() const noexcept { return static_cast<int> (weight.cols()); }
    int getOutChannels() const noexcept { return static_cast<int> (weight.rows()); }
    int getGroups() const noexcept { return groups; }
    bool getHasBias() const noexcept { return hasBias; }
    bool isDepthwise() const noexcept { return depthwise; }

    /** outChannels x maxBlockSize; after `process` of n frames the first n columns hold the result.
        Callers may modify it in place (for example a modulation stage). */
    BlockMatrix& getOutput() noexcept { return output; }
    const BlockMatrix& getOutput() const noexcept { return output; }

    const Eigen::MatrixXf& getWeight() const noexcept { return weight; }
    /** Empty when the layer has no bias. */
    const Eigen::VectorXf& getBias() const noexcept { return bias; }

private:
    void multiply (const ConstBlockView& input, int n, const ConstBlockView* addend, BlockView out) noexcept;

    Eigen::MatrixXf weight;
    Eigen::VectorXf bias;
    int groups;
    BlockMatrix output;
    bool hasBias;
    bool depthwise;           // one channel per group: only the diagonal is used
    Eigen::VectorXf diagonal; // per-channel scale when depthwise
};

} // namespace neural
