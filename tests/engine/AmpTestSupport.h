#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kerpow::test
{

/** A guitar-like test signal: plucked notes (decaying harmonics with a fast attack) every
    noteSeconds, over a faint hiss at about -80 dBFS so the gates see a realistic noise floor.
    Peaks near `peak`. Deterministic. */
inline std::vector<float> pluckedNotes (double sampleRate, double seconds, float peak = 0.3f, double noteSeconds = 0.5)
{
    static constexpr double frequencies[] { 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 164.81, 220.0 };
    constexpr double twoPi = 6.283185307179586;
    const auto numSamples = (int) (seconds * sampleRate);
    std::vector<float> out ((size_t) numSamples, 0.0f);
    std::uint32_t seed = 987654321u;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto time = i / sampleRate;
        const auto note = (int) (time / noteSeconds);
        const auto t = time - note * noteSeconds;
        const auto f = frequencies[(size_t) note % std::size (frequencies)];

        double v = 0.0;
        for (int h = 1; h <= 8; ++h)
            v += std::sin (twoPi * f * h * t) * std::exp (-t * (2.0 + h)) / h;
        v *= 1.0 - std::exp (-t * 2000.0); // 0.5 ms attack

        seed = seed * 1664525u + 1013904223u;
        const auto hiss = 1.0e-4 * ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0);
        out[(size_t) i] = (float) (0.55 * peak * v + hiss);
    }
    return out;
}

/** The text of a model file in the neural engine's fixture folder (tests/neural/fixtures). */
inline std::string neuralFixtureText (const std::string& testDataDir, const std::string& name)
{
    const auto path = testDataDir + "/../neural/fixtures/" + name;
    std::ifstream stream (path, std::ios::binary);
    if (! stream)
        throw std::runtime_error ("missing fixture " + path);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

/** The WaveNet fixture with the embedded models' shape (random weights). */
inline std::string embeddedShapeModelText (const std::string& testDataDir)
{
    return neuralFixtureText (testDataDir, "wavenet_embedded_shape.json");
}

inline float peakOf (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}

} // namespace kerpow::test
