#pragma once

#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace kerpow::test
{

/** The "config" object of an A2-shaped WaveNet of the given width, written in full (per-layer
    activations and gating modes, explicit 1x1 settings). */
inline nlohmann::json a2Config (int width)
{
    using neural::wavenet::a2_fast::numLayers;
    const nlohmann::json leaky { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } };
    const nlohmann::json layer {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", width },
        { "bottleneck", width },
        { "kernel_sizes", neural::wavenet::a2_fast::kernelSizes },
        { "dilations", neural::wavenet::a2_fast::dilations },
        { "activation", std::vector<nlohmann::json> (numLayers, leaky) },
        { "gating_mode", std::vector<std::string> (numLayers, "none") },
        { "layer1x1", { { "active", true }, { "groups", 1 } } },
        { "head1x1", { { "active", false }, { "out_channels", width }, { "groups", 1 } } },
        { "head", { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } } },
    };
    return {
        { "layers", { layer } },
        { "head", nullptr },
        { "head_scale", 0.02 },
    };
}

/** Weights an A2-shaped model of width w takes (rechannel, 23 layers, head, output scale). */
inline int a2WeightCount (int w)
{
    int count = w;
    for (const int k : neural::wavenet::a2_fast::kernelSizes)
        count += w * w * k + w + w + w * w + w;
    return count + 16 * w + 1 + 1;
}

/** Random A2 weights that keep the 23-layer residual stream in a moderate range; the last weight
    (the output scale) is 1. */
inline std::vector<float> a2Weights (int width, unsigned seed)
{
    auto weights = randomFloats (static_cast<std::size_t> (a2WeightCount (width)), seed, width == 3 ? 0.2f : 0.15f);
    weights.back() = 1.0f;
    return weights;
}

/** The fast A2 model of width 3 or 8 with the given weights. */
inline std::unique_ptr<neural::DSP> fastA2 (int width, const std::vector<float>& weights)
{
    if (width == 3)
        return std::make_unique<neural::wavenet::a2_fast::A2FastModel<3>> (weights, 48000.0);
    return std::make_unique<neural::wavenet::a2_fast::A2FastModel<8>> (weights, 48000.0);
}

/** Block sizes from 1 to maxBlock in an irregular order, repeated to cover frames. */
inline std::vector<int> irregularBlocks (std::size_t frames, int maxBlock)
{
    const int pattern[] = { 1, 37, maxBlock, 5, maxBlock - 1, 128, 2, maxBlock / 3, 64, 17 };
    std::vector<int> blocks;
    std::size_t covered = 0;
    for (std::size_t i = 0; covered < frames; ++i)
    {
        const int block = std::max (1, std::min (pattern[i % std::size (pattern)], maxBlock));
        const auto frames_ = std::min (static_cast<std::size_t> (block), frames - covered);
        blocks.push_back (static_cast<int> (frames_));
        covered += frames_;
    }
    return blocks;
}

/** Runs a mono model over input in the given consecutive block sizes. */
inline std::vector<float> runBlocks (neural::DSP& model, const std::vector<float>& input, const std::vector<int>& blocks)
{
    std::vector<float> output (input.size());
    std::size_t start = 0;
    for (const int block : blocks)
    {
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        model.process (in, out, block);
        start += static_cast<std::size_t> (block);
    }
    return output;
}

} // namespace kerpow::test
