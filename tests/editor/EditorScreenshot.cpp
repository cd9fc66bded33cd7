// Opens the plug-in's editor in a window, plays a few synthetic guitar notes
// through the processor so the meter and the eyes move, and writes a picture of
// the editor. Needs a display; run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" kerpow_editor_screenshot OUT.png WIDTH [SCENE]
//
// SCENE is one of:
//   clean, heavy  switch to that channel 0.15 s before the picture, so it shows the switch burst
//   tuner         click the mouth at the start, so the tuner reads the notes
//   nodevice      the standalone without a device
//   muted         the standalone with its input muted, the mouth's hover text showing
//   noinput       the standalone with a silent input, long enough for the caption to call it out,
//                 the mouth's hover text showing
//   waiting       the standalone with a silent input and the mouth clicked: the tuner waits
//   credits       the licence and credits panel
//   menu          the Clean channel's files menu, open, with an amp model of the player's loaded
//   loaded        an amp model of the player's just loaded: its name in the mouth
//   refused       a damaged amp model just refused: the reason in the mouth
//   message       the same, and the mouth clicked: the refusal's whole message on a card

#include "BinaryData.h"
#include "editor/KerpowAudioProcessorEditor.h"
#include "processor/KerpowAudioProcessor.h"
#include "processor/StandaloneLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

namespace parameterIds = kerpow::parameterIds;
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480; // 10 ms

// Plucked low strings: a decaying, slightly detuned harmonic series, a new note every 0.6 s.
class PluckSource
{
public:
    void render (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) sample++ / sampleRate;
            const auto noteTime = std::fmod (t, 0.6);
            const auto note = (int) (t / 0.6) % 3;
            const auto f = 82.41 * std::pow (2.0, (note == 1 ? 5.0 : note == 2 ? 7.0 : 0.0) / 12.0);
            auto v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin (juce::MathConstants<double>::twoPi * f * h * 1.002 * noteTime) / h
                   * std::exp (-noteTime * (2.5 + h));
            const auto x = (float) (0.35 * v);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, x);
        }
    }

private:
    long long sample = 0;
};

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (withId->getParameterID() == id)
                withId->setValueNotifyingHost (withId->convertTo0to1 (value));
}

void setEditorWidth (juce::AudioProcessor& processor, int width)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()))
    {
        xml->setAttribute ("uiWidth", width);
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*xml, changed);
        processor.setStateInformation (changed.getData(), (int) changed.getSize());
    }
}

// The standalone as the caption shows it: without a device, with the input muted, or open and
// silent.
class PretendStandalone : public kerpow::StandaloneLink
{
public:
    PretendStandalone (bool withDevice, bool withInputMuted) : device (withDevice), muted (withInputMuted) {}
    bool hasAudioDevice() override { return device; }
    bool isInputMuted() override { return muted; }
    void unmuteInput() override {}
    void openAudioSettings() override {}

private:
    bool device, muted;
};

juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}

void click (juce::Component& parent, const juce::String& name)
{
    if (auto* button = dynamic_cast<juce::Button*> (childNamed (parent, name)))
        if (button->onClick != nullptr)
            button->onClick();
}

// Files of the player's for the file scenes, in a folder of their own, gone with the program.
struct PlayersFiles
{
    PlayersFiles()
    {
        folder.createDirectory();
        model.replaceWithData (BinaryData::heavy_amp_json, (size_t) BinaryData::heavy_amp_jsonSize);
        damaged.replaceWithText (
            R"({"version": "0.5.0", "architecture": "WaveNet", "config": {"layers": [{"kernel_size": 4096}]}})");
    }
    ~PlayersFiles() { folder.deleteRecursively(); }

    juce::File folder = juce::File::createTempFile ("kerpow-screenshot");
    juce::File model = folder.getChildFile ("Plexi Crunch.json");
    juce::File damaged = folder.getChildFile ("Fuzz Face.json");
};

class Session : private juce::Timer
{
public:
    Session (juce::File outputFile, int width, juce::String switchTo)
        : output (std::move (outputFile)),
          channel (std::move (switchTo)),
          processor (createPluginFilter())
    {
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        if (channel.isNotEmpty())
            setParameter (*processor, parameterIds::channel, channel == "clean" ? 1.0f : 0.0f);
        setEditorWidth (*processor, width);

        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor.get()))
            if (channel == "muted" || channel == "nodevice" || silent())
            {
                standalone = std::make_unique<PretendStandalone> (channel != "nodevice",
                                                                  channel == "muted" || channel == "nodevice");
                kerpow->standaloneLink = standalone.get();
            }

        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor.get()); kerpow != nullptr && channel == "menu")
        {
            // Loaded before the editor opens: the menu names the file, the mouth stays on the meter.
            kerpow->userFiles.loadFromDisk (kerpow::Channel::clean, UserFiles::Slot::model,
                                            files.model.getFullPathName().toStdString());
            kerpow->userFiles.waitUntilIdle();
            kerpow->userFiles.setShownSerial (kerpow->userFiles.getMessageSerial());
        }

        editor.reset (processor->createEditorIfNeeded());
        if (channel == "tuner" || channel == "waiting")
            click (*editor, "Tuner");
        if (channel == "credits")
            click (*editor, "Licence");
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        startTimer (10);
    }

    ~Session() override
    {
        stopTimer();
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor.get()))
            kerpow->standaloneLink = nullptr;
    }

    bool succeeded = false;

