#include "standalone/DeviceWatcher.h"

namespace kerpow
{

DeviceWatcher::DeviceWatcher (juce::AudioDeviceManager& managerToWatch, int inputChannels, int outputChannels,
                              std::unique_ptr<juce::XmlElement> savedSetup)
    : manager (managerToWatch), inputs (inputChannels), outputs (outputChannels), wanted (std::move (savedSetup))
{
    startTimer (checkIntervalMs);
}

DeviceWatcher::~DeviceWatcher()
{
    stopTimer();
}

bool DeviceWatcher::hasOpenDevice() const
{
    const auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && const_cast<juce::AudioIODevice*> (device)->isOpen();
}

void DeviceWatcher::check()
{
    if (hasOpenDevice())
    {
        // The player's own choice (from the settings) is what comes back after a loss.
        if (auto state = manager.createStateXml())
            wanted = std::move (state);
        hadDevice = true;
        return;
    }

    // A device list is only read when scanned: without this a JACK server started after us
    // would never be seen.
    for (auto* type : manager.getAvailableDeviceTypes())
        type->scanForDevices();

    // At start the saved set-up or else the default device; once a device has worked in this
    // run, that one is waited for rather than swapped for whatever else is there.
    manager.initialise (inputs, outputs, wanted.get(), ! hadDevice);
}

} // namespace kerpow
