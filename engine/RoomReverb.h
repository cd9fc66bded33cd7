#pragma once

#include "engine/Biquad.h"
#include "engine/DelayLine.h"

#include <array>
#include <cstddef>

namespace kerpow
{

/**
 * A small stereo room: eight delay lines mixed by a Hadamard matrix (a feedback delay network),
 * fed from a pre-delayed, band-limited copy of a mono signal, with two lines slowly modulated in
 * length. The left and right taps, scaled by a mix level, are added onto existing outputs.
 *
 * prepare allocates (delay lines) and runs while audio is stopped; reset clears without allocating;
 * process runs on the audio thread and never allocates.
 */
class RoomReverb
{
public:
    static constexpr int numLines = 8;

    /** @param decaySeconds  time for 60 dB of decay
        @param dampingHz     corner of the one-pole low-pass inside every loop
        @param size          scales every line length (1 = the base room)
        @param preDelayMs    delay before anything enters the room, ms
        Allocates; then resets. */
    void prepare (double sampleRate, float decaySeconds, float dampingHz, float size, float preDelayMs);

    /** Zeroes every line, the pre-delay and the filter states; restarts both LFOs. */
    void reset() noexcept;

    /** Adds the room's response to `input` onto outLeft and outRight, scaled by mix. The input may
        be the same memory as either output. A NaN or infinite input sample enters the room as 0. */
    void process (const float* input, float* outLeft, float* outRight, int numSamples, float mix) noexcept;

    /** Delay of line i in samples, and its per-pass feedback gain; for tests. */
    int getLineLength (int line) const noexcept { return lineLengths[(std::size_t) line]; }
    float getFeedbackGain (int line) const noexcept { return feedbackGains[(std::size_t) line]; }
    int getPreDelayLength() const noexcept { return preDelayLength; }

private:
    /** The lines the two LFOs sweep, in the LFOs' order. */
    static constexpr std::array<size_t, 2> modulatedLines { 1, 6 };

    /** Samples whose modulated delays are computed ahead at a time. */
    static constexpr int sweepChunk = 64;

    /** Advances both LFOs over n samples (at most sweepChunk) and leaves the modulated delays of
        `modulatedLines` in sweptDelays: modulationDepth x (sin(phase) + 1) / 2 beyond the length. */
    void sweep (int n) noexcept;

    /** process for at most sweepChunk samples, after sweep. */
    void processChunk (const float* input, float* outLeft, float* outRight, int n, float mix) noexcept;

    /** The line read `delay` samples back, between two samples. */
    static float readBetween (const DelayLine& line, float delay) noexcept;

    double sampleRate = 48000.0;
    std::array<DelayLine, numLines> lines;
    std::array<int, numLines> lineLengths {};
    std::array<float, numLines> feedbackGains {};
    double dampingCoefficient = 0.0;              // the one-pole's g, the same in every loop
    std::array<double, numLines> dampingState {}; // and its state in each
    DelayLine preDelay;
    int preDelayLength = 1;
    Biquad inputHighPass, inputLowPass;
    float modulationDepth = 0.0f;
    float lfo1Phase = 0.0f, lfo2Phase = 0.0f;
    float lfo1Increment = 0.0f, lfo2Increment = 0.0f;
    std::array<std::array<float, sweepChunk>, modulatedLines.size()> sweptDelays {}; // per sample
};

} // namespace kerpow
