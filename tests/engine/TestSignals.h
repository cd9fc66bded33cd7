#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kerpow::test
{

constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> out ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequency * i / sampleRate);
    return out;
}

/** Deterministic white noise in -amplitude..amplitude (a small LCG, so runs are repeatable). */
inline std::vector<float> noise (int numSamples, float amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> out ((size_t) numSamples);
    for (auto& v : out)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * ((float) (seed >> 8) / (float) (1u << 24) * 2.0f - 1.0f);
    }
    return out;
}

inline double rms (const float* data, int numSamples)
{
    double sum = 0.0;
    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];
    return numSamples > 0 ? std::sqrt (sum / numSamples) : 0.0;
}

/** Amplitude of the component at `frequency` in numSamples samples (a single DFT bin); exact for a
    sine that fits a whole number of cycles into the run. */
inline double toneAmplitude (const float* data, int numSamples, double frequency, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto phase = 2.0 * pi * frequency * i / sampleRate;
        re += data[i] * std::cos (phase);
        im += data[i] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / numSamples;
}

inline double dbToGain (double db)
{
    return std::pow (10.0, db / 20.0);
}
inline double gainToDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The three non-finite values every stateful stage must treat as silence. */
inline std::vector<float> nonFiniteValues()
{
    return { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
             -std::numeric_limits<float>::infinity() };
}

inline bool allFinite (const std::vector<float>& v)
{
    for (auto x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

} // namespace kerpow::test
