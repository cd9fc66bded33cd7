#pragma once

#include "engine/OnePoleSmoother.h"

namespace kerpow
{

/**
 * The end of the signal path: the output volume, glided over 20 ms, then the soft clipper; it
 * measures the RMS level of what it writes.
 *
 * Threads: prepare while audio is stopped; everything else on the audio thread, never
 * allocating.
 */
class OutputStage
{
public:
    /** Derives the glide coefficient for the rate (Hz). Never allocates. */
    void prepare (double sampleRate) noexcept;

    /** Starts over with the gain at the volume in dB (at or below silentVolumeDb: silence): the
        stage keeps no other state. */
    void reset (float volumeDb) noexcept;

    /** Applies the gain, gliding towards volumeDb, and the clipper to n samples of each side in
        place; returns the RMS of the result over both sides, linear. */
    float process (float* left, float* right, int n, float volumeDb) noexcept;

    /** The linear gain reached so far. */
    float getGain() const noexcept { return gain.current; }

    /** The soft clipper: unchanged up to 0.7 in magnitude, then a rational curve that joins with
        slope 1 and reaches its ceiling of 0.977 with slope 0 at 1.531. */
    static float softClip (float v) noexcept;

private:
    OnePoleSmoother gain;
};

} // namespace kerpow
