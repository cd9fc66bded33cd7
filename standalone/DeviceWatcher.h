#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace kerpow
{

/**
 * Keeps the standalone's audio device open. While no device is open (none could be opened at
 * start, or the one in use went away, as a JACK server that stops) it looks again every second:
 * it rescans every device type, so a server or card that appears later is seen. Until a device
 * has worked it opens the saved set-up or else the default device; after that it waits for the
 * set-up that worked and reopens it when it returns.
 * Message thread only.
 */
class DeviceWatcher : private juce::Timer
{
public:
    static constexpr int checkIntervalMs = 1000;

    /** inputChannels and outputChannels: what a new set-up opens (input 1 alone, a stereo
        pair out). savedSetup: the set-up saved by an earlier run, or null. */
    DeviceWatcher (juce::AudioDeviceManager& manager, int inputChannels, int outputChannels,
                   std::unique_ptr<juce::XmlElement> savedSetup);
    ~DeviceWatcher() override;

    /** True while a device is open. */
    bool hasOpenDevice() const;

    /** One look: remembers a working set-up, or tries to open one. The timer calls it. */
    void check();

private:
    void timerCallback() override { check(); }

    juce::AudioDeviceManager& manager;
    const int inputs;
    const int outputs;
    std::unique_ptr<juce::XmlElement> wanted;
    bool hadDevice = false;
};

} // namespace kerpow
