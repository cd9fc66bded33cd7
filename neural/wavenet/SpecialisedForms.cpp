/*
 * Offers a WaveNet configuration first to the slimmable test and then to the A2 fast shape test.
 * It builds the configuration of the first form that claims it, or returns nullptr.
 */
#include "neural/wavenet/SpecialisedForms.h"

#include "neural/wavenet/a2_fast/A2FastConfig.h"
#include "neural/wavenet/slimmable/SlimmableWavenetConfig.h"

namespace neural::wavenet
{

std::unique_ptr<ModelConfig> claimSpecialisedForm (const nlohmann::json& config, double expectedSampleRate)
{
    if (slimmable_wavenet::is_slimmable_config (config))
        return std::make_unique<slimmable_wavenet::SlimmableWavenetConfig> (config, expectedSampleRate);

    std::int32_t channels = 0;
    if (a2_fast::is_a2_shape (config, channels))
        return std::make_unique<a2_fast::A2FastConfig> (channels);

    return nullptr;
}

} // namespace neural::wavenet
