#pragma once

#include "standalone/DeviceCallbackGuard.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

namespace kerpow
{

/**
 * The standalone application's audio: the processor, played through the device manager's
 * current device by JUCE's processor player behind a DeviceCallbackGuard, the feedback guard
 * that mutes the input, and what the application keeps of them in its settings between runs.
 * Opening a device is the DeviceWatcher's work; this plays whatever device is open.
 * Message thread only.
 */
class StandaloneAudio : private juce::Value::Listener
{
public:
    using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

    /** Settings keys, the same as JUCE's own standalone keeps, so an earlier run's file still works. */
    static constexpr const char* deviceSetupKey = "audioSetup";
    static constexpr const char* muteInputKey = "shouldMuteInput";
    static constexpr const char* processorStateKey = "filterState";

    /** Creates the processor, restores its state and the mute choice from the settings (either
        may be null: a processor at its defaults, the input muted) and starts playing it on the
        manager's devices. The manager and settings outlive this object. */
    StandaloneAudio (juce::AudioDeviceManager& manager, juce::PropertySet* settings, ProcessorFactory makeProcessor);
    ~StandaloneAudio() override;

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }

    /** True while the input is muted against feedback from speakers; for toggle buttons. */
    juce::Value& getMuteInputValue() noexcept { return muteInput; }

    /** Replaces the processor by a new one at its default state and forgets the saved state.
        Any editor of the old processor must already be gone. */
    void resetToDefaultState();

    /** Writes the processor's state, the device set-up and the mute choice into the settings. */
    void saveToSettings();

    /** A state file written and read by the options menu; false when the file cannot be written
        or read, or holds no Kerpow state (the processor is then left as it was). */
    bool saveStateToFile (const juce::File& file) const;
    bool loadStateFromFile (const juce::File& file);

private:
    void valueChanged (juce::Value&) override;
    void createProcessor();

    juce::AudioDeviceManager& manager;
    juce::PropertySet* const settings;
    const ProcessorFactory makeProcessor;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioProcessorPlayer player;
    DeviceCallbackGuard guard { player };
    juce::Value muteInput;
};

} // namespace kerpow
