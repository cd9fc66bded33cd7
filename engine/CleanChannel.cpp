#include "engine/CleanChannel.h"

#include "engine/FastMath.h"
#include "engine/Levels.h"

#include <algorithm>

namespace kerpow
{
namespace
{
constexpr float maxDetectedPower = 1.0e30f; // 300 dB above full scale
} // namespace

CleanChannel::CleanChannel() : AmpChannel ("clean_amp_json", "clean_cab_wav", driveMapping)
{}

void CleanChannel::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    gate.prepare (sampleRate, gateSettings);

    compressorThreshold = -26.0f;
    compressorSlope = -6.0f / 11.0f;
    compressorKnee = 8.0f;
    compressorMakeup = 2.0f;
    detector.coefficient = OnePoleSmoother::coefficientFor (sampleRate, 0.006);
    attackCoefficient = OnePoleSmoother::retentionFor (sampleRate, 0.015);
    releaseCoefficient = OnePoleSmoother::retentionFor (sampleRate, 0.200);

    preShelf.setHighShelf (sampleRate, 2000.0, 0.6, 9.0);
    presencePeak.setPeak (sampleRate, 3500.0, 0.8, 3.0);
    airShelf.setHighShelf (sampleRate, 9000.0, 0.7, 5.0);
    edgeHighPass.setHighPass (sampleRate, 2500.0, 0.7071);
    edgeLowPass.setLowPass (sampleRate, 5500.0, 0.7071);
    edgeOutputHighPass1.setHighPass (sampleRate, 5000.0, 0.7071);
    edgeOutputHighPass2.setHighPass (sampleRate, 5000.0, 0.7071);
    edgeSaturator.prepare (sampleRate);
    edgeAmount = 1.0f;

    reverb.prepare (sampleRate, 1.6f, 5200.0f, 1.0f, 16.0f);
    reverbMix = 0.12f;
    inputTrim = gainForDb (2.0f);
    outputTrim = gainForDb (-1.5f);

    prepareModelAndCabinet (sampleRate, maxBlockSize);
    reset();
}

void CleanChannel::reset() noexcept
{
    resetModelAndCabinet();
    gate.reset();
    detector.current = detector.target = 0.0f;
    gainReduction = 0.0f;
    for (auto* filter : { &preShelf, &presencePeak, &airShelf, &edgeHighPass, &edgeLowPass, &edgeOutputHighPass1,
                          &edgeOutputHighPass2 })
        filter->reset();
    edgeSaturator.reset();
    reverb.reset();
}

void CleanChannel::compress (float* samples, float* scratch, int numSamples) noexcept
{
    // In passes over the block: the detector, the levels, the gain reduction's glide, the gains.
    // Only the detector and the glide carry anything from one sample to the next, so the
    // logarithms and exponentials of the other passes overlap from sample to sample.
    for (int i = 0; i < numSamples; ++i)
    {
        // Bounded, so that a finite but absurd sample (past 1.8e19 its square is infinite) can
        // never leave the detector infinite, then NaN, and the channel silent until a reset.
        detector.target = std::min (samples[i] * samples[i], maxDetectedPower);
        scratch[i] = detector.next() + 1.0e-12f;
    }
    for (int i = 0; i < numSamples; ++i)
        scratch[i] = powerDecibelsPerOctave * fastMath::log2 (scratch[i]) - compressorThreshold; // dB over

    for (int i = 0; i < numSamples; ++i)
    {
        const auto over = scratch[i];
        float target = 0.0f;
        if (2.0f * over >= compressorKnee)
            target = over * compressorSlope;
        else if (2.0f * over > -compressorKnee)
            target = (over + compressorKnee / 2.0f) * (over + compressorKnee / 2.0f) * compressorSlope
                   / (2.0f * compressorKnee);

        // More reduction is an attack (15 ms), less is a release (200 ms).
        const auto coefficient = target < gainReduction ? attackCoefficient : releaseCoefficient;
        gainReduction = target + (gainReduction - target) * coefficient;
        scratch[i] = gainReduction + compressorMakeup;
    }

    for (int i = 0; i < numSamples; ++i)
        samples[i] = samples[i] * fastMath::exp2 (scratch[i] * amplitudeOctavesPerDecibel);
}

float CleanChannel::addEdge (float a) noexcept
{
    // A little saturated upper-mid grit, kept out of the low end by the output high-passes.
    const auto b = (float) edgeLowPass.processSample ((float) edgeHighPass.processSample (a));
    const auto e = edgeSaturator.process (b * 16.0f);
    const auto f = (float) edgeOutputHighPass2.processSample ((float) edgeOutputHighPass1.processSample (e));
    return f * edgeAmount * 0.0625f + a;
}

void CleanChannel::process (float* input, float* outLeft, float* outRight, int numSamples) noexcept
{
    jassert (outLeft + numSamples <= input || input + numSamples <= outLeft);
    for (int i = 0; i < numSamples; ++i)
        input[i] = gate.processSample (input[i]);
    // The outputs are free until the end: the compressor works in one of them.
    compress (input, outLeft, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = (float) preShelf.processSample (input[i]);
        input[i] = preGain.next() * inputTrim * x;
    }

    processModel (input, numSamples);
    processCabinet (input, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = (float) presencePeak.processSample (input[i]);
        const auto m = addEdge (a);
        const auto y = (float) airShelf.processSample (m);
        const auto v = postGain.next() * outputTrim * y;
        input[i] = outLeft[i] = outRight[i] = v;
    }

    reverb.process (input, outLeft, outRight, numSamples, reverbMix);
}

} // namespace kerpow
