#pragma once

namespace kerpow
{

/** The sample rates the engine runs at, and so the rates an audio file may have to be taken in.
    Hosts and files can ask for anything; far outside this range the stages would size delay lines
    and model blocks by the gigabyte. Header-only and free of JUCE, so the file readers share it
    without depending on the engine's code. */
struct SampleRateRange
{
    static constexpr double min = 8000.0;     // Hz
    static constexpr double max = 768000.0;   // Hz

    static constexpr bool contains (double rate) noexcept
    {
        return rate >= min && rate <= max; // false for NaN too
    }
};

} // namespace kerpow
