/*
 * Counts, in saturating 64-bit totals, the weights a WaveNet configuration will read and the
 * floats its convolutions will hold. It walks each layer array and head convolution by
 * convolution, using the shapes their constructors use. addConv1D and addConv1x1 are the two
 * primitives, and addLayerArray and addHead call them once per convolution. The caller reads
 * getWeights and getFloats after adding every part. Shapes that groups cannot split are skipped
 * silently, so shape errors must be raised elsewhere; only a convolution reaching too far back
 * throws here.
 */
#include "neural/wavenet/ModelSize.h"

#include "neural/ModelLimits.h"
#include "neural/wavenet/Layer.h"

#include <stdexcept>
#include <string>

namespace neural::wavenet
{

namespace
{
// Totals stop growing here: far above any ceiling, and far from overflowing when one more
// convolution (at most about 2^55 floats with the parser's ranges) is added.
constexpr std::int64_t saturation = std::int64_t { 1 } << 60;

// The running total stays at or below saturation (2^60) and each amount stays far below 2^62, so
// total + amount cannot overflow before the comparison. For example, a total of 2^60 plus 5 stays
// at 2^60.
void accumulate (std::int64_t& total, std::int64_t amount) noexcept
{
    total = total + amount > saturation ? saturation : total + amount;
}

// Checks groups >= 1 before the modulo, so a zero group count never divides. For example, 6
// inputs, 9 outputs and 3 groups split; with 4 groups they do not.
bool splits (std::int64_t inChannels, std::int64_t outChannels, std::int64_t groups) noexcept
{
    return groups >= 1 && inChannels >= 0 && outChannels >= 0 && inChannels % groups == 0 && outChannels % groups == 0;
}
} // namespace

void ModelSize::addConv1D (std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool bias,
                           std::int64_t dilation, std::int64_t groups)
{
    // Shapes a constructor would refuse add nothing, so an invalid shape can neither throw here
    // nor inflate the totals.
    if (kernelSize < 1 || dilation < 0 || ! splits (inChannels, outChannels, groups))
        return;

    // The reach is how many past frames the kernel sees: kernel 3 with dilation 4 gives (3 - 1) *
    // 4 = 8 frames.
    const auto reach = (kernelSize - 1) * dilation;
    if (reach > limits::maxConvolutionReach)
        throw std::runtime_error ("WaveNet: a convolution reaches back " + std::to_string (reach)
                                  + " frames, more than the supported " + std::to_string (limits::maxConvolutionReach));

    // Each output row sees only inChannels / groups inputs per tap. Example: 16 in, 32 out, kernel
    // 3, 4 groups and a bias gives 4 * 32 * 3 + 32 = 416 weights. The floats still count a dense
    // matrix per tap: 3 * 32 * 16 + 32 + 2 * reach * 16.
    accumulate (weights, inChannels / groups * outChannels * kernelSize + (bias ? outChannels : 0));
    // One full matrix per tap, the bias, and a history of twice the reach (plus a block).
    accumulate (floats, kernelSize * outChannels * inChannels + outChannels + 2 * reach * inChannels);
}

void ModelSize::addConv1x1 (std::int64_t inChannels, std::int64_t outChannels, bool bias, std::int64_t groups)
{
    if (! splits (inChannels, outChannels, groups))
        return;
    // Grouping and bias shrink the weights read, but the floats always hold a dense matrix plus a
    // bias row. Example: 8 in, 4 out, 2 groups, no bias gives 16 weights and 36 floats.
    accumulate (weights, inChannels / groups * outChannels + (bias ? outChannels : 0));
    accumulate (floats, outChannels * inChannels + outChannels);
}

void ModelSize::addLayerArray (const LayerArrayParams& p)
{
    // The array's rechannel maps input_size rows onto channels, ungrouped and without bias.
    addConv1x1 (p.input_size, p.channels, false, 1);
    for (int i = 0; i < p.numLayers(); ++i)
    {
        const auto layer = LayerParams::fromArray (p, i);
        // The dilated convolution and the input mixin both produce gatedRows: the bottleneck times
        // the gating mode's row multiplier.
        const std::int64_t gatedRows = std::int64_t { gatingRowMultiplier (layer.gating_mode) } * layer.bottleneck;
        addConv1D (layer.channels, gatedRows, layer.kernel_size, true, layer.dilation, layer.groups_input);
        addConv1x1 (layer.condition_size, gatedRows, false, layer.groups_input_mixin);
        if (layer.layer1x1.active)
            addConv1x1 (layer.bottleneck, layer.channels, true, layer.layer1x1.groups);
        if (layer.head1x1.active)
            addConv1x1 (layer.bottleneck, layer.head1x1.out_channels, true, layer.head1x1.groups);

        // The FiLM stages in their weight order, with the rows each one modulates.
        const std::int64_t rows[numFiLMStages] = {
            layer.channels, gatedRows,        layer.condition_size, gatedRows,
            gatedRows,      layer.bottleneck, layer.channels,       layer.head1x1.out_channels
        };
        // Each active FiLM stage is a 1x1 convolution from the condition to one scale per
        // modulated row, doubled when it also shifts. For example, 16 rows with shift give 32
        // outputs.
        for (int s = 0; s < numFiLMStages; ++s)
        {
            const auto& film = layer.films[static_cast<size_t> (s)];
            if (film.active)
                addConv1x1 (layer.condition_size, (film.shift ? 2 : 1) * rows[s], true, film.groups);
        }
    }
    // The head rechannel is a causal convolution from headInputChannels to head_size with a single
    // group.
    addConv1D (p.headInputChannels(), p.head_size, p.head_kernel_size, p.head_bias, p.head_dilation, 1);
}

void ModelSize::addHead (const HeadParams& p)
{
    std::int64_t inputs = p.in_channels;
    for (size_t i = 0; i < p.kernel_sizes.size(); ++i)
    {
        // The convolutions chain: each reads the previous one's outputs, and only the last
        // produces out_channels. Example: 8 in, 16 channels, 2 out, kernels {3, 1} gives 8 -> 16
        // and then 16 -> 2.
        const std::int64_t outputs = i + 1 == p.kernel_sizes.size() ? p.out_channels : p.channels;
        addConv1D (inputs, outputs, p.kernel_sizes[i], true, 1, 1);
        inputs = outputs;
    }
}

} // namespace neural::wavenet
