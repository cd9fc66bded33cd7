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
    convolution.prepare (maxBlockSize);
    convolution.loadImpulse (samples.data(), (int) samples.size());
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

    convolution.process (samples, samples, numSamples);
}

} // namespace kerpow
