#pragma once

#include "engine/AmpChannel.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kerpow::test
{

/** The smallest channel: pre-gain, model host, cabinet, post-gain, the same signal on both sides.
    The cabinet comes from WAV bytes, or from an embedded resource when a name is given. */
class BareChannel final : public AmpChannel
{
public:
    explicit BareChannel (juce::MemoryBlock cabinetWav, std::string resourceName = {})
        : wav (std::move (cabinetWav)), resource (std::move (resourceName))
    {
    }

    void prepare (double newSampleRate, int maxBlockSize) override
    {
        sampleRate = newSampleRate;
        modelHost.prepare (sampleRate, maxBlockSize);
        if (resource.empty())
            loadCabinetImpulse (static_cast<const char*> (wav.getData()), wav.getSize(), sampleRate, maxBlockSize);
        else
            loadCabinetResource (resource.c_str(), sampleRate, maxBlockSize);
        reset();
    }

    void reset() noexcept override { resetModelAndCabinet(); }

    void process (float* input, float* outLeft, float* outRight, int numSamples) noexcept override
    {
        for (int i = 0; i < numSamples; ++i)
            input[i] *= preGain.next();
        modelHost.process (input, numSamples);
        processCabinet (input, numSamples);
        for (int i = 0; i < numSamples; ++i)
            outLeft[i] = outRight[i] = postGain.next() * input[i];
    }

    bool loadModel (const std::string& text) { return modelHost.load (text.data(), text.size()); }
    void cabinetOnly (float* samples, int numSamples) noexcept { processCabinet (samples, numSamples); }

private:
    juce::MemoryBlock wav;
    std::string resource;
};

} // namespace kerpow::test
