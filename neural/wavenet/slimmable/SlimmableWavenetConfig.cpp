/*
 * Recognises slimmable WaveNet configs and builds them. is_slimmable_config scans the "layers"
 * array for a "slimmable" object naming the slicing method. create parses the same JSON with the
 * plain WaveNet parser and reads one allowed-channels list per parsed array, empty for an array
 * without a "slimmable" object. It then passes the parsed arrays, those lists, the raw condition
 * JSON and the weights to SlimmableWavenet. The lists are only read here; their order, range and
 * last entry are checked by the SlimmableWavenet constructor.
 */
#include "neural/wavenet/slimmable/SlimmableWavenetConfig.h"

#include "neural/JsonIntegers.h"
#include "neural/ModelLimits.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/slimmable/SlimmableWavenet.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace neural::slimmable_wavenet
{

namespace
{
using nlohmann::json;

// The only supported method; the detector and create both compare against it.
const char* const sliceMethod = "slice_channels_uniform";

[[noreturn]] void failMethod (const std::string& method)
{
    throw std::runtime_error ("SlimmableWavenet: unsupported slimmable method '" + method + "'");
}

// Treats an explicit JSON null like a missing key, so "kwargs": null or "allowed_channels": null
// falls back to the default list.
bool isAbsentOrNull (const json& object, const char* key)
{
    const auto found = object.find (key);
    return found == object.end() || found->is_null();
}

// Counts 1 .. channels unless the "kwargs" object lists them.
std::vector<std::int32_t> allowedChannels (const json& slimmable, int channels)
{
    if (! isAbsentOrNull (slimmable, "kwargs"))
    {
        // The key is known to be present here, as const operator[] requires.
        const auto& kwargs = slimmable["kwargs"];
        if (! kwargs.is_object())
            throw std::runtime_error ("SlimmableWavenet: 'kwargs' must be a JSON object");
        if (! isAbsentOrNull (kwargs, "allowed_channels"))
        {
            // Only the upper bound is enforced here. Entries below 1 get through and are rejected
            // by checkAllowed with its own message.
            const auto listed = readIntegers (kwargs, "allowed_channels", std::numeric_limits<int>::min(),
                                              limits::maxChannels);
            return std::vector<std::int32_t> (listed.begin(), listed.end());
        }
    }

    // Default for 4 channels: {1, 2, 3, 4}, where ratio 0.5 picks index floor(4 * 0.5) = 2, that
    // is 3 channels.
    std::vector<std::int32_t> all;
    for (int count = 1; count <= channels; ++count)
        all.push_back (count);
    return all;
}
} // namespace

bool is_slimmable_config (const json& config)
{
    if (! config.is_object())
        return false;
    const auto layers = config.find ("layers");
    if (layers == config.end() || ! layers->is_array())
        return false;

    for (const auto& layer : *layers)
    {
        // Entries that are not objects are passed over here, not rejected.
        if (! layer.is_object())
            continue;
        const auto slimmable = layer.find ("slimmable");
        if (slimmable == layer.end() || ! slimmable->is_object())
            continue;
        // value() yields the empty string when "method" is missing; a method that is not a string
        // makes it throw a JSON type error.
        const auto method = slimmable->value ("method", std::string());
        // The scan stops at the first slicing method, so a later layer with an unknown method is
        // not examined here; create rejects it.
        if (method == sliceMethod)
            return true;
        if (! method.empty())
            failMethod (method);
    }
    return false;
}

SlimmableWavenetConfig::SlimmableWavenetConfig (json config_, double expectedSampleRate_)
    : config (std::move (config_)),
      expectedSampleRate (expectedSampleRate_)
{}

std::unique_ptr<DSP> SlimmableWavenetConfig::create (std::vector<float> weights, double rate)
{
    // A config wrapped in a "model" object is unwrapped; otherwise the object itself is taken as
    // the WaveNet config.
    const json& model = config.is_object() && config.contains ("model") ? config["model"] : config;

    // Every check of the plain parser applies; its condition model is only a check here and is
    // rebuilt from JSON for every width.
    auto parsed = wavenet::parseWaveNetConfig (model, rate);

    std::vector<std::vector<std::int32_t>> allowed;
    // at() throws when "layers" is missing. layers[i] is read as the JSON of parsed array i.
    const auto& layers = model.at ("layers");
    for (size_t i = 0; i < parsed->layer_arrays.size(); ++i)
    {
        const auto& layer = layers[i];
        const auto slimmable = layer.find ("slimmable");
        if (slimmable == layer.end() || ! slimmable->is_object())
        {
            allowed.emplace_back();
            continue;
        }
        const auto method = slimmable->value ("method", std::string());
        // Unlike the detector, create also throws here for an empty or missing method.
        if (method != sliceMethod)
            failMethod (method);
        allowed.push_back (allowedChannels (*slimmable, parsed->layer_arrays[i].channels));
    }

    // Null when absent, which buildModel reads as no condition model.
    json conditionModel = isAbsentOrNull (model, "condition_dsp") ? json() : model["condition_dsp"];

    return std::make_unique<SlimmableWavenet> (std::move (parsed->layer_arrays), std::move (allowed),
                                               parsed->in_channels, parsed->head_scale, parsed->with_head,
                                               std::move (conditionModel), std::move (weights), rate);
}

} // namespace neural::slimmable_wavenet
