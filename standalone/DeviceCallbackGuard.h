#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

namespace kerpow
{

/**
 * Stands between an audio device and the callback that renders (the processor player), so
 * that whatever the device hands over, the renderer always sees the same well-formed buffers:
 * exactly as many input and output channels as the device announced when it started, every
 * pointer valid, and no more samples than the announced block size.
 *
 * Devices do not always keep to what they announce. ALSA devices whose hardware has a minimum
 * channel count (the `jack` PCM has exactly two) report both inputs active while passing one
 * input pointer when one was asked for; a JACK server can change its block size without
 * restarting its clients. Channels a device does not deliver are silence here.
 *
 * The renderer works on buffers of our own, never on the device's output buffers: those only
 * ever receive finished output, so a server that reads a late client's buffers hears the last
 * processed block, never the dry input the renderer starts from. While the input is muted the
 * renderer hears silence.
 */
class DeviceCallbackGuard : public juce::AudioIODeviceCallback
{
public:
    explicit DeviceCallbackGuard (juce::AudioIODeviceCallback& renderer);

    /** True while the input reaches the renderer as silence. Any thread. */
    std::atomic<bool> inputMuted { true };

    /** Sizes the buffers for the device's announced channels and block size (allocates), then
        starts the renderer. A device announcing no block size or rate is not started: until it
        restarts properly, its output is silence. Called by the device before its callbacks. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;

    /** Audio thread; never allocates, locks or throws itself. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;

    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

private:
    static void silence (float* const* outputs, int numOutputs, int numSamples) noexcept;

    juce::AudioIODeviceCallback& renderer;
    bool rendererStarted = false;
    int maxBlock = 0;
    juce::AudioBuffer<float> inputScratch, outputScratch;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
};

} // namespace kerpow
