/*
 * Applies the Tone knob to a stereo pair in place. process splits each block into runs of at most
 * toneStep samples while the tone glides; before each run the tone smoother advances once and
 * updateFilters redesigns all four shelves for the new value. The level correction glides on its
 * own, advanced once for every sample. setTarget sets both targets, and snapToTarget jumps to
 * them.
 */
#include "engine/ToneStage.h"

#include "engine/Levels.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
namespace
{
constexpr int toneStep = 32; // samples between filter redesigns while gliding
constexpr float toneSnapDistance = 1.0e-4f;

/** Level correction per unit of tone, in dB, below and above the centre. */
struct ToneCompensation
{
    float below, above;
};

// Indexed by channel: Clean, Heavy.
constexpr ToneCompensation toneCompensations[numChannels] { { 1.4f, -1.0f }, { -0.3f, 2.2f } };
} // namespace

void ToneStage::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    // The tone advances once per toneStep samples, so its smoother is timed at that lower rate to
    // keep the 40 ms glide.
    tone.coefficient = OnePoleSmoother::coefficientFor (sampleRate / toneStep, 0.040);
    compensation.coefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.060);
}

void ToneStage::reset() noexcept
{
    for (auto* filter : { &lowShelfLeft, &lowShelfRight, &highShelfLeft, &highShelfRight })
        filter->reset();
}

void ToneStage::setTarget (float knob, Channel channel) noexcept
{
    const auto t = std::clamp (knob, -1.0f, 1.0f);
    tone.target = t;
    const auto& row = toneCompensations[(size_t) channel];
    // Correction in dB per channel, e.g. Heavy at +1 gives m = 2.2, so the gain is -1.54 dB; Clean
    // at -1 gives m = 1.4, so -0.98 dB.
    const auto m = t < 0.0f ? -t * row.below : t * row.above;
    compensation.target = gainForDb (-0.7f * m);
}

void ToneStage::snapToTarget() noexcept
{
    tone.snapToTarget();
    updateFilters (tone.current);
    compensation.snapToTarget();
}

void ToneStage::process (float* outLeft, float* outRight, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        auto run = n - i;
        if (tone.current != tone.target)
        {
            tone.next();
            // Without this snap a smoother that only approaches its target would keep the loop
            // redesigning filters on every run.
            if (std::abs (tone.target - tone.current) < toneSnapDistance)
                tone.snapToTarget();
            updateFilters (tone.current);
            // While gliding, runs stop at toneStep samples; once settled, the rest of the block
            // runs with fixed filters.
            run = std::min (toneStep, run);
        }

        for (const auto end = i + run; i < end; ++i)
        {
            const auto gain = compensation.next();
            const auto left = (float) highShelfLeft.processSample ((float) lowShelfLeft.processSample (outLeft[i]));
            const auto right = (float) highShelfRight.processSample ((float) lowShelfRight.processSample (outRight[i]));
            outLeft[i] = left * gain;
            outRight[i] = right * gain;
        }
    }
}

void ToneStage::updateFilters (float x) noexcept
{
    // Tone up: +6 dB of treble, -2.5 dB of bass; tone down: the reverse.
    for (auto* shelf : { &lowShelfLeft, &lowShelfRight })
        shelf->setLowShelf (sampleRate, 220.0, 0.6, -2.5 * x);
    for (auto* shelf : { &highShelfLeft, &highShelfRight })
        shelf->setHighShelf (sampleRate, 1800.0, 0.6, 6.0 * x);
}

} // namespace kerpow
