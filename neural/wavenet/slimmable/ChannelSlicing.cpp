/*
 * Narrows a slimmable WaveNet's layer arrays to a chosen channel count per array, producing both
 * the reduced parameters and the matching reduced weight list. `sliceLayerArrays` rewrites
 * channels, bottleneck and the sizes that link neighbouring arrays. `sliceWeights` walks the full
 * list with a `Slicer`, reading each convolution at its full shape and keeping only the leading
 * outputs and inputs that survive, so the result lines up with the sliced parameters. The walk
 * must visit convolutions in exactly the order and shapes the list was written in, and it ends by
 * requiring that the list is consumed exactly.
 */
#include "neural/wavenet/slimmable/ChannelSlicing.h"

#include "neural/WeightCursor.h"

#include <algorithm>
#include <stdexcept>

namespace neural::slimmable_wavenet
{

namespace
{
using wavenet::FiLMParams;
using wavenet::LayerArrayParams;

// Keeps the bottleneck-to-channels ratio with truncation and a floor of 1. For example, channels
// 16, bottleneck 8 and selection 6 give 6*8/16 = 3, while bottleneck 1 with selection 1 gives 0,
// raised to 1. Without an active layer1x1 the bottleneck follows the selection.
int slicedBottleneck (const LayerArrayParams& params, int channels)
{
    if (! params.layer1x1.active)
        return channels;
    return std::max (1, channels * params.bottleneck / params.channels);
}

// Walks the full list convolution by convolution and keeps the leading block of each.
class Slicer
{
public:
    Slicer (const std::vector<float>& weights, std::vector<float>& keptWeights) : cursor (weights), kept (keptWeights)
    {}

    /** One convolution of full shape out x in x taps in file order (group, output, input, tap),
        keeping outputs below newOut and inputs below newIn, then the bias. */
    void conv (int out, int in, int taps, int groups, bool bias, int newOut, int newIn)
    {
        // Keeping leading indices does not respect a grouped layout, so a grouped convolution is
        // only accepted at full size.
        if (groups > 1 && (newOut != out || newIn != in))
            throw std::runtime_error ("SlimmableWavenet: FiLM groups > 1 not supported");

        const int outPerGroup = out / groups;
        const int inPerGroup = in / groups;
        // The keep test uses each weight's overall output and input index. For example, out 4, in
        // 3, taps 2, newOut 2 and newIn 2 keep 2*2*2 = 8 of 24 weights.
        for (int g = 0; g < groups; ++g)
            for (int o = 0; o < outPerGroup; ++o)
                for (int i = 0; i < inPerGroup; ++i)
                    for (int k = 0; k < taps; ++k)
                        take (g * outPerGroup + o < newOut && g * inPerGroup + i < newIn);
        // One bias per full output; only the first newOut are kept.
        if (bias)
            for (int c = 0; c < out; ++c)
                take (c < newOut);
    }

    void film (const FiLMParams& film, int conditionSize, int dim, int newDim)
    {
        if (! film.active)
            return;
        // With a shift, the stage has 2*dim outputs and keeps 2*newDim. The condition inputs are
        // always kept whole.
        const int stacked = film.shift ? 2 : 1;
        conv (stacked * dim, conditionSize, 1, film.groups, true, stacked * newDim, conditionSize);
    }

    void take (bool keep)
    {
        // Every weight is read whether kept or not, so the cursor stays aligned with the full
        // layout.
        const float weight = cursor.next();
        if (keep)
            kept.push_back (weight);
    }

