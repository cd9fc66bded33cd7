#pragma once

#include "engine/Levels.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kerpow::ui
{

// The scales the overlay shows its values on, each with one home: the scene, its
// painter and its renderer read them from here.
struct DisplayScales
{
    // The level (dB) the editor reads while nothing plays or the audio has stalled: the engine's
    // own level for no signal.
    static constexpr float silenceDb = kerpow::silenceDb;

    // The meter spans the top meterRangeDb below full scale (0 dB).
    static constexpr float meterRangeDb = 54.0f;

    // A knob's pointer sweeps this far from its lowest to its highest setting, as far
    // to each side of straight up.
    static constexpr float knobSweepDegrees = 270.0f;

    // The selected channel button's glow rings at their brightest.
    static constexpr float fullButtonPulse = 0.11f;

    // A linear level (a peak, an RMS) in dB, silenceDb for silence and anything quieter.
    static float levelDb (float gain) noexcept { return juce::Decibels::gainToDecibels (gain, silenceDb); }

    // Where levelDb sits on the meter's range, 0 (at or below its foot) to 1 (full scale and above).
    static float meterFraction (float levelDb) noexcept
    {
        return juce::jlimit (0.0f, 1.0f, (levelDb + meterRangeDb) / meterRangeDb);
    }

    // The pointer's angle (degrees, 0 up, clockwise positive) for a knob position 0..1.
    static float pointerAngle (float position) noexcept
    {
        return position * knobSweepDegrees - 0.5f * knobSweepDegrees;
    }
};

} // namespace kerpow::ui
