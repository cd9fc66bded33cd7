#include "engine/AmpChannel.h"

#include "engine/CabinetImpulse.h"
#include "engine/FiniteSample.h"

#include "BinaryData.h"

namespace kerpow
{

AmpChannel::~AmpChannel() = default;

void AmpChannel::processCabinet (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteOrZero (samples[i]);

    juce::dsp::AudioBlock<float> block (&samples, 1, (size_t) numSamples);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void AmpChannel::loadCabinetImpulse (const char* wavData, size_t sizeInBytes, double newSampleRate, int maxBlockSize)
{
    CabinetImpulse::fromWav (wavData, sizeInBytes, newSampleRate).loadInto (convolution, newSampleRate, maxBlockSize);
}

void AmpChannel::loadCabinetResource (const char* resourceName, double newSampleRate, int maxBlockSize)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    loadCabinetImpulse (data, data != nullptr ? (size_t) size : 0, newSampleRate, maxBlockSize);
}

void AmpChannel::resetModelAndCabinet() noexcept
{
    modelHost.reset();
    convolution.reset();
}

} // namespace kerpow
