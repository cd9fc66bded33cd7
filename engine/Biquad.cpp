/*
 * Designs the five cookbook sections: each design turns frequency and Q into cos w and alpha,
 * builds the six raw coefficients and divides them by a0, so processSample never needs a0.
 */
#include "engine/Biquad.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr double pi = 3.14159265358979323846;

struct Angle
{
    double cosW, alpha;
};

Angle angleFor (double sampleRate, double frequency, double q) noexcept
{
    // Example at 48000 Hz: a 30000 Hz request becomes 21600 Hz, giving w = 2 pi x 21600 / 48000,
    // about 2.83 rad.
    const auto limited = std::min (frequency, 0.45 * sampleRate);
    const auto w = 2.0 * pi * limited / sampleRate;
    return { std::cos (w), std::sin (w) / (2.0 * q) };
}

// The cookbook's A of the shelves and the peak: the square root of the linear gain gainDb sets.
double amplitudeFor (double gainDb) noexcept
{
    // Example: 6 dB gives 10^(6/40), about 1.41, whose square is about 2, the linear gain of +6
    // dB; 0 dB gives A = 1.
    return std::pow (10.0, gainDb / 40.0);
}

Biquad::Coefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // Dividing by a0 leaves an implied a0 of 1, the form that Coefficients stores and
    // processSample assumes.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

void Biquad::setHighPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [c, alpha] = angleFor (sampleRate, frequency, q);
    // b0 + b1 + b2 is zero here, so the response at 0 Hz is zero.
    coefficients = normalised ((1.0 + c) * 0.5, -(1.0 + c), (1.0 + c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setLowPass (double sampleRate, double frequency, double q) noexcept
{
    const auto [c, alpha] = angleFor (sampleRate, frequency, q);
    // b0 - b1 + b2 is zero here, so the response at half the sample rate is zero.
    coefficients = normalised ((1.0 - c) * 0.5, 1.0 - c, (1.0 - c) * 0.5, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void Biquad::setHighShelf (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, alpha] = angleFor (sampleRate, frequency, q);
    const auto a = amplitudeFor (gainDb);
    const auto shelf = 2.0 * std::sqrt (a) * alpha;
    coefficients = normalised (a * ((a + 1.0) + (a - 1.0) * c + shelf), -2.0 * a * ((a - 1.0) + (a + 1.0) * c),
                               a * ((a + 1.0) + (a - 1.0) * c - shelf), (a + 1.0) - (a - 1.0) * c + shelf,
                               2.0 * ((a - 1.0) - (a + 1.0) * c), (a + 1.0) - (a - 1.0) * c - shelf);
}

void Biquad::setLowShelf (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, alpha] = angleFor (sampleRate, frequency, q);
    const auto a = amplitudeFor (gainDb);
    const auto shelf = 2.0 * std::sqrt (a) * alpha;
    coefficients = normalised (a * ((a + 1.0) - (a - 1.0) * c + shelf), 2.0 * a * ((a - 1.0) - (a + 1.0) * c),
                               a * ((a + 1.0) - (a - 1.0) * c - shelf), (a + 1.0) + (a - 1.0) * c + shelf,
                               -2.0 * ((a - 1.0) + (a + 1.0) * c), (a + 1.0) + (a - 1.0) * c - shelf);
}

void Biquad::setPeak (double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const auto [c, alpha] = angleFor (sampleRate, frequency, q);
    const auto a = amplitudeFor (gainDb);
    // With gainDb 0, A = 1 and the numerator equals the denominator, so the section passes its
    // input unchanged; replacing A by 1/A swaps the numerator and the denominator, so a cut of n
    // dB exactly undoes a boost of n dB.
    coefficients = normalised (1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a);
}

} // namespace kerpow
