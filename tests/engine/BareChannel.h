#pragma once

#include "engine/AmpChannel.h"

#include <juce_core/juce_core.h>

namespace kerpow::test
{

/** The smallest channel: pre-gain, model host, cabinet, post-gain, the same signal on both sides.
    The cabinet comes from WAV bytes, or from an embedded resource when a name is given. */
class BareChannel final : public AmpChannel
{
public:
    explicit BareChannel (juce::MemoryBlock cabinetWav, const char* cabinetResourceName = nullptr)
        : AmpChannel (nullptr, cabinetResourceName, DriveMapping { 12.0f, 12.0f, 0.0f, 0.0f }),
          wav (std::move (cabinetWav))
    {
        if (cabinetResourceName == nullptr)
            useCabinetWav (static_cast<const char*> (wav.getData()), wav.getSize());
    }

    void prepare (double newSampleRate, int maxBlockSize) override
    {
        sampleRate = newSampleRate;
        prepareModelAndCabinet (sampleRate, maxBlockSize);
        reset();
    }

    void reset() noexcept override { resetModelAndCabinet(); }

    void process (float* input, float* outLeft, float* outRight, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
            input[i] *= preGain.next();
        processModel (input, numSamples);
        processCabinet (input, numSamples);
        for (int i = 0; i < numSamples; ++i)
            outLeft[i] = outRight[i] = postGain.next() * input[i];
    }

    void cabinetOnly (float* samples, int numSamples) noexcept { processCabinet (samples, numSamples); }

private:
    juce::MemoryBlock wav;
};

} // namespace kerpow::test
