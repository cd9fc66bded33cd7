/*
 * Constructs LayerArrayParams by moving in every per-layer vector, then validating the layout. It
 * requires a head kernel of at least one tap, a non-empty kernel_sizes, and every per-layer vector
 * as long as dilations. Group counts, channel sizes and FiLM settings are not checked here; they
 * are left to the shape checks in Layer and LayerArray.
 */
#include "neural/wavenet/LayerArrayParams.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace neural::wavenet
{

namespace
{
void checkLayerCount (std::size_t dilationsCount, std::size_t otherCount, const char* otherName)
{
    // Example: 4 dilations and 3 kernel_sizes throw "LayerArrayParams: dilations size (4) must
    // match kernel_sizes size (3)".
    if (otherCount != dilationsCount)
        throw std::invalid_argument ("LayerArrayParams: dilations size (" + std::to_string (dilationsCount)
                                     + ") must match " + otherName + " size (" + std::to_string (otherCount) + ")");
}
} // namespace

LayerArrayParams::LayerArrayParams (int input_size_, int condition_size_, int head_size_, int head_dilation_,
                                    int head_kernel_size_, int channels_, int bottleneck_,
                                    std::vector<int> kernel_sizes_, std::vector<int> dilations_,
                                    std::vector<activations::ActivationConfig> activation_configs_,
                                    std::vector<GatingMode> gating_modes_, bool head_bias_, int groups_input_,
                                    int groups_input_mixin_, Layer1x1Params layer1x1_, Head1x1Params head1x1_,
                                    std::vector<activations::ActivationConfig> secondary_activation_configs_,
                                    FiLMParams conv_pre_film_, FiLMParams conv_post_film_,
                                    FiLMParams input_mixin_pre_film_, FiLMParams input_mixin_post_film_,
                                    FiLMParams activation_pre_film_, FiLMParams activation_post_film_,
                                    FiLMParams layer1x1_post_film_, FiLMParams head1x1_post_film_)
    : input_size (input_size_),
      condition_size (condition_size_),
      head_size (head_size_),
      head_dilation (head_dilation_),
      head_kernel_size (head_kernel_size_),
      channels (channels_),
      bottleneck (bottleneck_),
      kernel_sizes (std::move (kernel_sizes_)),
      dilations (std::move (dilations_)),
      activation_configs (std::move (activation_configs_)),
      gating_modes (std::move (gating_modes_)),
      head_bias (head_bias_),
      groups_input (groups_input_),
      groups_input_mixin (groups_input_mixin_),
      layer1x1 (layer1x1_),
      head1x1 (head1x1_),
      secondary_activation_configs (std::move (secondary_activation_configs_)),
      conv_pre_film (conv_pre_film_),
      conv_post_film (conv_post_film_),
      input_mixin_pre_film (input_mixin_pre_film_),
      input_mixin_post_film (input_mixin_post_film_),
      activation_pre_film (activation_pre_film_),
      activation_post_film (activation_post_film_),
      layer1x1_post_film (layer1x1_post_film_),
      head1x1_post_film (head1x1_post_film_)
{
    if (head_kernel_size < 1)
        throw std::invalid_argument ("LayerArrayParams: head_kernel_size must be >= 1");
    // Combined with the length checks below, this also forces at least one dilation, so an array
    // with zero layers is rejected.
    if (kernel_sizes.empty())
        throw std::invalid_argument ("LayerArrayParams: kernel_sizes must not be empty");

    // The layer count comes from dilations, matching numLayers(), and each other per-layer vector
    // is measured against it in turn; the first mismatch throws.
    const auto count = dilations.size();
    checkLayerCount (count, kernel_sizes.size(), "kernel_sizes");
    checkLayerCount (count, activation_configs.size(), "activation_configs");
    checkLayerCount (count, gating_modes.size(), "gating_modes");
    checkLayerCount (count, secondary_activation_configs.size(), "secondary_activation_configs");
}

} // namespace neural::wavenet