    void expectEnd() const
    {
        if (! cursor.atExactEnd())
            throw std::runtime_error ("SlimmableWavenet: weight list does not match the full layer arrays");
    }

private:
    WeightCursor cursor;
    std::vector<float>& kept;
};

// Slicing keeps leading blocks, which `sliceWeights` supports only for a head kernel of 1 and for
// ungrouped input, mixin and 1x1 convolutions.
void checkSliceable (const LayerArrayParams& params)
{
    if (params.head_kernel_size != 1)
        throw std::runtime_error (
            "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)");
    if (params.groups_input != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input > 1 not supported");
    if (params.groups_input_mixin != 1)
        throw std::runtime_error ("SlimmableWavenet: groups_input_mixin > 1 not supported");
    if (params.layer1x1.active && params.layer1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: layer1x1 groups > 1 not supported");
    if (params.head1x1.active && params.head1x1.groups != 1)
        throw std::runtime_error ("SlimmableWavenet: head1x1 groups > 1 not supported");
}
} // namespace

std::vector<LayerArrayParams> sliceLayerArrays (const std::vector<LayerArrayParams>& full,
                                                const std::vector<std::int32_t>& selection)
{
    // selection is indexed once per array without a size check, so it needs at least full.size()
    // entries. For example, selection {8, 4} gives array 0 a head_size of 4 and array 1 an
    // input_size of 8.
    std::vector<LayerArrayParams> sliced = full;
    const size_t last = full.size() - 1;
    for (size_t i = 0; i < full.size(); ++i)
    {
        auto& params = sliced[i];
        params.channels = selection[i];
        params.bottleneck = slicedBottleneck (full[i], selection[i]);
        // The first array's input_size and the last array's head_size are model-wide and stay
        // unchanged.
        if (i > 0)
            params.input_size = selection[i - 1];
        if (i < last)
            params.head_size = selection[i + 1];
    }
    return sliced;
}

std::vector<float> sliceWeights (const std::vector<LayerArrayParams>& full, const std::vector<std::int32_t>& selection,
                                 const std::vector<float>& weights)
{
    std::vector<float> kept;
    // The sliced list is never longer than the full one, so this reservation avoids regrowth.
    kept.reserve (weights.size());
    Slicer slicer (weights, kept);
    const auto sliced = sliceLayerArrays (full, selection);

    for (size_t i = 0; i < full.size(); ++i)
    {
        const auto& was = full[i];
        const auto& now = sliced[i];
        // Checked per array as the walk reaches it, so an unsupported later array throws after
        // earlier arrays have been read.
        checkSliceable (was);

        const int cs = was.condition_size;
        const int headChannels = was.head1x1.out_channels;
        // Input rechannel: input_size to channels, one tap, no bias.
        slicer.conv (was.channels, was.input_size, 1, 1, false, now.channels, now.input_size);

        for (int layer = 0; layer < was.numLayers(); ++layer)
        {
            const int g = wavenet::gatingRowMultiplier (was.gating_modes[static_cast<size_t> (layer)]);
            const int k = was.kernel_sizes[static_cast<size_t> (layer)];
            // The dilated convolution, followed by the mixin, whose condition inputs are all kept.
            slicer.conv (g * was.bottleneck, was.channels, k, 1, true, g * now.bottleneck, now.channels);
            slicer.conv (g * was.bottleneck, cs, 1, 1, false, g * now.bottleneck, cs);
            if (was.layer1x1.active)
                slicer.conv (was.channels, was.bottleneck, 1, 1, true, now.channels, now.bottleneck);
            if (was.head1x1.active)
                slicer.conv (headChannels, was.bottleneck, 1, 1, true, headChannels, now.bottleneck);

            // The FiLM stages are read in this fixed order, which must match the order of the
            // weight list.
            slicer.film (was.conv_pre_film, cs, was.channels, now.channels);
            slicer.film (was.conv_post_film, cs, g * was.bottleneck, g * now.bottleneck);
            slicer.film (was.input_mixin_pre_film, cs, cs, cs);
            slicer.film (was.input_mixin_post_film, cs, g * was.bottleneck, g * now.bottleneck);
            slicer.film (was.activation_pre_film, cs, g * was.bottleneck, g * now.bottleneck);
            slicer.film (was.activation_post_film, cs, was.bottleneck, now.bottleneck);
            if (was.layer1x1.active)
                slicer.film (was.layer1x1_post_film, cs, was.channels, now.channels);
            if (was.head1x1.active)
                slicer.film (was.head1x1_post_film, cs, headChannels, headChannels);
        }

        // The head rechannel of each array, trimmed on both sides to the sliced sizes.
        slicer.conv (was.head_size, was.headInputChannels(), was.head_kernel_size, 1, was.head_bias, now.head_size,
                     now.headInputChannels());
    }

    // The final float, head_scale, is always kept.
    slicer.take (true); // head_scale
    slicer.expectEnd();
    return kept;
}

} // namespace neural::slimmable_wavenet
