/*
 * Checks a convolution's shape before anything allocates, reads its grouped weights from a cursor,
 * and convolves blocks against a HistoryBuffer that keeps (kernelSize-1)*dilation past frames
 * ahead of the current block. Each block is written into the history and read back once per tap
 * offset. The depthwise case multiplies by per-channel diagonals; the other case passes one term
 * per tap to multiplyColumns. The history then advances past the block. writeTaps/reservedTaps
 * expose the step between writing and advancing, and captureState/restoreState keep the newest
 * input frame and refill the history with it.
 */
#include "neural/Conv1D.h"

#include "neural/ColumnProduct.h"
#include "neural/GroupedLayout.h"

#include <stdexcept>
#include <string>

namespace neural
{

void Conv1D::checkShape (int inChannels, int outChannels, int kernelSize, int dilation, int groups)
{
    checkGroupSplit (inChannels, outChannels, groups);
    if (kernelSize < 1)
        throw std::invalid_argument ("kernel_size (" + std::to_string (kernelSize) + ") must be at least 1");
    if (dilation < 0)
        throw std::invalid_argument ("dilation (" + std::to_string (dilation) + ") must not be negative");
}

namespace
{
// Called from the member initializer list, so an invalid shape throws before any member allocates;
// returns dilation unchanged.
int checkedDilation (int inChannels, int outChannels, int kernelSize, int dilation, int groups)
{
    Conv1D::checkShape (inChannels, outChannels, kernelSize, dilation, groups);
    return dilation;
}
} // namespace

Conv1D::Conv1D (int inChannels, int outChannels, int kernelSize, bool bias_, int dilation_, int groups_)
    : dilation (checkedDilation (inChannels, outChannels, kernelSize, dilation_, groups_)),
      groups (groups_),
      hasBias (bias_),
      depthwise (inChannels == outChannels && inChannels == groups_)
{
    weight.assign (static_cast<size_t> (kernelSize), Eigen::MatrixXf::Zero (outChannels, inChannels));
    if (hasBias)
        bias.setZero (outChannels);
    // Sized now so that captureState never allocates.
    captured.setZero (inChannels);
    if (depthwise)
        diagonal.assign (static_cast<size_t> (kernelSize), Eigen::VectorXf::Zero (outChannels));
    // Sized once here; reservedTaps only overwrites entries.
    terms.resize (static_cast<size_t> (kernelSize));
}

void Conv1D::setWeights (WeightCursor& weights)
{
    // Newly loaded weights make an earlier captured frame invalid.
    stateCaptured = false;
    forEachGroupedEntry (getInChannels(), getOutChannels(), groups, [&] (int row, int column) {
        // The tap loop is innermost because taps vary fastest in the weight stream.
        for (auto& tap : weight)
            tap (row, column) = weights.next();
    });
    if (hasBias)
        for (Eigen::Index c = 0; c < bias.size(); ++c)
            bias (c) = weights.next();
    if (depthwise)
        for (size_t k = 0; k < weight.size(); ++k)
            diagonal[k] = weight[k].diagonal();
}

void Conv1D::setMaxBlockSize (int n)
{
    maxBlockSize = n;
    // Kernel size 3 and dilation 4 keep 8 past frames.
    history.setLookback ((getKernelSize() - 1) * dilation);
    history.reset (getInChannels(), n);
    output.setZero (getOutChannels(), n);
}

void Conv1D::process (const ConstBlockView& input, int n) noexcept
{
    convolve (input, n, nullptr, output.leftCols (n));
}

void Conv1D::processAdding (const ConstBlockView& input, int n, const ConstBlockView& addend, BlockView out) noexcept
{
    convolve (input, n, &addend, out.leftCols (n));
}

const ColumnTerm* Conv1D::writeTaps (const ConstBlockView& input, int n) noexcept
{
    history.write (input, n);
    return reservedTaps (n);
}

const ColumnTerm* Conv1D::reservedTaps (int n) noexcept
{
    const int kernelSize = getKernelSize();
    for (int k = 0; k < kernelSize; ++k)
    {
        // Pointers are refreshed on every call, so a copied or moved layer never reads another's weights.
        const auto frames = history.read (n, (kernelSize - 1 - k) * dilation);
        terms[static_cast<size_t> (k)] = columnTerm (weight[static_cast<size_t> (k)], frames.data(),
                                                     frames.outerStride());
    }
    return terms.data();
}

void Conv1D::convolve (const ConstBlockView& input, int n, const ConstBlockView* addend, BlockView out) noexcept
{
    const int kernelSize = getKernelSize();
    if (depthwise)
    {
        history.write (input, n);
        for (int k = 0; k < kernelSize; ++k)
        {
            const auto frames = history.read (n, (kernelSize - 1 - k) * dilation);
            const auto& factors = diagonal[static_cast<size_t> (k)].array();
            // The first tap assigns rather than adds, so the previous contents of out never need
            // clearing.
            if (k == 0)
                out.array() = frames.array().colwise() * factors;
            else
                out.array() += frames.array().colwise() * factors;
        }
        if (hasBias)
            out.colwise() += bias;
        // The addend comes after the bias, the same order as the multiplyColumns path.
        if (addend != nullptr)
            out += addend->leftCols (n);
    }
    else
    {
        // All taps go through one pass, so the sums stay in registers between taps.
        multiplyColumns (writeTaps (input, n), kernelSize, getOutChannels(), hasBias ? bias.data() : nullptr,
                         out.data(), out.outerStride(), n, addend != nullptr ? addend->data() : nullptr,
                         addend != nullptr ? addend->outerStride() : 0);
    }

    // The tap reads above are relative to the block just written, so moving past it comes last.
    history.advance (n);
}

void Conv1D::captureState() noexcept
{
    captured = history.newestFrame();
    stateCaptured = true;
}

void Conv1D::restoreState() noexcept
{
    history.fillWith (captured);
}

} // namespace neural
