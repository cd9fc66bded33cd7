/*
 * Recognises a "WaveNet" config object that has the fixed A2 shape and builds the specialised
 * model for it. `is_a2_shape` runs the object through a chain of probes, each returning false at
 * the first mismatch, and writes the width only once every probe has passed.
 * `create_a2_fast_config` repeats that test and wraps the width in an `A2FastConfig`. Its `create`
 * then picks the `A2FastModel` template instance for width 3 or 8.
 */
#include "neural/wavenet/a2_fast/A2FastConfig.h"

#include "neural/JsonIntegers.h"
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace neural::wavenet::a2_fast
{

namespace
{
using nlohmann::json;

// True when the key is missing or holds JSON null. These are the two forms the shape accepts for
// an unused section such as "head" or "condition_dsp".
bool isAbsentOrNull (const json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() || found->is_null();
}

// The FiLM keys read as the general parser reads them: an object is an active stage unless its
// "active" says false, so only absent, null, false or {"active": false} mean no stage.
bool isInactiveFiLM (const json& layer, const char* key)
{
    const auto found = layer.find (key);
    if (found == layer.end() || found->is_null())
        return true;
    if (found->is_boolean())
        return ! found->get<bool>();
    if (found->is_object())
        return ! found->value ("active", true);
    // Any other type, such as a number, string or array, counts as an active stage, so the shape
    // is rejected.
    return false;
}

// Exact match against a compile-time table: the array must have N elements, each a JSON integer
// equal to the table entry. A value written as 6.0 fails because it is not a JSON integer.
template <size_t N>
bool equalsIntegerTable (const json& layer, const char* key, const std::array<int, N>& table)
{
    const auto found = layer.find (key);
    if (found == layer.end() || ! found->is_array() || found->size() != N)
        return false;
    for (size_t i = 0; i < N; ++i)
    {
        const auto& element = (*found)[i];
        if (! element.is_number_integer() || element.get<std::int64_t>() != table[i])
            return false;
    }
    return true;
}

// One activation object per layer (23 entries). A missing "type" reads as the empty string and
// fails. A missing "negative_slope" reads as 0 and fails, since |0 - 0.01| exceeds 1e-7.
bool hasA2Activations (const json& layer)
{
    const auto found = layer.find ("activation");
    if (found == layer.end() || ! found->is_array() || found->size() != numLayers)
        return false;
    for (const auto& activation : *found)
    {
        if (! activation.is_object())
            return false;
        if (activation.value ("type", std::string()) != "LeakyReLU")
            return false;
        if (std::abs (activation.value ("negative_slope", 0.0f) - 0.01f) > 1e-7f)
            return false;
    }
    return true;
}

// Each gating key must be absent or neutral. "gating_mode" must be absent, null or 23 "none"
// strings. "gated" only fails when it is boolean true. "secondary_activation" must be absent, null
// or 23 nulls.
bool hasNoGating (const json& layer)
{
    const auto mode = layer.find ("gating_mode");
    if (mode != layer.end() && ! mode->is_null())
    {
        if (! mode->is_array() || mode->size() != numLayers)
            return false;
        for (const auto& element : *mode)
            if (! element.is_string() || element.get<std::string>() != "none")
                return false;
    }

    const auto gated = layer.find ("gated");
    if (gated != layer.end() && gated->is_boolean() && gated->get<bool>())
        return false;

    const auto secondary = layer.find ("secondary_activation");
    if (secondary != layer.end() && ! secondary->is_null())
    {
        if (! secondary->is_array() || secondary->size() != numLayers)
            return false;
        for (const auto& element : *secondary)
            if (! element.is_null())
                return false;
    }
    return true;
}

// "head1x1" must not be an active object. "layer1x1" must be an active object with groups 1.
// "head" must have out_channels 1, kernel_size 16, dilation 1 and bias true. A missing
// out_channels or kernel_size defaults to 0 and fails.
bool hasA2Projections (const json& layer)
{
    const auto head1x1 = layer.find ("head1x1");
    if (head1x1 != layer.end() && head1x1->is_object() && head1x1->value ("active", false))
        return false;

    const auto layer1x1 = layer.find ("layer1x1");
    if (layer1x1 == layer.end() || ! layer1x1->is_object())
        return false;
    if (! layer1x1->value ("active", false) || integerOr (*layer1x1, "groups", 1) != 1)
        return false;

    const auto head = layer.find ("head");
    if (head == layer.end() || ! head->is_object())
        return false;
    return integerOr (*head, "out_channels", 0) == 1 && integerOr (*head, "kernel_size", 0) == headTaps
        && integerOr (*head, "head_dilation", 1) == 1 && head->value ("bias", false);
}

// The eight FiLM stage keys of a layer; `is_a2_shape` requires every one to be inactive.
const char* const filmKeys[] = { "conv_pre_film",         "conv_post_film",      "input_mixin_pre_film",
                                 "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                                 "layer1x1_post_film",    "head1x1_post_film" };
} // namespace

// On every false return, channels is left as the caller set it.
bool is_a2_shape (const json& config, std::int32_t& channels)
{
    if (! config.is_object())
        return false;

    const auto layers = config.find ("layers");
    if (layers == config.end() || ! layers->is_array() || layers->size() != 1)
        return false;
    const auto& layer = (*layers)[0];
    if (! layer.is_object())
        return false;

    if (! isAbsentOrNull (config, "head") || ! isAbsentOrNull (config, "condition_dsp"))
        return false;
    // "head_scale" must be present as a number; its value is not compared here.
    const auto scale = config.find ("head_scale");
    if (scale == config.end() || ! scale->is_number())
        return false;
    if (integerOr (config, "in_channels", 1) != 1)
        return false;

    // Probed without conversion: an integer key holding 4.4e85 simply is not this shape.
    if (integerOr (layer, "input_size", 0) != 1 || integerOr (layer, "condition_size", 0) != 1)
        return false;
    // Width must equal the bottleneck and be 3 or 8, the two instantiated model widths. For
    // example, channels 8 with bottleneck 8 passes, while channels 8 with bottleneck 4 fails.
    const auto width = integerOr (layer, "channels", 0);
    if (width != integerOr (layer, "bottleneck", 0) || (width != 3 && width != 8))
        return false;

    if (! equalsIntegerTable (layer, "kernel_sizes", kernelSizes) || ! equalsIntegerTable (layer, "dilations", dilations))
        return false;
    if (! hasA2Activations (layer) || ! hasNoGating (layer) || ! hasA2Projections (layer))
        return false;

    for (const auto* key : filmKeys)
        if (! isInactiveFiLM (layer, key))
            return false;

    if (integerOr (layer, "groups_input", 1) != 1 || integerOr (layer, "groups_input_mixin", 1) != 1)
        return false;
    if (! isAbsentOrNull (layer, "slimmable"))
        return false;

    // Here width holds 3 or 8, so dereferencing and narrowing keep the value.
    channels = static_cast<std::int32_t> (*width);
    return true;
}

std::unique_ptr<DSP> A2FastConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    // Other widths only arrive when an `A2FastConfig` is constructed directly with them, since
    // `is_a2_shape` admits just 3 and 8.
    if (channels == 3)
        return std::make_unique<A2FastModel<3>> (weights, expectedSampleRate);
    if (channels == 8)
        return std::make_unique<A2FastModel<8>> (weights, expectedSampleRate);
    throw std::runtime_error ("A2FastConfig: unsupported channel count " + std::to_string (channels));
}

// The rate is unused here because the shape test does not depend on it; `create` later passes its
// own rate to the model.
std::unique_ptr<A2FastConfig> create_a2_fast_config (const json& config, double /*expectedSampleRate*/)
{
    std::int32_t channels = 0;
    if (! is_a2_shape (config, channels))
        throw std::runtime_error ("create_a2_fast_config: config does not match A2 shape");
    return std::make_unique<A2FastConfig> (channels);
}

} // namespace neural::wavenet::a2_fast
