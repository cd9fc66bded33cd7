// The standalone application: JUCE's standalone window and plug-in holder, with the audio
// settings offering the input channels one by one, a new set-up taking input 1 alone, a watcher
// that keeps looking for a device, and a link through which the editor shows what stops the
// sound. Compiled into the standalone only; the plug-in formats carry none of it.

#include "processor/KerpowAudioProcessor.h"
#include "processor/StandaloneLink.h"
#include "standalone/DeviceWatcher.h"
#include "standalone/SettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace kerpow
{

namespace
{
// One input feeds the amp in a new set-up; a stereo pair goes out.
constexpr int newSetupInputs = 1;
constexpr int outputs = 2;
// At most two inputs may be chosen: the processor mixes two to mono, and takes no more.
constexpr int maxChosenInputs = 2;

// The audio settings: the device, its input channels one by one (never as stereo pairs, so a
// guitar on input 1 alone is a choice), the output pair, and the feedback guard.
class AudioSettings : public juce::Component
{
public:
    AudioSettings (juce::AudioDeviceManager& manager, juce::Value& muteInput)
        : selector (manager, 0, maxChosenInputs, 0, outputs, false, false, false, false)
    {
        muteButton.setButtonText ("Mute the audio input (guards against feedback from speakers)");
        muteButton.setClickingTogglesState (true);
        muteButton.getToggleStateValue().referTo (muteInput);
        addAndMakeVisible (muteButton);
        addAndMakeVisible (selector);
        setSize (520, 460);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (8);
        muteButton.setBounds (area.removeFromTop (28).withTrimmedLeft (12));
        area.removeFromTop (8);
        selector.setBounds (area);
    }

private:
    juce::ToggleButton muteButton;
    juce::AudioDeviceSelectorComponent selector;
};

class KerpowStandaloneWindow : public juce::StandaloneFilterWindow, private StandaloneLink
{
public:
    explicit KerpowStandaloneWindow (juce::PropertySet* settings)
        : juce::StandaloneFilterWindow ("Kerpow",
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        settings, false, {}, nullptr,
                                        { juce::StandalonePluginHolder::PluginInOuts { (short) newSetupInputs, (short) outputs } })
    {
        watcher = std::make_unique<DeviceWatcher> (getDeviceManager(), newSetupInputs, outputs,
                                                   settings != nullptr ? settings->getXmlValue ("audioSetup") : nullptr);
        linkProcessor();
    }

    ~KerpowStandaloneWindow() override
    {
        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (getAudioProcessor()))
            kerpow->standaloneLink = nullptr;
        watcher.reset();
    }

private:
    // The options menu, with our own audio settings in place of the stock ones.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem ("Audio settings...", [this] { openAudioSettings(); });
        menu.addSeparator();
        menu.addItem ("Save current state...", [this] { handleMenuResult (2); });
        menu.addItem ("Load a saved state...", [this] { handleMenuResult (3); });
        menu.addSeparator();
        menu.addItem ("Reset to default state", [this]
        {
            handleMenuResult (4);
            linkProcessor(); // a new processor
        });
        menu.showMenuAsync (juce::PopupMenu::Options());
    }

    void linkProcessor()
    {
        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (getAudioProcessor()))
            kerpow->standaloneLink = this;
    }

    bool hasAudioDevice() override { return watcher != nullptr && watcher->hasOpenDevice(); }
    bool isInputMuted() override { return (bool) pluginHolder->getMuteInputValue().getValue(); }
    void unmuteInput() override { pluginHolder->getMuteInputValue().setValue (false); }

    void openAudioSettings() override
    {
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (new AudioSettings (getDeviceManager(), pluginHolder->getMuteInputValue()));
        options.dialogTitle = "Kerpow - Audio settings";
        options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.launchAsync();
    }

    std::unique_ptr<DeviceWatcher> watcher;
};

class KerpowStandaloneApp : public juce::JUCEApplication
{
public:
    KerpowStandaloneApp()
    {
        properties.setStorageParameters (standaloneSettingsOptions (getApplicationName()));
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<KerpowStandaloneWindow> (properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<KerpowStandaloneWindow> window;
};

} // namespace
} // namespace kerpow

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new kerpow::KerpowStandaloneApp();
}
