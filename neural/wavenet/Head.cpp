/*
 * Validates a head's shape, builds one Conv1D and one activation per kernel size, and runs them as
 * a chain. In process each activation works in place on the previous buffer, and the convolution
 * reads it through a raw pointer. The next stage then reads that convolution's output buffer.
 */
#include "neural/wavenet/Head.h"

#include <algorithm>
#include <stdexcept>

namespace neural::wavenet
{

// Follows the same channel chain as the constructor: with in 4, channels 8, out 1 and kernels
// {3,3}, the chain is 4→8 then 8→1. A single kernel maps in_channels straight to out_channels.
void Head::checkShape (const HeadParams& p)
{
    if (p.kernel_sizes.empty())
        throw std::runtime_error ("WaveNet Head: kernel_sizes must be non-empty");
    if (std::any_of (p.kernel_sizes.begin(), p.kernel_sizes.end(), [] (int k) { return k < 1; }))
        throw std::runtime_error ("WaveNet Head: kernel_sizes entries must be >= 1");
    int inputs = p.in_channels;
    for (size_t i = 0; i < p.kernel_sizes.size(); ++i)
    {
        const int outputs = i + 1 == p.kernel_sizes.size() ? p.out_channels : p.channels;
        Conv1D::checkShape (inputs, outputs, p.kernel_sizes[i], 1, 1);
        inputs = outputs;
    }
}

Head::Head (const HeadParams& p) : in_channels (p.in_channels), out_channels (p.out_channels)
{
    // Runs before any reserve, so a bad shape throws before anything is allocated.
    checkShape (p);

    const auto count = p.kernel_sizes.size();
    convs.reserve (count);
    activations.reserve (count);
    int inputs = p.in_channels;
    for (size_t i = 0; i < count; ++i)
    {
        // Each convolution gets its own activation instance.
        auto activation = activations::makeActivation (p.activation);
        if (activation == nullptr)
            throw std::runtime_error ("WaveNet Head: unsupported activation for post-stack head");
        activations.push_back (std::move (activation));

        const int outputs = i + 1 == count ? p.out_channels : p.channels;
        convs.emplace_back (inputs, outputs, p.kernel_sizes[i], true, 1, 1);
        inputs = outputs;
    }
}

void Head::setWeights (WeightCursor& weights)
{
    for (auto& conv : convs)
        conv.setWeights (weights);
}

void Head::setMaxBlockSize (int n)
{
    for (auto& conv : convs)
        conv.setMaxBlockSize (n);
}

void Head::process (BlockMatrix& input, int n) noexcept
{
    // Leading columns of a full-height matrix are contiguous, so the flat form covers them at once.
    float* data = input.data();
    Eigen::Index rows = input.rows();
    for (size_t i = 0; i < convs.size(); ++i)
    {
        // On the first pass this changes the caller's input. Later passes change the previous
        // convolution's output buffer.
        activations[i]->apply (data, rows * n);
        // The map covers only the first n columns, which are contiguous rows x n floats in
        // column-major storage.
        convs[i].process (ConstBlockView (Eigen::Map<const Eigen::MatrixXf> (data, rows, n)), n);
        auto& produced = convs[i].getOutput();
        data = produced.data();
        rows = produced.rows();
    }
}

std::int64_t Head::getReceptiveExtent() const noexcept
{
    // For example, kernels {3,3} give an extent of 4.
    std::int64_t extent = 0;
    for (const auto& conv : convs)
        extent += conv.getKernelSize() - 1;
    return extent;
}

} // namespace neural::wavenet
