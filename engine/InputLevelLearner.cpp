/*
 * Turns input peaks into an automatic input gain. Each sample is high-passed, and the peak of each
 * 5 ms window is added in dB to a decaying histogram; the level the loudest 7 % of windows reach
 * becomes the estimate and the gain's target. A restored level reaches the audio thread through
 * the mailbox, which prepare and applyPending take.
 */
#include "engine/InputLevelLearner.h"

#include "engine/FiniteSample.h"
#include "engine/Levels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr float targetDb = -12.0f;
constexpr float lowestDb = -96.0f;       // lower edge of bin 0
constexpr float binsPerDb = 2.0f;        // bins are 0.5 dB wide
constexpr float loudestShare = 0.07f;    // the estimate is exceeded by this share of windows
constexpr float minimumEvidence = 20.0f; // windows (100 ms) before the estimate moves
constexpr float seedWeight = 40.0f;      // windows a restored level is worth

int binFor (float levelDb) noexcept
{
    // Clamp before truncating, so -inf and huge values land on the edge bins.
    const auto position = std::clamp ((levelDb - lowestDb) * binsPerDb, 0.0f, (float) (InputLevelLearner::numBins - 1));
    return static_cast<int> (position);
}

float centreOf (int bin) noexcept
{
    // For example, bin 168 has its centre at 168.5 / 2 - 96 = -11.75 dB.
    return ((float) bin + 0.5f) / binsPerDb + lowestDb;
}

bool holdsLevel (float value) noexcept
{
    return value < 100.0f; // false for NaN too
}
} // namespace

float InputLevelLearner::gainForEstimate (float estimateDb) noexcept
{
    // For example, an estimate of -20 dB gives +8 dB of gain, and an estimate of -60 dB asks for
    // +48 dB, which is clamped to +30.
    return gainForDb (std::clamp (targetDb - estimateDb, -18.0f, 30.0f));
}

void InputLevelLearner::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    detectorHighPass.setHighPass (sampleRate, 60.0, 0.7071);
    // At 48 kHz the window is 240 samples; with a 5 ms window, 3000 windows of decay always make
    // about 15 s, whatever the rate.
    windowLength = std::max (1, static_cast<int> (std::round (sampleRate * 0.005)));
    decay = static_cast<float> (std::exp (-1.0 / 3000.0));
    gain.coefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.4);
    reset();

    const auto old = pendingLearnedDb.exchange (emptyMailbox);
    if (holdsLevel (old))
        setLearnedLevel (old);
    else
        gain.target = gain.current = gainForEstimate (estimate);
}

void InputLevelLearner::reset() noexcept
{
    detectorHighPass.reset();
    windowCounter = 0;
    windowPeak = 0.0f;
}

void InputLevelLearner::applyPending() noexcept
{
    const auto old = pendingLearnedDb.exchange (emptyMailbox);
    if (holdsLevel (old))
        setLearnedLevel (old);
}

float InputLevelLearner::processSample (float x) noexcept
{
    x = finiteOrZero (x);

    const auto filtered = detectorHighPass.processSample (x);
    windowPeak = std::max (windowPeak, static_cast<float> (std::abs (filtered)));

    if (++windowCounter >= windowLength)
    {
        updateWithWindowPeak (windowPeak);
        windowCounter = 0;
        windowPeak = 0.0f;
    }

    return gain.next() * x;
}

void InputLevelLearner::updateWithWindowPeak (float peak) noexcept
{
    const auto level = juce::Decibels::gainToDecibels (peak, -240.0f);

    // Silence, and windows far below what has been learned (pauses, decays), teach nothing.
    if (level < -70.0f || (total > minimumEvidence && level < estimate - 36.0f))
        return;

    for (auto& bin : histogram)
        bin *= decay;
    total *= decay;

    histogram[(size_t) binFor (level)] += 1.0f;
    total += 1.0f;

    if (total < minimumEvidence)
        return;

    auto newEstimate = lowestDb;
    auto sum = 0.0f;

    // The scan runs from the loudest bin down, stopping at the first bin where the summed weight
    // reaches 7 % of the total; for a total of 100 that is the first bin reaching 7.
    for (int k = numBins - 1; k >= 0; --k)
    {
        sum += histogram[(size_t) k];
        if (sum >= total * loudestShare)
        {
            newEstimate = centreOf (k);
            break;
        }
    }

    estimate = newEstimate;
    learnedDb.store (estimate);
    gain.target = gainForEstimate (estimate);
}

void InputLevelLearner::setLearnedLevel (float levelDb) noexcept
{
    histogram.fill (0.0f);
    const auto bin = binFor (levelDb);
    // A seed weighs 40 windows, so fresh windows need a while to move the estimate away from a
    // restored level.
    histogram[(size_t) bin] = seedWeight;
    total = seedWeight;

    estimate = centreOf (bin);
    learnedDb.exchange (estimate);
    gain.target = gain.current = gainForEstimate (estimate);
}

} // namespace kerpow
