#pragma once

namespace kerpow
{

/** The sample rates the engine runs at, and so the rates an audio file may have to be taken in.
    Hosts and files can ask for anything; far outside this range the stages would size delay lines
    and model blocks by the gigabyte. It lives with the file readers, the lowest layer that needs
    it, so that they, the engine and the command line share one home for it. */
struct SampleRateRange
{
    static constexpr double min = 8000.0;   // Hz
    static constexpr double max = 768000.0; // Hz

    static constexpr bool contains (double rate) noexcept
    {
        return rate >= min && rate <= max; // false for NaN too
    }
};

} // namespace kerpow
