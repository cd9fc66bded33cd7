/*
 * Base DSP behaviour: rejects channel counts below one and stores the sample rate, the maximum
 * block size and optional loudness and level values, each with a flag that records it was set.
 * reset records the rate, sets the block size and, when enabled, warms up by processing silent
 * blocks. The base process passes input channels through.
 */
#include "neural/DSP.h"

#include "neural/ChannelBlock.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace neural
{

DSP::DSP (int numInputs, int numOutputs, double expectedRate)
    : expectedSampleRate (expectedRate),
      numInputChannels (numInputs),
      numOutputChannels (numOutputs)
{
    if (numInputs < 1 || numOutputs < 1)
        throw std::runtime_error ("Channel counts must be positive");
}

DSP::~DSP() = default;

void DSP::warmUp()
{
    // With no block size set yet, warm-up sizes for 4096 frames.
    if (maxBlockSize == 0)
        setMaxBlockSize (4096);

    const int samplesNeeded = warmUpSampleCount();
    if (samplesNeeded == 0)
        return;

    // Keeps the loop step at least one frame. Example: 5000 samples needed with blocks of 4096
    // make two calls, 8192 frames.
    const int block = std::max (maxBlockSize, 1);
    const ChannelBlock inputs (numInputChannels, block);
    ChannelBlock outputs (numOutputChannels, block);

    // Every call carries a full block, so the count may end past samplesNeeded.
    for (int done = 0; done < samplesNeeded; done += block)
        process (inputs.read(), outputs.write(), block);
}

void DSP::process (const float* const* input, float* const* output, int numFrames) noexcept
{
    // Channels present on both sides are copied, extra outputs are zeroed and extra inputs are
    // dropped; memmove allows overlapping buffers and equal pointers are left in place.
    const int copied = std::min (numInputChannels, numOutputChannels);
    const size_t bytes = static_cast<size_t> (numFrames) * sizeof (float);
    for (int c = 0; c < copied; ++c)
        if (output[c] != input[c])
            std::memmove (output[c], input[c], bytes);
    for (int c = copied; c < numOutputChannels; ++c)
        std::fill_n (output[c], numFrames, 0.0f);
}

int DSP::warmUpSampleCount() const
{
    // The base class needs no warm-up, so warmUp stops after sizing.
    return 0;
}

void DSP::reset (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    haveSampleRate = true;
    setMaxBlockSize (newMaxBlockSize);
    if (warmUpOnReset)
        warmUp();
}

void DSP::setWarmUpOnReset (bool shouldWarmUp)
{
    warmUpOnReset = shouldWarmUp;
}

void DSP::setMaxBlockSize (int newMaxBlockSize)
{
    maxBlockSize = newMaxBlockSize;
}

void DSP::setLoudness (double newLoudness) noexcept
{
    hasLoudness = true;
    loudness = newLoudness;
}

void DSP::setInputLevel (double levelDbu) noexcept
{
    hasInputLevel = true;
    // Kept as float, so values beyond float precision are rounded.
    inputLevel = static_cast<float> (levelDbu);
}

void DSP::setOutputLevel (double levelDbu) noexcept
{
    hasOutputLevel = true;
    outputLevel = static_cast<float> (levelDbu);
}

} // namespace neural
