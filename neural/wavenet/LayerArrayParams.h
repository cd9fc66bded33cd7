#pragma once

#include "neural/Activations.h"

#include <cstdint>
#include <vector>

namespace neural::wavenet
{

/** How a layer turns its pre-activation block into the activated block. G below is the row
    multiplier of the layer's convolutions: 1 for NONE, 2 otherwise (a primary and a gate half). */
enum class GatingMode : std::int32_t
{
    NONE = 0,
    GATED = 1,
    BLENDED = 2,
};

/** Rows multiplying the bottleneck in a layer's convolution outputs. */
constexpr int gatingRowMultiplier (GatingMode mode) noexcept
{
    return mode == GatingMode::NONE ? 1 : 2;
}

/** Settings of one FiLM modulation stage; the default is an absent stage. */
struct FiLMParams
{
    bool active = false;
    bool shift = false;      // the stage also adds a per-channel shift
    std::int32_t groups = 1; // groups of the stage's 1x1 convolution
};

/** Optional 1x1 projection of the activated block back onto the residual stream. */
struct Layer1x1Params
{
    bool active = true;
    std::int32_t groups = 1;
};

/** Optional 1x1 projection of the activated block onto the head sum. */
struct Head1x1Params
{
    bool active = false;
    std::int32_t out_channels = 0;
    std::int32_t groups = 1;
};

/**
 * Description of one layer array. The per-layer vectors hold one entry per layer; the number of
 * layers is the number of dilations. A secondary activation configuration is only meaningful for
 * a gated or blended layer (an empty configuration is stored for the others).
 */
struct LayerArrayParams
{
    /** Takes every field in declaration order and validates the per-layer vectors. Throws
        std::invalid_argument ("LayerArrayParams: ..." texts) on the first inconsistency. */
    LayerArrayParams (int input_size, int condition_size, int head_size, int head_dilation, int head_kernel_size,
                      int channels, int bottleneck, std::vector<int> kernel_sizes, std::vector<int> dilations,
                      std::vector<activations::ActivationConfig> activation_configs, std::vector<GatingMode> gating_modes,
                      bool head_bias, int groups_input, int groups_input_mixin, Layer1x1Params layer1x1,
                      Head1x1Params head1x1, std::vector<activations::ActivationConfig> secondary_activation_configs,
                      FiLMParams conv_pre_film, FiLMParams conv_post_film, FiLMParams input_mixin_pre_film,
                      FiLMParams input_mixin_post_film, FiLMParams activation_pre_film, FiLMParams activation_post_film,
                      FiLMParams layer1x1_post_film, FiLMParams head1x1_post_film);

    /** Number of layers. */
    int numLayers() const noexcept { return static_cast<int> (dilations.size()); }

    /** Rows of the array's head sum: head1x1.out_channels when head1x1 is active, else bottleneck. */
    int headInputChannels() const noexcept { return head1x1.active ? head1x1.out_channels : bottleneck; }

    std::int32_t input_size;
    std::int32_t condition_size;
    std::int32_t head_size;
    std::int32_t head_dilation;
    std::int32_t head_kernel_size;
    std::int32_t channels;
    std::int32_t bottleneck;
    std::vector<int> kernel_sizes;
    std::vector<int> dilations;
    std::vector<activations::ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias;
    std::int32_t groups_input;
    std::int32_t groups_input_mixin;
    Layer1x1Params layer1x1;
    Head1x1Params head1x1;
    std::vector<activations::ActivationConfig> secondary_activation_configs;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;
};

} // namespace neural::wavenet
