#pragma once

#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace kerpow::test
{

/**
 * A slimmable two-array WaveNet that reaches most rows of the slicing table.
 * Array 0: 8 channels, bottleneck 4, layers none / gated / blended, head1x1 to 5 rows, FiLM stages
 * conv_pre (shift), conv_post, input_mixin_pre (shift), activation_post (shift) and head1x1_post;
 * allowed widths 2, 4, 8. Array 1: 6 channels, bottleneck 6, kernel sizes 2 and 3, FiLM stages
 * input_mixin_post (shift), activation_pre and layer1x1_post (shift); every width from 1 to 6.
 */
inline nlohmann::json slimmableConfig()
{
    using nlohmann::json;
    const json first {
        { "input_size", 1 },
        { "condition_size", 1 },
        { "channels", 8 },
        { "bottleneck", 4 },
        { "kernel_size", 3 },
        { "dilations", { 1, 2, 4 } },
        { "activation", "Tanh" },
        { "gating_mode", { "none", "gated", "blended" } },
        { "head1x1", { { "active", true }, { "out_channels", 5 }, { "groups", 1 } } },
        { "head", { { "out_channels", 6 }, { "kernel_size", 1 }, { "bias", false } } },
        { "conv_pre_film", json::object() },
        { "conv_post_film", { { "shift", false } } },
        { "input_mixin_pre_film", json::object() },
        { "activation_post_film", json::object() },
        { "head1x1_post_film", { { "shift", false } } },
        { "slimmable", { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", { 2, 4, 8 } } } } } },
    };
    const json second {
        { "input_size", 8 },
        { "condition_size", 1 },
        { "channels", 6 },
        { "bottleneck", 6 },
        { "kernel_sizes", { 2, 3 } },
        { "dilations", { 1, 3 } },
        { "activation", { "ReLU", "Tanh" } },
        { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", true } } },
        { "input_mixin_post_film", json::object() },
        { "activation_pre_film", { { "shift", false } } },
        { "layer1x1_post_film", json::object() },
        { "slimmable", { { "method", "slice_channels_uniform" } } },
    };
    return {
        { "layers", { first, second } },
        { "head", nullptr },
        { "head_scale", 0.02 },
    };
}

/** Weights of `slimmableConfig` at full width. */
constexpr int slimmableWeightCount = 1443;

/** Seeded weights for `slimmableConfig`, the output scale 1. */
inline std::vector<float> slimmableWeights (unsigned seed)
{
    auto weights = randomFloats (slimmableWeightCount, seed, 0.3f);
    weights.back() = 1.0f;
    return weights;
}

} // namespace kerpow::test
