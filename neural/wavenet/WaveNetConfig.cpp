/*
 * Parses a "WaveNet" JSON configuration into a WaveNetConfig. Each entry of "layers" becomes a
 * LayerArrayParams, an optional "head" becomes a HeadParams, and an optional "condition_dsp" is
 * loaded as a model of its own. Integers pass through range-checked readers bounded by the
 * ModelLimits ceilings, while cross-array consistency is left to the WaveNet constructor that
 * create calls. waveNetConfigParser first offers each configuration to the specialised forms. A
 * static initialiser registers that parser under "WaveNet" at startup.
 */
#include "neural/wavenet/WaveNetConfig.h"

#include "neural/JsonIntegers.h"
#include "neural/ModelLimits.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/SpecialisedForms.h"

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace neural::wavenet
{

namespace
{
using activations::ActivationConfig;
using activations::ActivationType;
using activations::parseActivationConfig;
using limits::maxChannels;
using nlohmann::json;

// Kernel sizes and dilations only have to be representable here; what they make a convolution
// reach is checked against the model's ceilings before anything is allocated.
constexpr int maxKernelSize = static_cast<int> (limits::maxConvolutionReach) + 1;
// Dilation is bounded only by int, since its product with the kernel size is checked later as the
// convolution's reach.
constexpr int maxDilation = std::numeric_limits<int>::max();

template <typename... Parts>
std::string concat (const Parts&... parts)
{
    // Streams every part in order into one string, mixing text and numbers.
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

template <typename... Parts>
[[noreturn]] void failLayer (int index, const Parts&... parts)
{
    // Prefixes each message with the index of the layer array at fault.
    throw std::runtime_error (concat ("Layer array ", index, ": ", parts...));
}

// Optional keys count as absent when they hold null.
bool isPresent (const json& object, const char* key)
{
    // Uses find because operator[] on a const object needs the key to exist.
    const auto found = object.find (key);
    return found != object.end() && ! found->is_null();
}

GatingMode gatingModeFromName (const std::string& name)
{
    if (name == "none")
        return GatingMode::NONE;
    if (name == "gated")
        return GatingMode::GATED;
    if (name == "blended")
        return GatingMode::BLENDED;
    // Any name other than the three modes throws, quoting the name.
    throw std::runtime_error ("Invalid gating_mode: " + name);
}

// Absent or false: an absent stage. Any other non-object makes value() throw the JSON library's
// type error.
FiLMParams parseFiLM (const json& layer, const char* key)
{
    const auto found = layer.find (key);
    // Absent and false both give the default, inactive stage.
    if (found == layer.end() || (found->is_boolean() && ! found->get<bool>()))
        return {};

    FiLMParams params;
    // Inside an object, active and shift default to true and groups to 1, so an empty object means
    // an active stage with shift.
    params.active = found->value ("active", true);
    params.shift = found->value ("shift", true);
    params.groups = readOptionalInteger (*found, "groups", 1, 0, maxChannels);
    return params;
}

struct HeadShape
{
    // These defaults are what the legacy form keeps: a 1x1 head with dilation 1.
    int size = 0;
    int kernelSize = 1;
    int dilation = 1;
    bool bias = false;
};

HeadShape parseArrayHead (const json& layer, int index)
{
    HeadShape shape;
    // A "head" object takes precedence, and the legacy keys are then not read.
    if (isPresent (layer, "head"))
    {
        const auto& head = layer["head"];
        if (! head.is_object())
            failLayer (index, "'head' must be a JSON object");
        shape.size = readInteger (head, "out_channels", 0, maxChannels);
        shape.kernelSize = readInteger (head, "kernel_size", 0, maxKernelSize);
        // The reader's range admits 0, so this rejects it with the layer index in the message.
        if (shape.kernelSize < 1)
            failLayer (index, "head.kernel_size must be >= 1");
        // at throws when bias is missing, so the head object must always state it.
        shape.bias = head.at ("bias").get<bool>();
        shape.dilation = readOptionalInteger (head, "head_dilation", 1, 0, maxDilation);
        return shape;
    }

    // Legacy form: a 1x1 head described by two top-level keys.
    if (! layer.contains ("head_size"))
        failLayer (
            index,
            "expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'");
    shape.size = readInteger (layer, "head_size", 0, maxChannels);
    // The legacy form also requires head_bias.
    shape.bias = layer.at ("head_bias").get<bool>();
    return shape;
}

std::vector<int> parseKernelSizes (const json& layer, int index, size_t count)
{
    const bool single = layer.contains ("kernel_size");
    const bool perLayer = layer.contains ("kernel_sizes");
    // Exactly one of the two keys must appear. A single kernel_size is repeated for each layer:
    // dilations [1, 2, 4] with kernel_size 3 give [3, 3, 3].
    if (single && perLayer)
        failLayer (index, "only one of kernel_size (int) or kernel_sizes (array) may be provided");
    if (! single && ! perLayer)
        failLayer (index, "either kernel_size (int) or kernel_sizes (array) must be provided");
    if (single)
        return std::vector<int> (count, readInteger (layer, "kernel_size", 0, maxKernelSize));

    const auto& sizes = layer["kernel_sizes"];
    if (! sizes.is_array())
        failLayer (index, "kernel_sizes must be an array");
    // The length is checked before the values are read, so a count mismatch is reported as such.
    if (sizes.size() != count)
        failLayer (index, "kernel_sizes array size (", sizes.size(), ") must match dilations size (", count, ")");
    return readIntegers (layer, "kernel_sizes", 0, maxKernelSize);
}

std::vector<ActivationConfig> parseActivations (const json& layer, int index, size_t count)
{
    const auto& activation = layer.at ("activation");
    // A non-array activation is shared by every layer.
    if (! activation.is_array())
        return std::vector<ActivationConfig> (count, parseActivationConfig (activation));

    if (activation.size() != count)
        failLayer (index, "activation array size (", activation.size(), ") must match dilations size (", count, ")");
    std::vector<ActivationConfig> configs;
    configs.reserve (count);
    for (const auto& element : activation)
        configs.push_back (parseActivationConfig (element));
    return configs;
}

struct Gating
{
    std::vector<GatingMode> modes;
    std::vector<ActivationConfig> secondaries; // an empty (default) configuration where not gated
};

Gating parseGating (const json& layer, int index, size_t count)
{
    const ActivationConfig sigmoid (ActivationType::Sigmoid);
    const ActivationConfig none;
    Gating gating;

    if (! isPresent (layer, "gating_mode"))
    {
        // Without gating_mode, the boolean "gated" decides: true gates every layer with a sigmoid
        // secondary.
        const bool gated = layer.value ("gated", false);
        gating.modes.assign (count, gated ? GatingMode::GATED : GatingMode::NONE);
        gating.secondaries.assign (count, gated ? sigmoid : none);
        return gating;
    }

    const auto& modes = layer["gating_mode"];
    // secondary_activation is read only when gating_mode is present.
    const json* secondary = isPresent (layer, "secondary_activation") ? &layer["secondary_activation"] : nullptr;

    if (! modes.is_array())
    {
        // A single mode name applies to every layer; gated modes take the given secondary, or
        // sigmoid without one.
        const auto mode = gatingModeFromName (modes.get<std::string>());
        gating.modes.assign (count, mode);
        if (mode == GatingMode::NONE)
            gating.secondaries.assign (count, none);
        else
            gating.secondaries.assign (count, secondary != nullptr ? parseActivationConfig (*secondary) : sigmoid);
        return gating;
    }

    // Per-layer modes: an array secondary is indexed by layer and must already reach that index
    // for each gated layer. Layers with mode NONE take an empty configuration.
    for (size_t k = 0; k < modes.size(); ++k)
    {
        const auto mode = gatingModeFromName (modes[k].get<std::string>());
        gating.modes.push_back (mode);
        if (mode == GatingMode::NONE)
        {
            gating.secondaries.push_back (none);
        }
        else if (secondary != nullptr && secondary->is_array())
        {
            if (secondary->size() < k + 1)
                failLayer (index, "secondary_activation array size must be at least ", k + 1);
            gating.secondaries.push_back (parseActivationConfig ((*secondary)[k]));
        }
        else
        {
            gating.secondaries.push_back (secondary != nullptr ? parseActivationConfig (*secondary) : sigmoid);
        }
    }
    // Checked after the loop, so an invalid mode name is reported before a length mismatch.
    if (modes.size() != count)
        failLayer (index, "gating_mode array size (", modes.size(), ") must match dilations size (", count, ")");
    // An array secondary must match the layer count exactly, even though entries for NONE layers
    // are never parsed.
    if (secondary != nullptr && secondary->is_array() && secondary->size() != count)
        failLayer (index, "secondary_activation array size (", secondary->size(), ") must match dilations size (",
                   count, ")");
    return gating;
}
} // namespace

LayerArrayParams parseLayerArrayParams (const json& layer, int index)
{
    // Both group counts default to 1 when absent or null.
    const int groupsInput = readOptionalInteger (layer, "groups_input", 1, 0, maxChannels);
    const int groupsInputMixin = readOptionalInteger (layer, "groups_input_mixin", 1, 0, maxChannels);
    // A layer without channels has no signal to carry; its buffers would be empty, never written.
    const int channels = readInteger (layer, "channels", 1, maxChannels);
    // bottleneck defaults to the channel count.
    const int bottleneck = readOptionalInteger (layer, "bottleneck", channels, 0, maxChannels);

    // Without a layer1x1 object the stage is active with one group; with one, active and groups
    // are both required.
    Layer1x1Params layer1x1 { true, 1 };
    if (isPresent (layer, "layer1x1"))
    {
        const auto& settings = layer["layer1x1"];
        layer1x1.active = settings.at ("active").get<bool>();
        layer1x1.groups = readInteger (settings, "groups", 0, maxChannels);
    }

    const int inputSize = readInteger (layer, "input_size", 0, maxChannels);
    const int conditionSize = readInteger (layer, "condition_size", 0, maxChannels);
    const auto head = parseArrayHead (layer, index);

    // The number of dilations fixes the number of layers; the kernel sizes, activations and gating
    // lists must each match it.
    auto dilations = readIntegers (layer, "dilations", 0, maxDilation);
    const auto count = dilations.size();
    auto kernelSizes = parseKernelSizes (layer, index, count);
    auto activationConfigs = parseActivations (layer, index, count);
    auto gating = parseGating (layer, index, count);

    // head1x1 is inactive by default, with out_channels defaulting to the channel count.
    Head1x1Params head1x1 { false, channels, 1 };
    if (isPresent (layer, "head1x1"))
    {
        const auto& settings = layer["head1x1"];
        head1x1.active = settings.at ("active").get<bool>();
        head1x1.out_channels = readInteger (settings, "out_channels", 0, maxChannels);
        head1x1.groups = readInteger (settings, "groups", 0, maxChannels);
    }

    const auto convPre = parseFiLM (layer, "conv_pre_film");
    const auto convPost = parseFiLM (layer, "conv_post_film");
    const auto inputMixinPre = parseFiLM (layer, "input_mixin_pre_film");
    const auto inputMixinPost = parseFiLM (layer, "input_mixin_post_film");
    const auto activationPre = parseFiLM (layer, "activation_pre_film");
    const auto activationPost = parseFiLM (layer, "activation_post_film");
    const auto layer1x1Post = parseFiLM (layer, "layer1x1_post_film");
    const auto head1x1Post = parseFiLM (layer, "head1x1_post_film");

    // A FiLM stage after layer1x1 needs that convolution to exist.
    if (layer1x1Post.active && ! layer1x1.active)
        failLayer (index, "layer1x1_post_film cannot be active when layer1x1.active is false");

    return LayerArrayParams (inputSize, conditionSize, head.size, head.dilation, head.kernelSize, channels, bottleneck,
                             std::move (kernelSizes), std::move (dilations), std::move (activationConfigs),
                             std::move (gating.modes), head.bias, groupsInput, groupsInputMixin, layer1x1, head1x1,
                             std::move (gating.secondaries), convPre, convPost, inputMixinPre, inputMixinPost,
                             activationPre, activationPost, layer1x1Post, head1x1Post);
}

std::unique_ptr<WaveNetConfig> parseWaveNetConfig (const json& config, double expectedSampleRate)
{
    auto result = std::make_unique<WaveNetConfig>();

    if (isPresent (config, "condition_dsp"))
    {
        // The nested model is loaded through the general loader, and its expected sample rate must
        // equal this one exactly.
        result->condition_dsp = loadModel (config["condition_dsp"]);
        const double conditionRate = result->condition_dsp->getExpectedSampleRate();
        if (conditionRate != expectedSampleRate)
            throw std::runtime_error (concat ("Condition DSP expected sample rate (", conditionRate,
                                              ") doesn't match WaveNet expected sample rate (", expectedSampleRate,
                                              "!\n"));
    }

    const auto& layers = config.at ("layers");
    // "layers" itself is required by at(), but null is tolerated here; the empty list is rejected
    // only after head_scale and in_channels have been read.
    if (! layers.is_null())
    {
        if (! layers.is_array())
            throw std::runtime_error ("WaveNet config: 'layers' must be an array");
        for (size_t i = 0; i < layers.size(); ++i)
            result->layer_arrays.push_back (parseLayerArrayParams (layers[i], static_cast<int> (i)));
    }

    result->with_head = isPresent (config, "head");
    // head_scale is required even though the model later replaces it with the final weight.
    result->head_scale = config.at ("head_scale").get<float>();
    // in_channels defaults to 1.
    result->in_channels = readOptionalInteger (config, "in_channels", 1, 0, maxChannels);

    if (result->layer_arrays.empty())
        throw std::runtime_error ("WaveNet config requires at least one layer array");

    if (result->with_head)
    {
        const auto& head = config["head"];
        HeadParams params;
        // The head's inputs are taken from the last array's head_size; an explicit in_channels may
        // only restate it.
        params.in_channels = result->layer_arrays.back().head_size;
        if (isPresent (head, "in_channels"))
        {
            const int given = readInteger (head, "in_channels", 0, maxChannels);
            if (given != params.in_channels)
                throw std::runtime_error (concat ("WaveNet config: head.in_channels (", given,
                                                  ") must equal last layer's head_size (", params.in_channels, ")"));
        }
        params.channels = readInteger (head, "channels", 0, maxChannels);
        params.out_channels = readInteger (head, "out_channels", 0, maxChannels);
        params.kernel_sizes = readIntegers (head, "kernel_sizes", 0, maxKernelSize);
        params.activation = parseActivationConfig (head.at ("activation"));
        // A head must have at least one convolution.
        if (params.kernel_sizes.empty())
            throw std::runtime_error ("WaveNet config: head.kernel_sizes must be non-empty");
        result->head = std::move (params);
    }

    return result;
}

std::unique_ptr<DSP> WaveNetConfig::create (std::vector<float> weights, double expectedSampleRate)
{
    // The layer and head parameters are copied, while the condition model is moved into the new
    // WaveNet.
    return std::make_unique<WaveNet> (in_channels, layer_arrays, head_scale, with_head, head, std::move (weights),
                                      std::move (condition_dsp), expectedSampleRate);
}

std::unique_ptr<ModelConfig> waveNetConfigParser (const json& config, double expectedSampleRate)
{
    // The slimmable and A2 fast forms claim their configurations before the general parse.
    if (auto claimed = claimSpecialisedForm (config, expectedSampleRate))
        return claimed;
    return parseWaveNetConfig (config, expectedSampleRate);
}

bool ensureWaveNetParserRegistered()
{
    // Registration and lookup are each wrapped so no exception escapes; the final lookup alone
    // decides the result.
    try
    {
        if (! ConfigParserRegistry::instance().contains ("WaveNet"))
            registerConfigParser ("WaveNet", &waveNetConfigParser);
    }
    catch (...)
    {
        // Someone else may have registered it meanwhile; the answer below is what counts.
    }

    try
    {
        return ConfigParserRegistry::instance().contains ("WaveNet");
    }
    catch (...)
    {
        // A registry that throws on lookup counts as not registered.
        return false;
    }
}

namespace
{
// Runs during static initialisation of this translation unit; only its side effect matters, hence
// maybe_unused.
[[maybe_unused]] const bool registeredAtStartup = ensureWaveNetParserRegistered();
}

} // namespace neural::wavenet
