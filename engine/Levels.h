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

} // namespace kerpow
