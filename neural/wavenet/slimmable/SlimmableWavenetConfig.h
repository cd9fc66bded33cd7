#pragma once

#include "neural/ModelLoader.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace neural::slimmable_wavenet
{

/**
 * Whether a "WaveNet" config object asks for slimming: some layer-array object carries a
 * "slimmable" object whose "method" is "slice_channels_uniform". A "slimmable" object with an empty
 * or missing method is passed over; any other method throws std::runtime_error
 * "SlimmableWavenet: unsupported slimmable method '<method>'". Loading thread.
 */
bool is_slimmable_config (const nlohmann::json& config);

/** A slimmable "WaveNet" config object, kept as JSON; everything is parsed by `create`. */
class SlimmableWavenetConfig : public ModelConfig
{
public:
    SlimmableWavenetConfig (nlohmann::json config, double expectedSampleRate);

    /** Parses the configuration (or its "model" member) as a plain WaveNet, with every check that
        implies, reads each array's allowed channel counts and builds a SlimmableWavenet running at
        full width. Throws std::runtime_error for a slimmable object with another method, the
        parser's and the model's errors, and the JSON library's type errors. Loading thread;
        allocates. */
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

    nlohmann::json config;
    double expectedSampleRate;
};

} // namespace neural::slimmable_wavenet
