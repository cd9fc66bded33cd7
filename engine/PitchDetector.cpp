#include "engine/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{

namespace
{
// About 85 ms: two periods of a low B (30.9 Hz) with room to spare, short enough to follow a
// new pluck within a tenth of a second.
constexpr double windowSeconds = 0.085;

// A peak counts as the period when it is this close to the highest one; lower peaks before it
// are the partials of a note with strong overtones.
constexpr float peakThreshold = 0.9f;

// A multiple of the period that has lost more than this against the first peak (a note that
// decays or slides within the window) no longer sharpens the estimate.
constexpr float refinementFloor = 0.5f;
// Fourth-order Butterworth low-pass in front of the analysis.
constexpr double lowPassHz = 4000.0;
constexpr std::array<double, 2> butterworthQ { 0.5411961, 1.3065630 };
} // namespace

void PitchDetector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    windowSize = juce::nextPowerOfTwo ((int) std::ceil (windowSeconds * sampleRate));

    // Zero padding to twice the window keeps the circular correlation from wrapping around.
    const int order = juce::roundToInt (std::log2 ((double) windowSize)) + 1;
    fft = std::make_unique<juce::dsp::FFT> (order);

    history.assign ((size_t) windowSize, 0.0f);
    squares.assign ((size_t) windowSize, 0.0f);
    transform.assign ((size_t) (4 * windowSize), 0.0f);
    nsdf.assign ((size_t) (windowSize / 2 + 1), 0.0f);
    for (size_t i = 0; i < lowPass.size(); ++i)
        lowPass[i].setLowPass (sampleRate, lowPassHz, butterworthQ[i]);
    reset();
}

void PitchDetector::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    writeIndex = 0;
    for (auto& section : lowPass)
        section.reset();
}

void PitchDetector::process (const float* samples, int numSamples) noexcept
{
    if (windowSize == 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        // The sections take a non-finite input as silence.
        const auto x = (float) lowPass[1].processSample ((float) lowPass[0].processSample (samples[i]));
        history[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) % windowSize;
    }
}

PitchEstimate PitchDetector::analyse() noexcept
{
    PitchEstimate estimate;
    if (windowSize == 0)
        return estimate;

    // The window in time order, without its mean.
    const int n = windowSize;
    double mean = 0.0;
    for (const auto x : history)
        mean += x;
    mean /= n;

    double energy = 0.0;
    for (int t = 0; t < n; ++t)
    {
        const float x = history[(size_t) ((writeIndex + t) % n)] - (float) mean;
        transform[(size_t) t] = x;
        squares[(size_t) t] = x * x;
        energy += (double) x * x;
    }
    std::fill (transform.begin() + n, transform.end(), 0.0f);

    estimate.levelDb = energy > 0.0 ? (float) (10.0 * std::log10 (energy / n)) : silenceDb;
    if (energy <= 1.0e-12)
        return estimate;

    // Autocorrelation as the inverse transform of the power spectrum.
    fft->performRealOnlyForwardTransform (transform.data());
    const int fftSize = 2 * n;
    for (int k = 0; k < fftSize; ++k)
    {
        const float re = transform[(size_t) (2 * k)];
        const float im = transform[(size_t) (2 * k + 1)];
        transform[(size_t) (2 * k)] = re * re + im * im;
        transform[(size_t) (2 * k + 1)] = 0.0f;
    }
    fft->performRealOnlyInverseTransform (transform.data());

    // Normalised squared difference: 2 r(lag) / m(lag), m being the energy of the two overlapping
    // parts. Scaled through r(0), which must equal the energy, whatever the FFT's own scaling.
    const int maxLag = std::min (n / 2, (int) (sampleRate / lowestHz));
    const double toEnergy = transform[0] > 0.0f ? energy / transform[0] : 0.0;
    double overlapEnergy = 2.0 * energy;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        nsdf[(size_t) lag] = overlapEnergy > 1.0e-12 ? (float) (2.0 * transform[(size_t) lag] * toEnergy / overlapEnergy)
                                                     : 0.0f;
        overlapEnergy -= (double) squares[(size_t) lag] + squares[(size_t) (n - 1 - lag)];
    }

    // The highest point of each positive lobe after the first zero crossing.
    const int minLag = std::max (2, (int) (sampleRate / highestHz));
    constexpr int maxKeys = 128;
    int keys[maxKeys];
    int numKeys = 0;
    int lag = 1;
    while (lag < maxLag && nsdf[(size_t) lag] > 0.0f)
        ++lag;
    int best = -1;
    for (; lag < maxLag && numKeys < maxKeys; ++lag)
    {
        if (nsdf[(size_t) lag] > 0.0f)
        {
            if (best < 0 || nsdf[(size_t) lag] > nsdf[(size_t) best])
                best = lag;
        }
        else if (best >= 0)
        {
            keys[numKeys++] = best;
            best = -1;
        }
    }
    if (best >= 0 && numKeys < maxKeys)
        keys[numKeys++] = best;

    float highest = 0.0f;
    for (int i = 0; i < numKeys; ++i)
        highest = std::max (highest, nsdf[(size_t) keys[i]]);

    int chosen = -1;
    for (int i = 0; i < numKeys && chosen < 0; ++i)
        if (keys[i] >= minLag && keys[i] < maxLag && nsdf[(size_t) keys[i]] >= peakThreshold * highest)
            chosen = keys[i];
    if (chosen < 0)
        return estimate;

    estimate.clarity = nsdf[(size_t) chosen];
    const float period = refinePeriod (interpolatedPeak (chosen), maxLag);
    estimate.frequencyHz = (float) (sampleRate / period);
    return estimate;
}

float PitchDetector::refinePeriod (float period, int maxLag) const noexcept
{
    const float first = nsdf[(size_t) juce::jlimit (1, maxLag - 1, juce::roundToInt (period))];
    const int most = (int) ((float) (maxLag - 1) / period);

    // Doubling keeps each step's error well inside half a partial's lobe, so the climb below
    // lands on the same peak; the last step uses every whole period that fits.
    for (int multiple = 1; multiple < most;)
    {
        multiple = std::min (2 * multiple, most);
        const int lag = climbToPeak (juce::roundToInt (period * (float) multiple), maxLag);
        if (nsdf[(size_t) lag] < refinementFloor * first)
            break;
        period = interpolatedPeak (lag) / (float) multiple;
    }
    return period;
}

int PitchDetector::climbToPeak (int lag, int maxLag) const noexcept
{
    lag = juce::jlimit (1, maxLag - 1, lag);
    while (lag + 1 < maxLag && nsdf[(size_t) (lag + 1)] > nsdf[(size_t) lag])
        ++lag;
    while (lag > 1 && nsdf[(size_t) (lag - 1)] > nsdf[(size_t) lag])
        --lag;
    return lag;
}

float PitchDetector::interpolatedPeak (int lag) const noexcept
{
    const float a = nsdf[(size_t) (lag - 1)];
    const float b = nsdf[(size_t) lag];
    const float c = nsdf[(size_t) (lag + 1)];
    const float curvature = a - 2.0f * b + c;
    return curvature < 0.0f ? (float) lag + 0.5f * (a - c) / curvature : (float) lag;
}

} // namespace kerpow
