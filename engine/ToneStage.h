#pragma once

#include "engine/Biquad.h"
#include "engine/Controls.h"
#include "engine/OnePoleSmoother.h"

namespace kerpow
{

/**
 * The Tone knob after both channels: a low shelf and a high shelf on each side, redesigned every
 * 32 samples while the knob glides (40 ms), and a level correction per channel (60 ms glide) so
 * that turning the knob changes the colour more than the loudness.
 *
 * Threads: prepare while audio is stopped; everything else on the audio thread, never
 * allocating.
 */
class ToneStage
{
public:
    /** Stores the rate (Hz) and derives the glide coefficients. Never allocates. */
    void prepare (double sampleRate) noexcept;

    /** Clears the shelves' state; the glides keep their values until the next snap. */
    void reset() noexcept;

    /** Sets the targets for a tone in -1..+1 (clamped) on the given channel. */
    void setTarget (float knob, Channel channel) noexcept;

    /** Jumps the tone and the level correction to their targets. */
    void snapToTarget() noexcept;

    /** Filters n samples of each side in place. */
    void process (float* outLeft, float* outRight, int n) noexcept;

    /** The tone the shelves are designed for now, -1..+1. */
    float getCurrent() const noexcept { return tone.current; }

private:
    void updateFilters (float x) noexcept;

    double sampleRate = 48000.0;
    Biquad lowShelfLeft, lowShelfRight, highShelfLeft, highShelfRight;
    OnePoleSmoother tone { 0.0f, 0.0f, 1.0f }; // advanced once per redesign
    OnePoleSmoother compensation;              // linear gain, advanced every sample
};

} // namespace kerpow
