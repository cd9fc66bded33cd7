#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kerpow
{

/**
 * Keeps the standalone's audio device open. While no device is open (none could be opened at
 * start, or the one in use went away, as a JACK server that stops) it looks again every second:
 * it rescans every device type, so a server or card that appears later is seen. Until a device
 * has worked it opens the saved set-up or else a new one: a running JACK server's device before
 * any other, input 1 alone, the first output pair and a buffer of preferredBufferSize samples or
 * the device's nearest. After that it waits for the set-up that worked and reopens it when it
 * returns.
 * Message thread only.
 */
class DeviceWatcher : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 1000;
    static constexpr int preferredBufferSize = 256;
    static constexpr const char* jackTypeName = "JACK";

    /** inputChannels and outputChannels: what a new set-up opens (input 1 alone, a stereo
        pair out). savedSetup: the set-up saved by an earlier run, or null. */
    DeviceWatcher (juce::AudioDeviceManager& manager, int inputChannels, int outputChannels,
                   std::unique_ptr<juce::XmlElement> savedSetup);
    ~DeviceWatcher() override;

    /** True while a device is open. */
    bool hasOpenDevice() const;

    /** One look: remembers a working set-up, or tries to open one. The timer calls it. */
    void check();

    /** The size among those available closest to preferredBufferSize; fallback when none is. */
    static int nearestBufferSize (const juce::Array<int>& available, int fallback);

private:
    void timerCallback() override { check(); }
    void openNewSetup();

    juce::AudioDeviceManager& manager;
    const int inputs;
    const int outputs;
    std::unique_ptr<juce::XmlElement> wanted;
    bool hadDevice = false;
};

} // namespace kerpow
