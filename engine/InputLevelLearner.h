#pragma once

#include "engine/Biquad.h"
#include "engine/OnePoleSmoother.h"

#include <array>
#include <atomic>

namespace kerpow
{

/**
 * Learns the level of the loudest recent peaks of the input and sets the automatic input gain
 * that brings that level to -12 dBFS, so both amp models see a consistent level.
 *
 * The estimate is the level exceeded by the loudest 7 % of 5 ms windows, from a histogram of
 * window peaks that forgets with a 15 s memory. The gain, limited to -18..+30 dB, glides toward
 * its target with a 400 ms time constant.
 *
 * Threads: prepare and reset run while audio is stopped; applyPending and processSample run on the
 * audio thread. The two atomics are the only state shared with other threads. Nothing here
 * allocates.
 */
class InputLevelLearner
{
public:
    /** The estimate as published to other threads, dBFS. Written by the audio thread. */
    std::atomic<float> learnedDb { -14.0f };

    /** Mailbox for a restored level in dBFS, written by the message thread and taken (exchanged)
        by the audio thread. Any value not below 100, or NaN, means empty. */
    std::atomic<float> pendingLearnedDb { emptyMailbox };

    static constexpr float emptyMailbox = 1000.0f;
    static constexpr int numBins = 200;

    /** Designs the detector high-pass, sizes the window (5 ms) and coefficients for the rate (Hz),
        clears the detector, then takes the mailbox; without a restored level the gain jumps to the
        one for the current estimate. */
    void prepare (double sampleRate) noexcept;

    /** Clears the detector only (filter state, window counter and peak); the histogram, estimate
        and gain survive. */
    void reset() noexcept;

    /** Keeps the learned estimate but forgets how it was reached: the histogram is reseeded from the
        estimate and the gain set at once, the state a restored level gives. For a host's reset. */
    void restartFromLearnedLevel() noexcept { setLearnedLevel (estimate); }

    /** Takes the mailbox; a restored level replaces the histogram and sets the gain at once. */
    void applyPending() noexcept;

    /** Measures one sample and returns it scaled by the automatic input gain. A NaN or infinite
        input is taken as 0 (it returns 0 and is measured as silence). */
    float processSample (float x) noexcept;

    /** Current estimate (dBFS) and linear gains, for tests. */
    float getEstimateDb() const noexcept { return estimate; }
    float getGain() const noexcept { return gain.current; }
    float getGainTarget() const noexcept { return gain.target; }
    int getWindowLength() const noexcept { return windowLength; }

    /** Linear input gain for an estimate E in dBFS: 10^(clamp(-12 - E, -18, 30) / 20). */
    static float gainForEstimate (float estimateDb) noexcept;

private:
    void updateWithWindowPeak (float peak) noexcept;
    void setLearnedLevel (float levelDb) noexcept;

    double sampleRate = 48000.0;
    Biquad detectorHighPass;
    int windowLength = 240;
    int windowCounter = 0;
    float windowPeak = 0.0f;
    std::array<float, numBins> histogram {};
    float total = 0.0f;
    float decay = 0.9997f;
    float estimate = -14.0f;
    OnePoleSmoother gain { 1.0f, 1.0f, 0.0f }; // automatic input gain, linear
};

} // namespace kerpow
