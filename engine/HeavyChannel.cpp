/*
 * Runs the heavy chain in three passes over a mono block: the gate and drive gain sample by sample
 * back into the input buffer, then the model and cabinet over the whole block, then the low-cut
 * and output gain sample by sample into both outputs.
 */
#include "engine/HeavyChannel.h"

#include "engine/Levels.h"

namespace kerpow
{

HeavyChannel::HeavyChannel() : AmpChannel ("heavy_amp_json", "heavy_cab_wav", driveMapping)
{}

void HeavyChannel::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    gate.prepare (sampleRate, gateSettings);
    lowCut.setHighPass (sampleRate, 40.0, 0.7071);
    inputTrim = 1.0f;
    // 1.5 dB of fixed make-up gain, about 1.189 linear.
    outputTrim = gainForDb (1.5f);
    prepareModelAndCabinet (sampleRate, maxBlockSize);
    reset();
}

void HeavyChannel::reset() noexcept
{
    resetModelAndCabinet();
    gate.reset();
    lowCut.reset();
}

void HeavyChannel::process (float* input, float* outLeft, float* outRight, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto gated = gate.processSample (input[i]);
        // The caller's input buffer is overwritten here and reused as the working buffer for the
        // model and cabinet.
        input[i] = preGain.next() * inputTrim * gated;
    }

    processModel (input, numSamples);
    processCabinet (input, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto y = (float) lowCut.processSample (input[i]);
        const auto v = postGain.next() * outputTrim * y;
        outLeft[i] = v;
        outRight[i] = v;
    }
}

} // namespace kerpow