private:
    void timerCallback() override
    {
        // Audio runs on this thread here: a tool, not the plug-in.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (silent())
            buffer.clear();
        else
            source.render (buffer);
        processor->processBlock (buffer, midi);

        elapsed += 0.01;
        if ((channel == "clean" || channel == "heavy") && ! switched && elapsed >= shotTime() - 0.15)
        {
            setParameter (*processor, parameterIds::channel, channel == "clean" ? 0.0f : 1.0f);
            switched = true;
        }
        if ((channel == "loaded" || channel == "refused" || channel == "message") && ! switched
            && elapsed >= shotTime() - 0.8)
        {
            // The loader answers in time for the next frames: the notice is 0.8 s old in the picture.
            if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor.get()))
            {
                const auto& file = channel == "loaded" ? files.model : files.damaged;
                kerpow->userFiles.loadFromDisk (kerpow::Channel::heavy, UserFiles::Slot::model,
                                                file.getFullPathName().toStdString());
                kerpow->userFiles.waitUntilIdle();
            }
            switched = true;
        }
        if (elapsed >= shotTime())
        {
            stopTimer();
            if (channel == "refused")
                showMouthTip();
            if (channel == "message")
                click (*editor, "Tuner");
            // Opened just before the picture: a menu closes itself once it sees that the program is
            // not in front, which on a display without a window manager is soon.
            if (auto* kerpowEditor = dynamic_cast<KerpowAudioProcessorEditor*> (editor.get());
                kerpowEditor != nullptr && channel == "menu")
                kerpowEditor->getControls().showFilesMenu (kerpow::Channel::clean);
            if (channel == "muted" || channel == "noinput")
                showMouthTip();
            // The window is opaque: without an alpha channel the file is a quarter smaller.
            const auto image =
                editor->createComponentSnapshot (editor->getLocalBounds()).convertedToFormat (juce::Image::RGB);
            output.deleteFile();
            juce::FileOutputStream stream (output);
            succeeded = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
            std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    bool silent() const { return channel == "noinput" || channel == "waiting"; }

    // Long enough for the meter and eyes to move, for a silent input to be called out, and for the
    // tuner to judge the note plucked last (a new one every 0.6 s).
    double shotTime() const { return channel == "noinput" ? 4.6 : channel == "tuner" ? 3.5 : 3.3; }

    // The hover text as it shows with the mouse resting on the line under the caption, where a
    // click is asked for: the text of whatever lies under the mouse there.
    void showMouthTip()
    {
        auto* mouth = childNamed (*editor, "Tuner");
        if (mouth == nullptr)
            return;
        const auto rest = juce::Point<int> (mouth->getBounds().getCentreX(), mouth->getY() + mouth->getHeight() * 5 / 8);
        auto* under = dynamic_cast<juce::TooltipClient*> (editor->getComponentAt (rest));
        if (under == nullptr || under->getTooltip().isEmpty())
            return;
        for (auto* child : editor->getChildren())
            if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
                tips->displayTip (editor->localPointToGlobal (rest), under->getTooltip());
    }

    PlayersFiles files;
    juce::File output;
    juce::String channel;
    std::unique_ptr<kerpow::StandaloneLink> standalone;
    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    PluckSource source;
    double elapsed = 0.0;
    bool switched = false;
};
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << "usage: kerpow_editor_screenshot OUT.png WIDTH [clean|heavy|tuner|nodevice|muted|noinput|waiting|credits|menu|loaded|refused|message]\n";
        return 2;
    }
    // Count as a standalone application: JUCE then installs its X error handlers,
    // which a bare Xvfb without a window manager needs (some window-manager atoms
    // do not exist there). The function itself is never called.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    Session session (output, juce::String (argv[2]).getIntValue(), argc > 3 ? juce::String (argv[3]) : juce::String());
    juce::MessageManager::getInstance()->runDispatchLoop();
    return session.succeeded ? 0 : 1;
}
