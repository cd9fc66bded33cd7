#pragma once

#include <cmath>

namespace kerpow
{

/** The level that stands for no signal at all, dB: what meters and detectors report for silence. */
constexpr float silenceDb = -100.0f;

/** The linear gain for a level in dB: 10^(dB / 20), with no floor. juce::Decibels computes
    10^(dB x 0.05) instead, which lands one bit apart for about one level in five; the engine keeps
    this form so that what it renders stays exactly as it was. */
template <typename Value>
Value gainForDb (Value db) noexcept
{
    return std::pow (Value (10), db / Value (20));
}

/** dB through base-2 logarithms, for code that takes log2 and 2^x instead of log10 and 10^x:
    10 log10(p) = powerDecibelsPerOctave log2(p) for a power, and 10^(dB / 20) =
    2^(dB amplitudeOctavesPerDecibel) for a gain. */
constexpr float powerDecibelsPerOctave = 3.01029995663981195214f;      // 10 log10(2)
constexpr float amplitudeOctavesPerDecibel = 0.166096404744368117393f; // log2(10) / 20

} // namespace kerpow
