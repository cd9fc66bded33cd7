#pragma once

#include "engine/Biquad.h"
#include "engine/Levels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

#include <memory>
#include <vector>

namespace kerpow
{

/** One analysis of the most recent window. frequencyHz is 0 when no pitch was found. */
struct PitchEstimate
{
    float frequencyHz = 0.0f;  ///< fundamental, Hz; 0 for none
    float clarity = 0.0f;      ///< height of the chosen normalised-autocorrelation peak, 0..1
    float levelDb = silenceDb; ///< RMS of the analysed window, dBFS

    bool found() const noexcept { return frequencyHz > 0.0f; }
};

/**
 * Finds the fundamental of a monophonic note (a guitar string) from 25 Hz to 1.4 kHz.
 *
 * The input is low-passed at 4 kHz first: the partials that fix the pitch of the highest note
 * lie below, and the noise above would only blur the peaks. The normalised squared difference of the last window (about 85 ms, a power of two in samples)
 * is computed through one FFT; its first peak close to the highest gives the period to a few
 * tenths of a sample. That alone is not enough for a cent at the top of the neck (a 1.3 kHz
 * period is 36 samples at 48 kHz), so the period is then measured again across as many whole
 * periods as half the window holds, doubling the span at each step: the error of a peak position
 * is divided by the number of periods it spans.
 *
 * prepare allocates; reset, process and analyse never allocate or lock. It is meant to run off
 * the audio thread (analyse costs one FFT pair of twice the window), fed through a FIFO.
 */
class PitchDetector
{
public:
    static constexpr float lowestHz = 25.0f;
    static constexpr float highestHz = 1400.0f;

    /** Sizes the window for the rate (Hz), then resets. Allocates. */
    void prepare (double sampleRate);

    /** Forgets every sample: the window is silence. */
    void reset() noexcept;

    /** Low-passes samples into the window (the oldest drop out). Never allocates. */
    void process (const float* samples, int numSamples) noexcept;

    /** Analyses the current window. Never allocates. */
    PitchEstimate analyse() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    int getWindowSize() const noexcept { return windowSize; }

private:
    float refinePeriod (float period, int maxLag) const noexcept;
    int climbToPeak (int lag, int maxLag) const noexcept;
    float interpolatedPeak (int lag) const noexcept;

    double sampleRate = 0.0;
    int windowSize = 0;
    int writeIndex = 0;
    std::vector<float> history;   // circular, windowSize samples
    std::vector<float> squares;   // the window's samples squared, in time order
    std::vector<float> transform; // 4 x windowSize: the FFT's work area
    std::vector<float> nsdf;      // normalised squared difference per lag, 0 .. windowSize / 2
    std::unique_ptr<juce::dsp::FFT> fft;
    std::array<Biquad, 2> lowPass;
};

} // namespace kerpow
