#pragma once

#include "neural/DSP.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/Head.h"
#include "neural/wavenet/LayerArrayParams.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace neural::wavenet
{

/** A parsed "WaveNet" config object, used for one `create` and then discarded. */
class WaveNetConfig : public ModelConfig
{
public:
    /** Builds the WaveNet (the weights are moved in, the condition model moved out of this
        configuration). Throws what the model's constructor throws. Loading thread; allocates. */
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

    std::int32_t in_channels = 1;
    std::vector<LayerArrayParams> layer_arrays;
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head;
    std::unique_ptr<DSP> condition_dsp;
};

/** Reads one layer-array object of "layers" (index counts from 0 and appears in messages).
    Throws std::runtime_error with the "Layer array I: ..." texts, std::invalid_argument from the
    `LayerArrayParams` checks, and the JSON library's errors for wrong types and missing keys. */
LayerArrayParams parseLayerArrayParams (const nlohmann::json& layer, int index);

/** Reads a whole "config" object of a plain WaveNet, building the nested condition model when
    there is one. Loading thread; allocates. */
std::unique_ptr<WaveNetConfig> parseWaveNetConfig (const nlohmann::json& config, double expectedSampleRate);

/** The `ConfigParser` registered under "WaveNet". */
std::unique_ptr<ModelConfig> waveNetConfigParser (const nlohmann::json& config, double expectedSampleRate);

/** Registers `waveNetConfigParser` under "WaveNet" unless an entry exists; never throws. Returns
    whether a "WaveNet" entry exists afterwards. Call before the first load when static
    initialisation may not have run the registration (for example when linked from a static
    library that nothing else references). Not for concurrent use with loads. */
bool ensureWaveNetParserRegistered();

} // namespace neural::wavenet
