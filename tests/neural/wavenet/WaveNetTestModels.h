#pragma once

#include "neural/DSP.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace kerpow::test
{

/** Weights of the embedded amp models' shape, and its warm-up sample count. */
constexpr int embeddedWeightCount = 13802;
constexpr int embeddedWarmUpSamples = 4093;

/** The "config" object of the embedded amp models: two layer arrays (16 and 8 channels, kernel 3,
    dilations 1 to 512, Tanh, not gated), in the oldest form of the keys. */
inline nlohmann::json embeddedShapeConfig()
{
    const std::vector<int> dilations { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
    const auto array = [&dilations] (int inputSize, int channels, int headSize, bool headBias) {
        return nlohmann::json {
            { "input_size", inputSize }, { "condition_size", 1 }, { "head_size", headSize },
            { "channels", channels },    { "kernel_size", 3 },    { "dilations", dilations },
            { "activation", "Tanh" },    { "gated", false },      { "head_bias", headBias },
        };
    };
    return {
        { "layers", { array (1, 16, 8, false), array (16, 8, 1, true) } },
        { "head", nullptr },
        { "head_scale", 0.02 },
    };
}

/** Seeded uniform floats in [-scale, scale]. */
inline std::vector<float> randomFloats (std::size_t count, unsigned seed, float scale)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-scale, scale);
    std::vector<float> values (count);
    for (auto& value : values)
        value = uniform (generator);
    return values;
}

/** A complete "WaveNet" model file around config and weights. */
inline nlohmann::json waveNetModelFile (const nlohmann::json& config, const std::vector<float>& weights)
{
    return {
        { "version", "0.5.0" },
        { "architecture", "WaveNet" },
        { "config", config },
        { "weights", weights },
    };
}

/** Random weights for the embedded shape, small enough that no layer saturates; the last weight
    (the output scale) is kept at 1 so the outputs stay well above rounding noise. */
inline std::vector<float> embeddedShapeWeights (unsigned seed)
{
    auto weights = randomFloats (embeddedWeightCount, seed, 0.25f);
    weights.back() = 1.0f;
    return weights;
}

/** A guitar-like test signal: a decaying chord with some noise, peak about 0.5. */
inline std::vector<float> testSignal (std::size_t frames, unsigned seed)
{
    auto noise = randomFloats (frames, seed, 0.02f);
    std::vector<float> signal (frames);
    for (std::size_t t = 0; t < frames; ++t)
    {
        const double time = static_cast<double> (t) / 48000.0;
        const double chord = std::sin (2.0 * M_PI * 110.0 * time) + 0.6 * std::sin (2.0 * M_PI * 164.8 * time)
                           + 0.4 * std::sin (2.0 * M_PI * 220.0 * time);
        signal[t] = static_cast<float> (0.25 * chord * std::exp (-3.0 * time)) + noise[t];
    }
    return signal;
}

/** Runs a mono model over input in consecutive calls of `block` frames (the last one shorter). */
inline std::vector<float> runInBlocks (neural::DSP& model, const std::vector<float>& input, int block)
{
    std::vector<float> output (input.size());
    for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (block))
    {
        const auto frames = std::min (static_cast<std::size_t> (block), input.size() - start);
        const float* in[] = { input.data() + start };
        float* out[] = { output.data() + start };
        model.process (in, out, static_cast<int> (frames));
    }
    return output;
}

/** Largest absolute difference, and the peak of the reference. */
inline float maxAbsDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::fabs (a[i] - b[i]));
    return worst;
}

inline float peakOf (const std::vector<float>& values)
{
    float peak = 0.0f;
    for (const float value : values)
        peak = std::max (peak, std::fabs (value));
    return peak;
}

} // namespace kerpow::test
