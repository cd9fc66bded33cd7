#pragma once

#include "neural/ModelLoader.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace neural::wavenet
{

/**
 * The specialised forms of the "WaveNet" architecture, tested in front of the general parser in
 * this order: the slimmable WaveNet (`is_slimmable_config`), then the A2 fast model (`is_a2_shape`).
 * Returns the configuration of the form that claims config, or nullptr when neither does and the
 * general parser should read it. Throws what the shape tests throw (an unsupported slimming
 * method, JSON type errors). Loading thread; allocates.
 */
std::unique_ptr<ModelConfig> claimSpecialisedForm (const nlohmann::json& config, double expectedSampleRate);

} // namespace neural::wavenet
