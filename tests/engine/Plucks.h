#pragma once

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace kerpow::test
{

/** A plucked string: a harmonic series with its brightest partials where a pluck near the bridge
    puts them, each decaying faster the higher it lies, random phases, a 2 ms attack. */
struct Pluck
{
    double frequencyHz = 110.0;
    double startSeconds = 0.0;
    double amplitude = 0.3;    ///< of the fundamental, linear
    double decaySeconds = 1.2; ///< time constant of the fundamental
    std::uint32_t seed = 1u;
    double glideCents = 0.0;    ///< how sharp the string starts: the pitch falls from there
    double glideSeconds = 0.05; ///< time constant of that fall
};

/** Renders plucks plus white noise of the given RMS (linear) at a rate, numSamples long. */
inline std::vector<float> renderPlucks (const std::vector<Pluck>& plucks, double sampleRate, int numSamples,
                                        double noiseRms, std::uint32_t noiseSeed = 99u)
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double twoPi = 2.0 * pi;
    std::vector<double> out ((size_t) numSamples, 0.0);

    for (const auto& pluck : plucks)
    {
        auto seed = pluck.seed;
        const auto start = (int) std::lround (pluck.startSeconds * sampleRate);
        for (int h = 1; h <= 12 && h * pluck.frequencyHz < 0.45 * sampleRate; ++h)
        {
            seed = seed * 1664525u + 1013904223u;
            const double phase = twoPi * (double) (seed >> 8) / (double) (1u << 24);
            // Plucked a fifth of the way along: the fifth partial is nearly missing.
            const double amplitude = pluck.amplitude * std::abs (std::sin (h * 0.2 * pi)) / (h * std::sin (0.2 * pi));
            const double decay = pluck.decaySeconds / (1.0 + 0.4 * (h - 1));
            const double w = twoPi * h * pluck.frequencyHz / sampleRate;
            // The frequency starts higher by the ratio glide and falls back exponentially: its
            // integral adds glide * tau * (1 - e^(-t / tau)) seconds' worth of cycles.
            const double glide = std::exp2 (pluck.glideCents / 1200.0) - 1.0;
            for (int i = std::max (0, start); i < numSamples; ++i)
            {
                const double t = (i - start) / sampleRate;
                const double attack = std::min (1.0, t / 0.002);
                const double glidePhase = w * sampleRate * glide * pluck.glideSeconds
                                        * (1.0 - std::exp (-t / pluck.glideSeconds));
                out[(size_t) i] += amplitude * attack * std::exp (-t / decay)
                                 * std::sin (w * (i - start) + glidePhase + phase);
            }
        }
    }

    std::vector<float> result ((size_t) numSamples);
    auto seed = noiseSeed;
    const double uniformToRms = std::sqrt (3.0);
    for (int i = 0; i < numSamples; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const double white = ((double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0) * uniformToRms;
        result[(size_t) i] = (float) (out[(size_t) i] + noiseRms * white);
    }
    return result;
}

/** Frequency of a note detuned by cents, A4 = 440 Hz. */
inline double noteFrequency (int midiNote, double cents)
{
    return 440.0 * std::exp2 ((midiNote - 69 + cents / 100.0) / 12.0);
}

} // namespace kerpow::test
