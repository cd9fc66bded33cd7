/*
 * Gates audio one sample at a time against a threshold that adapts to its input's noise floor. A
 * fast-attack, slow-release peak envelope feeds a floor estimate, and the threshold sits a fixed
 * factor above that floor, clamped between limits. prepare turns the millisecond and decibel
 * settings into per-sample coefficients and then calls reset. processSample opens above threshold
 * times the hysteresis factor, counts down the hold, then closes. Its gain glides towards 1 or
 * closedGain with separate rise and fall coefficients.
 */
#include "engine/NoiseGate.h"

#include "engine/FiniteSample.h"
#include "engine/Levels.h"
#include "engine/OnePoleSmoother.h"

#include <algorithm>
#include <cmath>

namespace kerpow
{
void NoiseGate::prepare (double newSampleRate, const NoiseGateSettings& newSettings) noexcept
{
    sampleRate = newSampleRate;
    settings = newSettings;

    // Peak follower: 0.1 ms up, 25 ms down.
    envelopeAttack = OnePoleSmoother::retentionFor (sampleRate, 0.0001);
    envelopeRelease = OnePoleSmoother::retentionFor (sampleRate, 0.025);

    openCoefficient = OnePoleSmoother::coefficientFor (sampleRate, settings.openMs * 0.001);
    closeCoefficient = OnePoleSmoother::coefficientFor (sampleRate, settings.closeMs * 0.001);
    // Truncated: 50 ms at 48000 Hz gives 2400 samples.
    holdSamples = static_cast<int> (settings.holdMs * sampleRate * 0.001);

    // Compounds per sample: 6 dB/s at 48000 Hz multiplies by 10^(6/960000) each sample, which is 6
    // dB after one second.
    floorRiseFactor = static_cast<float> (std::pow (10.0, settings.floorRiseDbPerSecond / (20.0 * sampleRate)));
    floorFallCoefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.020);

    minThreshold = gainForDb (settings.minThresholdDb);
    maxThreshold = gainForDb (settings.maxThresholdDb);
    aboveFloorFactor = gainForDb (settings.aboveFloorDb);
    hysteresisFactor = gainForDb (settings.hysteresisDb);
    closedGain = gainForDb (settings.rangeDb);

    reset();
}

void NoiseGate::reset() noexcept
{
    envelope = 0.0f;
    noiseFloor = gainForDb (settings.minThresholdDb - settings.aboveFloorDb);
    holdCounter = holdSamples;
    gain = 1.0f;
    open = true;
}

float NoiseGate::getThreshold() const noexcept
{
    return std::clamp (noiseFloor * aboveFloorFactor, minThreshold, maxThreshold);
}

float NoiseGate::processSample (float x) noexcept
{
    x = finiteOrZero (x);

    const auto level = std::abs (x);
    const auto c = level > envelope ? envelopeAttack : envelopeRelease;
    // Retention form: c near 1 keeps most of the old envelope, so the 25 ms release falls slowly.
    envelope = (envelope - level) * c + level;

    // The floor drops within ~20 ms to any quieter envelope and creeps up slowly otherwise, so it
    // tracks the quietest recent level.
    if (noiseFloor > envelope)
        noiseFloor += (envelope - noiseFloor) * floorFallCoefficient;
    else
        noiseFloor = std::min (maxThreshold, noiseFloor * floorRiseFactor);

    const auto threshold = getThreshold();
    auto target = 1.0f;

    // Between threshold and threshold times hysteresis no branch runs, so an open gate stays open
    // and keeps its hold count.
    if (envelope > threshold * hysteresisFactor)
    {
        holdCounter = holdSamples;
        open = true;
    }
    else if (open && envelope < threshold)
    {
        if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            open = false;
            target = closedGain;
        }
    }
    else if (! open)
    {
        target = closedGain;
    }

    // Rising gain uses the open time, falling gain the close time.
    gain += (target - gain) * (target > gain ? openCoefficient : closeCoefficient);
    return gain * x;
}

} // namespace kerpow
