#include "engine/AmpChannel.h"

#include "engine/CabinetImpulse.h"
#include "engine/FiniteSample.h"

#include "BinaryData.h"

#include <string>
#include <utility>

namespace kerpow
{

namespace
{
std::pair<const char*, size_t> embeddedResource (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return { data, data != nullptr ? (size_t) size : 0 };
}
} // namespace

AmpChannel::AmpChannel (const char* modelResourceName, const char* cabinetResourceName, const DriveMapping& driveMapping)
    : cabinetResource (cabinetResourceName), mapping (driveMapping)
{
    if (modelResourceName == nullptr)
        return;

    const auto [text, size] = embeddedResource (modelResourceName);
    if (text == nullptr)
        modelHost.setLoadError (std::string ("no embedded resource ") + modelResourceName);
    else
        modelHost.load (text, size);
}

AmpChannel::~AmpChannel() = default;

void AmpChannel::prepareModelAndCabinet (double newSampleRate, int maxBlockSize)
{
    modelHost.prepare (newSampleRate, maxBlockSize);
    const auto [data, size] = embeddedResource (cabinetResource);
    loadCabinetImpulse (data, size, newSampleRate, maxBlockSize);
}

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

void AmpChannel::resetModelAndCabinet() noexcept
{
    modelHost.reset();
    convolution.reset();
}

} // namespace kerpow
