#include "engine/CabinetStage.h"

#include "engine/CabinetImpulse.h"
#include "engine/FiniteSample.h"

#include <algorithm>

namespace kerpow
{

CabinetStage::CabinetStage (const char* wavData, std::size_t sizeInBytes) : wav (wavData), wavSize (sizeInBytes) {}

CabinetStage::CabinetStage (UserImpulse impulse) : user (std::move (impulse)) {}

void CabinetStage::prepare (double sampleRate, int maxBlockSize)
{
    if (! user)
    {
        CabinetImpulse::fromWav (wav, wavSize, sampleRate).loadInto (convolution, sampleRate, maxBlockSize);
        prepared = true;
        return;
    }

    const auto samples = user->atRate (sampleRate);
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    using juce::dsp::Convolution;
    convolution.loadImpulseResponse (std::move (buffer), sampleRate, Convolution::Stereo::no, Convolution::Trim::no,
                                     Convolution::Normalise::no);
    convolution.prepare ({ sampleRate, (juce::uint32) std::max (1, maxBlockSize), 1 });
    prepared = true;
}

void CabinetStage::reset() noexcept
{
    convolution.reset();
}

void CabinetStage::process (float* samples, int numSamples) noexcept
{
    if (! prepared)
        return;

    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteOrZero (samples[i]);

    juce::dsp::AudioBlock<float> block (&samples, 1, (size_t) numSamples);
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));
}

} // namespace kerpow
