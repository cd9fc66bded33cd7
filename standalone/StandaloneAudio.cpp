/*
 * Owns the processor and the chain that plays it: device manager, then DeviceCallbackGuard, then
 * AudioProcessorPlayer, then the processor. The constructor restores the mute choice and processor
 * state from the settings before attaching the guard, so the first callback already plays the
 * restored processor. The mute Value's listener copies every change into the guard's atomic flag
 * for the audio thread.
 */
#include "standalone/StandaloneAudio.h"

#include "processor/KerpowAudioProcessor.h"
#include "processor/SavedStateGuard.h"

namespace kerpow
{

StandaloneAudio::StandaloneAudio (juce::AudioDeviceManager& managerToUse, juce::PropertySet* settingsToUse,
                                  ProcessorFactory factory)
    : manager (managerToUse),
      settings (settingsToUse),
      makeProcessor (std::move (factory))
{
    muteInput.addListener (this);
    // With no settings or no saved key, the input starts muted.
    muteInput = settings == nullptr || settings->getBoolValue (muteInputKey, true);
    // Set directly, since Value listeners are notified asynchronously.
    guard.inputMuted = (bool) muteInput.getValue();

    createProcessor();
    if (settings != nullptr)
    {
        juce::MemoryBlock data;
        // An empty or undecodable string leaves the processor at its defaults.
        if (data.fromBase64Encoding (settings->getValue (processorStateKey)) && data.getSize() > 0)
            processor->setStateInformation (data.getData(), (int) data.getSize());
    }

    player.setProcessor (processor.get());
    manager.addAudioCallback (&guard);
}

StandaloneAudio::~StandaloneAudio()
{
    // The guard is detached first, so no callback reaches a player that is losing its processor.
    manager.removeAudioCallback (&guard);
    player.setProcessor (nullptr);
    muteInput.removeListener (this);
}

void StandaloneAudio::createProcessor()
{
    processor = makeProcessor();
    processor->disableNonMainBuses();
    // Until a device starts, the processor is prepared for what most devices run at.
    processor->setRateAndBufferSizeDetails (44100.0, 512);
}

void StandaloneAudio::resetToDefaultState()
{
    // The player lets go before createProcessor destroys the old processor by reassignment.
    player.setProcessor (nullptr);
    createProcessor();
    if (settings != nullptr)
        settings->removeValue (processorStateKey);
    player.setProcessor (processor.get());
}

void StandaloneAudio::saveToSettings()
{
    if (settings == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    settings->setValue (processorStateKey, data.toBase64Encoding());
    settings->setValue (muteInputKey, (bool) muteInput.getValue());
    // With no device open there is no set-up to keep: the last one that worked stays.
    if (manager.getCurrentAudioDevice() != nullptr)
        if (auto setup = manager.createStateXml())
            settings->setValue (deviceSetupKey, setup.get());
}

bool StandaloneAudio::saveStateToFile (const juce::File& file) const
{
    juce::MemoryBlock data;
    processor->getStateInformation (data);
    return file.replaceWithData (data.getData(), data.getSize());
}

bool StandaloneAudio::loadStateFromFile (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;
    // The processor quietly ignores what is not its state; the user who chose the file must hear.
    const auto xml = SavedStateGuard::parse (data.getData(), (int) data.getSize());
    // The file's root tag is checked before the processor sees the data, so a wrong file returns
    // false and leaves the state as it was.
    if (xml == nullptr || ! xml->hasTagName (KerpowAudioProcessor::stateTag))
        return false;
    processor->setStateInformation (data.getData(), (int) data.getSize());
    return true;
}

void StandaloneAudio::valueChanged (juce::Value&)
{
    // This carries the change from the message thread to the audio thread.
    guard.inputMuted = (bool) muteInput.getValue();
}

} // namespace kerpow
