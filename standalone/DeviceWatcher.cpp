#include "standalone/DeviceWatcher.h"

#include <cstdlib>

namespace kerpow
{

DeviceWatcher::DeviceWatcher (juce::AudioDeviceManager& managerToWatch, int inputChannels, int outputChannels,
                              std::unique_ptr<juce::XmlElement> savedSetup)
    : manager (managerToWatch),
      inputs (inputChannels),
      outputs (outputChannels),
      wanted (std::move (savedSetup))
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

int DeviceWatcher::nearestBufferSize (const juce::Array<int>& available, int fallback)
{
    auto best = fallback;
    for (const auto size : available)
        if (size > 0 && (best <= 0 || std::abs (size - preferredBufferSize) < std::abs (best - preferredBufferSize)))
            best = size;
    return best;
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

    // Once a device has worked in this run, that one is waited for rather than swapped for
    // whatever else is there. Before that, the saved set-up, or else a new one.
    if (wanted != nullptr)
        manager.initialise (inputs, outputs, wanted.get(), false);
    if (! hadDevice && ! hasOpenDevice())
        openNewSetup();
}

void DeviceWatcher::openNewSetup()
{
    // A running JACK server is best reached as a JACK client: ALSA's bridge to it (the `jack`
    // PCM) adds a second buffer of latency and forces both of its channels on.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName && ! type->getDeviceNames().isEmpty()
            && manager.getCurrentAudioDeviceType() != jackTypeName)
            manager.setCurrentAudioDeviceType (jackTypeName, false);

    if (! hasOpenDevice())
        manager.initialise (inputs, outputs, nullptr, true);

    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen())
        return;

    // Input 1 alone (a guitar), the first output pair, and a short buffer. A type chosen before
    // any input was asked for has opened its outputs alone: its default input joins them.
    auto setup = manager.getAudioDeviceSetup();
    if (auto* type = manager.getCurrentDeviceTypeObject(); type != nullptr && setup.inputDeviceName.isEmpty())
        setup.inputDeviceName = type->getDeviceNames (true)[std::max (0, type->getDefaultDeviceIndex (true))];
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, inputs, true);
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, outputs, true);
    setup.bufferSize = nearestBufferSize (device->getAvailableBufferSizes(), device->getDefaultBufferSize());
    manager.setAudioDeviceSetup (setup, true);
}

} // namespace kerpow
