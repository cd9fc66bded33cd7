// The standalone application: a window holding the editor, the audio settings offering the input
// channels one by one, a watcher that keeps looking for a device, and a link through which the
// editor shows what stops the sound. Compiled into the standalone only; the plug-in formats carry
// none of it.

#include "processor/KerpowAudioProcessor.h"
#include "processor/StandaloneLink.h"
#include "standalone/DeviceWatcher.h"
#include "standalone/StandaloneAudio.h"
#include "standalone/SettingsFile.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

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

// Fits the window to the editor's own limits and shape, so the window never takes a size the
// editor would then correct (the window would jump twice).
class EditorFitConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    explicit EditorFitConstrainer (juce::ResizableWindow& windowToFit) : window (windowToFit) {}

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                      const juce::Rectangle<int>& limits, bool top, bool left, bool bottom, bool right) override
    {
        auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent());
        auto* inner = editor != nullptr ? editor->getConstrainer() : nullptr;
        if (inner == nullptr)
        {
            ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, top, left, bottom, right);
            return;
        }

        auto border = window.getContentComponentBorder();
        if (auto* peer = window.getPeer())
            if (const auto frame = peer->getFrameSizeIfPresent())
                border = frame->addedTo (border);

        const auto requested = bounds;
        border.subtractFrom (bounds);
        inner->checkBounds (bounds, border.subtractedFrom (previous), limits, top, left, bottom, right);
        border.addTo (bounds);
        bounds = bounds.withPosition (requested.getPosition());
        // The edge being dragged moves; the opposite one stays.
        if (top && ! bottom)
            bounds = bounds.withBottomY (previous.getBottom());
        if (! top && bottom)
            bounds = bounds.withY (previous.getY());
        if (left && ! right)
            bounds = bounds.withRightX (previous.getRight());
        if (! left && right)
            bounds = bounds.withX (previous.getX());
    }

private:
    juce::ResizableWindow& window;
};

// The main window: the editor and an options button in the title bar, nothing else. The mute
// and device warnings are the editor's own captions, so the window's size is the editor's alone.
class KerpowStandaloneWindow : public juce::DocumentWindow, private StandaloneLink, private juce::Button::Listener
{
public:
    explicit KerpowStandaloneWindow (juce::PropertySet* settingsToUse)
        : juce::DocumentWindow (
            "Kerpow", juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            minimiseButton | closeButton),
          settings (settingsToUse),
          audio (deviceManager, settings,
                 [] { return juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone); })
    {
        setTitleBarButtonsRequired (minimiseButton | closeButton, false);
        Component::addAndMakeVisible (optionsButton);
        optionsButton.addListener (this);
        optionsButton.setTriggeredOnMouseDown (true);
        setConstrainer (&constrainer);

        watcher = std::make_unique<DeviceWatcher> (
            deviceManager, newSetupInputs, outputs,
            settings != nullptr ? settings->getXmlValue (StandaloneAudio::deviceSetupKey) : nullptr);
        watcher->check();
        showEditor();
        placeOnScreen();
    }

    ~KerpowStandaloneWindow() override
    {
        if (settings != nullptr)
        {
            settings->setValue ("windowX", getX());
            settings->setValue ("windowY", getY());
        }
        audio.saveToSettings();
        deleteEditor();
        watcher.reset();
        setConstrainer (nullptr);
    }

    void closeButtonPressed() override { juce::JUCEApplicationBase::quit(); }

    void resized() override
    {
        DocumentWindow::resized();
        optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    }

private:
    void showEditor()
    {
        auto* processor = audio.getProcessor();
        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor))
            kerpow->standaloneLink = this;
        editor.reset (processor->createEditorIfNeeded());
        if (editor == nullptr)
            return;
        setContentNonOwned (editor.get(), true);
        setResizable (editor->isResizable(), false);
    }

    void deleteEditor()
    {
        clearContentComponent();
        auto* processor = audio.getProcessor();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor))
            kerpow->standaloneLink = nullptr;
    }

    // Where the window was last time, kept on screen; else centred. With no display known, where
    // the window system puts it.
    void placeOnScreen()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        constexpr int unset = -100;
        const auto x = settings != nullptr ? settings->getIntValue ("windowX", unset) : unset;
        const auto y = settings != nullptr ? settings->getIntValue ("windowY", unset) : unset;
        const auto* last = x != unset && y != unset ? displays.getDisplayForRect ({ x, y, getWidth(), getHeight() })
                                                    : nullptr;
        if (last != nullptr)
        {
            const auto area = last->userArea;
            setTopLeftPosition (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - getWidth()), x),
                                juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - getHeight()), y));
        }
        else if (const auto* display = displays.getPrimaryDisplay())
        {
            setCentrePosition (display->userArea.getCentre());
        }
    }

    // The options menu, with our own audio settings in place of the stock ones.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem ("Audio settings...", [this] { openAudioSettings(); });
        menu.addSeparator();
        menu.addItem ("Save current state...", [this] { chooseStateFile (true); });
        menu.addItem ("Load a saved state...", [this] { chooseStateFile (false); });
        menu.addSeparator();
        menu.addItem ("Reset to default state", [this] {
            deleteEditor();
            audio.resetToDefaultState();
            showEditor();
        });
        menu.showMenuAsync (juce::PopupMenu::Options());
    }

    void chooseStateFile (bool saving)
    {
        auto last = juce::File (settings != nullptr ? settings->getValue ("lastStateFile") : juce::String());
        if (last == juce::File())
            last = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

        chooser = std::make_unique<juce::FileChooser> (saving ? "Save current state" : "Load a saved state", last);
        const auto flags = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting
                                  : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        chooser->launchAsync (flags, [this, saving] (const juce::FileChooser& fc) {
            const auto file = fc.getResult();
            if (file == juce::File())
                return;
            if (settings != nullptr)
                settings->setValue ("lastStateFile", file.getFullPathName());
            if (! (saving ? audio.saveStateToFile (file) : audio.loadStateFromFile (file)))
                juce::AlertWindow::showMessageBoxAsync (
                    juce::MessageBoxIconType::WarningIcon, saving ? "Error whilst saving" : "Error whilst loading",
                    saving ? "Couldn't write to the specified file!" : "Couldn't read from the specified file!");
        });
    }

    bool hasAudioDevice() override { return watcher != nullptr && watcher->hasOpenDevice(); }
    bool isInputMuted() override { return (bool) audio.getMuteInputValue().getValue(); }
    void unmuteInput() override { audio.getMuteInputValue().setValue (false); }

    void openAudioSettings() override
    {
        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (new AudioSettings (deviceManager, audio.getMuteInputValue()));
        options.dialogTitle = "Kerpow - Audio settings";
        options.dialogBackgroundColour = options.content->getLookAndFeel().findColour (
            juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.launchAsync();
    }

    juce::PropertySet* const settings;
    juce::AudioDeviceManager deviceManager;
    StandaloneAudio audio;
    std::unique_ptr<DeviceWatcher> watcher;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::TextButton optionsButton { "Options" };
    EditorFitConstrainer constrainer { *this };
};

class KerpowStandaloneApp : public juce::JUCEApplication
{
public:
    KerpowStandaloneApp()
    {
        // The same settings file as JUCE's own standalone keeps: ~/.config/Kerpow.settings on
        // Linux (where settings already saved live), a Kerpow folder in the user's application
        // data on Windows.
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

    void systemRequestedQuit() override { quit(); }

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
