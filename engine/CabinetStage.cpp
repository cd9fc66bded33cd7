/*
 * Builds a channel's cabinet response at each prepare, from the embedded WAV or from the player's
 * impulse, and convolves audio with it in place; process does nothing until a prepare has
 * completed.
 */
#include "engine/CabinetStage.h"

#include "engine/CabinetImpulse.h"
#include "engine/FiniteSample.h"

#include <algorithm>

namespace kerpow
{

CabinetStage::CabinetStage (const char* wavData, std::size_t sizeInBytes) : wav (wavData), wavSize (sizeInBytes)
{}

CabinetStage::CabinetStage (UserImpulse impulse) : user (std::move (impulse))
{}

void CabinetStage::prepare (double sampleRate, int maxBlockSize)
{
    // A player's impulse starts from an empty CabinetImpulse that is filled below; a built-in one
    // is read afresh from its bytes at this rate on every prepare.
    auto impulse = user ? CabinetImpulse {} : CabinetImpulse::fromWav (wav, wavSize, sampleRate);
    if (user)
    {
        // Already at the host rate, so loadInto does not resample it.
        const auto samples = user->atRate (sampleRate);
        impulse.samples.setSize (1, (int) samples.size());
        impulse.samples.copyFrom (0, 0, samples.data(), (int) samples.size());
        impulse.sampleRate = sampleRate;
    }
    impulse.loadInto (convolution, sampleRate, maxBlockSize);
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

    // Non-finite samples are zeroed in the caller's buffer itself, before the convolution reads
    // it.
    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteOrZero (samples[i]);

    convolution.process (samples, samples, numSamples);
}

} // namespace kerpow
