#pragma once

#include "neural/ModelLoader.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace neural::wavenet::a2_fast
{

/**
 * Whether a "WaveNet" config object has the A2 shape (one array of the 23 fixed layers, LeakyReLU
 * 0.01, active 1x1 residual projection, 16-tap head with bias, no FiLM, groups, gating, post-stack
 * head, condition model or slimming) at width 3 or 8. On success writes the width to channels.
 *
 * A shape that does not match is not an error: it returns false and the general parser takes the
 * configuration. Only a value of the wrong JSON type where a default applies (a non-string
 * activation "type", a non-number "negative_slope" or "groups", ...) throws the JSON library's
 * type error. Loading thread.
 */
bool is_a2_shape (const nlohmann::json& config, std::int32_t& channels);

/** The configuration that builds an A2FastModel of width W (3 or 8). */
class A2FastConfig : public ModelConfig
{
public:
    explicit A2FastConfig (std::int32_t width) : channels (width) {}

    /** Builds A2FastModel<3> or A2FastModel<8>; other widths throw std::runtime_error
        "A2FastConfig: unsupported channel count <W>". Weight errors of the model propagate.
        Loading thread; allocates. */
    std::unique_ptr<DSP> create (std::vector<float> weights, double expectedSampleRate) override;

    std::int32_t channels;
};

/** Tests the shape again and returns its configuration; throws std::runtime_error
    "create_a2_fast_config: config does not match A2 shape" when it does not hold. */
std::unique_ptr<A2FastConfig> create_a2_fast_config (const nlohmann::json& config, double expectedSampleRate);

} // namespace neural::wavenet::a2_fast
