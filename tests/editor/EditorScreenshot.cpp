// Opens the plug-in's editor in a window, plays a few synthetic guitar notes
// through the processor so the meter and the eyes move, and writes a picture of
// the editor. Needs a display; run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1920x1200x24" kerpow_editor_screenshot OUT.png WIDTH [clean|heavy|tuner|muted|nodevice|credits]
//
// clean or heavy switches to that channel 0.15 s before the picture is taken,
// so the picture shows the switch burst. tuner clicks the mouth at the start,
// so the tuner reads the notes; muted and nodevice play the standalone with its
// input muted or without a device, so the mouth shows its caption; credits
// opens the licence and credits panel.

#include "processor/KerpowAudioProcessor.h"
#include "processor/StandaloneLink.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <iostream>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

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
                v += std::sin (juce::MathConstants<double>::twoPi * f * h * 1.002 * noteTime) / h * std::exp (-noteTime * (2.5 + h));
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

// The standalone as the caption shows it: without a device, or with the input muted.
class PretendStandalone : public kerpow::StandaloneLink
{
public:
    explicit PretendStandalone (bool withDevice) : device (withDevice) {}
    bool hasAudioDevice() override { return device; }
    bool isInputMuted() override { return true; }
    void unmuteInput() override {}
    void openAudioSettings() override {}

private:
    bool device;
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

class Session : private juce::Timer
{
public:
    Session (juce::File outputFile, int width, juce::String switchTo)
        : output (std::move (outputFile)), channel (std::move (switchTo)), processor (createPluginFilter())
    {
        processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        if (channel.isNotEmpty())
            setParameter (*processor, "mode", channel == "clean" ? 1.0f : 0.0f);
        setEditorWidth (*processor, width);

        if (auto* kerpow = dynamic_cast<KerpowAudioProcessor*> (processor.get()))
            if (channel == "muted" || channel == "nodevice")
            {
                standalone = std::make_unique<PretendStandalone> (channel == "muted");
                kerpow->standaloneLink = standalone.get();
            }

        editor.reset (processor->createEditorIfNeeded());
        if (channel == "tuner")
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
        source.render (buffer);
        processor->processBlock (buffer, midi);

        elapsed += 0.01;
        if ((channel == "clean" || channel == "heavy") && ! switched && elapsed >= shotTime - 0.15)
        {
            setParameter (*processor, "mode", channel == "clean" ? 0.0f : 1.0f);
            switched = true;
        }
        if (elapsed >= shotTime)
        {
            stopTimer();
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
            output.deleteFile();
            juce::FileOutputStream stream (output);
            succeeded = stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
            std::cout << output.getFullPathName() << ": " << image.getWidth() << " x " << image.getHeight() << "\n";
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    static constexpr double shotTime = 3.3;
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
        std::cerr << "usage: kerpow_editor_screenshot OUT.png WIDTH [clean|heavy|tuner|muted|nodevice|credits]\n";
        return 2;
    }
    // Count as a standalone application: JUCE then installs its X error handlers,
    // which a bare Xvfb without a window manager needs (some window-manager atoms
    // do not exist there). The function itself is never called.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI gui;
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    Session session (output, juce::String (argv[2]).getIntValue(), argc > 3 ? juce::String (argv[3]) : juce::String());
    juce::MessageManager::getInstance()->runDispatchLoop();
    return session.succeeded ? 0 : 1;
}
