/*
 * Wraps a renderer callback so that it always gets buffers matching the channel counts and block
 * size read when the device started. audioDeviceAboutToStart sizes the scratch buffers and pointer
 * arrays, then starts the renderer. Each I/O callback copies device input into the input scratch
 * in chunks of at most maxBlock samples, runs the renderer on the scratch buffers, and copies the
 * result to the device outputs. audioDeviceStopped resets the shared state, rendererStarted and
 * maxBlock. Until a valid start, every callback only silences the outputs.
 */
#include "standalone/DeviceCallbackGuard.h"

#include <algorithm>

namespace kerpow
{

DeviceCallbackGuard::DeviceCallbackGuard (juce::AudioIODeviceCallback& rendererToGuard) : renderer (rendererToGuard)
{}

void DeviceCallbackGuard::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // A device restarting without a stop in between (a JACK port connection changing) starts over.
    audioDeviceStopped();

    const auto blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const auto sampleRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    // The negated comparison also rejects a NaN rate. Returning here leaves rendererStarted false,
    // so callbacks output silence.
    if (blockSize <= 0 || ! (sampleRate > 0.0))
        return;

    // The renderer sizes its own buffers from the same announcement, so both agree.
    const auto numInputs = device->getActiveInputChannels().countNumberOfSetBits();
    const auto numOutputs = device->getActiveOutputChannels().countNumberOfSetBits();
    // At least one channel is kept in each buffer, while the pointer arrays use the true counts,
    // which may be zero.
    inputScratch.setSize (std::max (1, numInputs), blockSize);
    outputScratch.setSize (std::max (1, numOutputs), blockSize);
    inputPointers.assign ((size_t) numInputs, nullptr);
    outputPointers.assign ((size_t) numOutputs, nullptr);
    // Pointers are taken after setSize and stay valid until the next start resizes the buffers.
    for (int channel = 0; channel < numInputs; ++channel)
        inputPointers[(size_t) channel] = inputScratch.getReadPointer (channel);
    for (int channel = 0; channel < numOutputs; ++channel)
        outputPointers[(size_t) channel] = outputScratch.getWritePointer (channel);

    // maxBlock is positive whenever rendererStarted is true, so the chunk loop in the callback
    // always advances.
    maxBlock = blockSize;
    renderer.audioDeviceAboutToStart (device);
    rendererStarted = true;
}

void DeviceCallbackGuard::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                            float* const* outputs, int numOutputs, int numSamples,
                                                            const juce::AudioIODeviceCallbackContext& context)
{
    // A null outer array counts as no channels.
    if (outputs == nullptr)
        numOutputs = 0;
    if (inputs == nullptr)
        numInputs = 0;

    if (! rendererStarted)
    {
        silence (outputs, numOutputs, numSamples);
        return;
    }

    const auto muted = inputMuted.load (std::memory_order_relaxed);
    const auto ownInputs = (int) inputPointers.size();
    const auto ownOutputs = (int) outputPointers.size();

    // With maxBlock 256 and 600 samples, the chunks are 256, 256 and 88, at offsets 0, 256 and
    // 512.
    for (int start = 0; start < numSamples; start += maxBlock)
    {
        const auto n = std::min (maxBlock, numSamples - start);

        for (int channel = 0; channel < ownInputs; ++channel)
        {
            // Muted, undelivered or null channels reach the renderer as cleared samples.
            const auto* source = ! muted && channel < numInputs ? inputs[channel] : nullptr;
            if (source != nullptr)
                inputScratch.copyFrom (channel, 0, source + start, n);
            else
                inputScratch.clear (channel, 0, n);
        }

        renderer.audioDeviceIOCallbackWithContext (inputPointers.data(), ownInputs, outputPointers.data(), ownOutputs,
                                                   n, context);

        // Device outputs beyond the renderer's own count are zeroed, and null output pointers are
        // skipped.
        for (int channel = 0; channel < numOutputs; ++channel)
        {
            if (auto* destination = outputs[channel])
            {
                if (channel < ownOutputs)
                    juce::FloatVectorOperations::copy (destination + start, outputScratch.getReadPointer (channel), n);
                else
                    juce::FloatVectorOperations::clear (destination + start, n);
            }
        }
    }
}

void DeviceCallbackGuard::audioDeviceStopped()
{
    maxBlock = 0;
    // Stopping twice is harmless, and the renderer is only stopped after it was started.
    if (rendererStarted)
    {
        rendererStarted = false;
        renderer.audioDeviceStopped();
    }
}

void DeviceCallbackGuard::audioDeviceError (const juce::String& message)
{
    renderer.audioDeviceError (message);
}

void DeviceCallbackGuard::silence (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int channel = 0; channel < numOutputs; ++channel)
        if (auto* destination = outputs[channel])
            juce::FloatVectorOperations::clear (destination, numSamples);
}

} // namespace kerpow
