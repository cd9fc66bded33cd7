#include "editor/ArtLayout.h"
#include "editor/KerpowAudioProcessorEditor.h"
#include "editor/TunerDisplay.h"
#include "processor/KerpowAudioProcessor.h"
#include "tests/engine/Plucks.h"

#include <gtest/gtest.h>

using kerpow::TunerReading;
using kerpow::ui::TunerDisplay;
namespace parameterIds = kerpow::parameterIds;

// The needle swings to the reading's side in proportion (full scale at 50 cents), glides
// rather than jumps, and settles back to the middle when the string stops.
TEST (TunerDisplay, NeedleFollowsTheCentsAndRestsWhenTheNoteGoes)
{
    TunerDisplay display;
    const TunerReading sharp { true, 40, 25.0f, 83.6f };
    display.update (sharp, 1.0f / 60.0f);
    EXPECT_GT (display.getNeedleDegrees(), 0.0f);
    EXPECT_LT (display.getNeedleDegrees(), 10.0f) << "glides, does not jump";

    for (int frame = 0; frame < 60; ++frame)
        display.update (sharp, 1.0f / 60.0f);
    EXPECT_NEAR (display.getNeedleDegrees(), 0.5f * TunerDisplay::fullScaleDegrees, 0.1f);
    EXPECT_EQ (display.getReading().midiNote, 40);

    for (int frame = 0; frame < 60; ++frame)
        display.update ({ true, 40, -80.0f, 0.0f }, 1.0f / 60.0f);
    EXPECT_NEAR (display.getNeedleDegrees(), -TunerDisplay::fullScaleDegrees, 0.1f) << "pinned at the end of the scale";

    for (int frame = 0; frame < 120; ++frame)
        display.update ({}, 1.0f / 60.0f);
    EXPECT_NEAR (display.getNeedleDegrees(), 0.0f, 0.1f);
    EXPECT_EQ (display.getReading().midiNote, 40) << "the last note stays while it fades";
}

// A pluck starts sharp and settles: the display asks for a string until it hears one, and judges
// the note only once the pluck has settled, so an in-tune string never flashes the off-pitch
// colour while one off pitch still shows it.
TEST (TunerDisplay, JudgesTheNoteOnlyOnceThePluckHasSettled)
{
    const struct
    {
        const char* name;
        int midiNote;
        double cents, glideCents, sampleRate;
        bool inTune;
    } cases[] = {
        { "E2 in tune", 40, 0.0, 10.0, 48000.0, true },       { "A2 a cent flat", 45, -1.0, 12.0, 44100.0, true },
        { "B3 in tune", 59, 0.5, 8.0, 96000.0, true },        { "E4 in tune", 64, 0.0, 6.0, 48000.0, true },
        { "D3 9 cents sharp", 50, 9.0, 8.0, 48000.0, false }, { "G3 6 cents flat", 55, -6.0, 8.0, 44100.0, false },
    };
    for (const auto& c : cases)
    {
        constexpr double pluckAt = 0.4;
        const auto total = (int) (2.5 * c.sampleRate);
        kerpow::test::Pluck pluck { kerpow::test::noteFrequency (c.midiNote, c.cents), pluckAt, 0.3, 1.2, 11u };
        pluck.glideCents = c.glideCents;
        const auto input = kerpow::test::renderPlucks ({ pluck }, c.sampleRate, total, 1.0e-4);

        kerpow::Tuner tuner;
        tuner.prepare (c.sampleRate);
        tuner.setShowing (true);
        TunerDisplay display;
        const auto hop = (int) std::lround (c.sampleRate / 60.0);
        std::vector<float> left ((size_t) hop), right ((size_t) hop);
        float mostOffPitch = 0.0f;
        for (int start = 0; start + hop <= total; start += hop)
        {
            tuner.process (input.data() + start, left.data(), right.data(), hop);
            display.update (tuner.update(), 1.0f / 60.0f);
            if ((start + hop) / c.sampleRate < pluckAt)
            {
                ASSERT_TRUE (display.isWaiting()) << c.name << ": nothing played yet";
            }
            mostOffPitch = std::max (mostOffPitch, display.getOffPitch());
        }
        EXPECT_FALSE (display.isWaiting()) << c.name;
        EXPECT_EQ (display.getReading().midiNote, c.midiNote) << c.name;
        if (c.inTune)
        {
            EXPECT_LT (mostOffPitch, 0.02f) << c.name << ": no frame shows the off-pitch colour";
            EXPECT_GT (display.getInTune(), 0.95f) << c.name;
        }
        else
        {
            EXPECT_GT (display.getOffPitch(), 0.95f) << c.name;
        }
    }
}

namespace
{
class TunerInTheEditor : public ::testing::Test
{
protected:
    // Shown, as a host shows it: a hidden editor's frames stand still.
    std::unique_ptr<KerpowAudioProcessorEditor> open()
    {
        std::unique_ptr<KerpowAudioProcessorEditor> editor (
            dynamic_cast<KerpowAudioProcessorEditor*> (processor.createEditor()));
        if (editor != nullptr)
            editor->setVisible (true);
        return editor;
    }

    static juce::Button* button (juce::Component& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);
        return nullptr;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    KerpowAudioProcessor processor;
};
} // namespace

// A click on the mouth shows the tuner and a second click returns; a channel button returns
// too, as does a channel change from the host and closing the window: the output is never left
// muted behind a tuner nobody can see.
TEST_F (TunerInTheEditor, TheMouthTogglesItAndEveryWayOutUnmutes)
{
    auto editor = open();
    auto* mouth = button (*editor, "Tuner");
    ASSERT_NE (mouth, nullptr);
    const auto scale = editor->getArtScale();
    EXPECT_EQ (mouth->getBounds(), (kerpow::ui::ArtLayout::displayArea.rect() * scale).getSmallestIntegerContainer());

    mouth->onClick();
    EXPECT_TRUE (processor.tuner.isShowing());
    mouth->onClick();
    EXPECT_FALSE (processor.tuner.isShowing());

    mouth->onClick();
    button (*editor, "Clean")->onClick();
    EXPECT_FALSE (processor.tuner.isShowing()) << "a channel button returns";

    double now = 1000.0;
    editor->advanceFrame (now);
    mouth->onClick();
    processor.apvts.getRawParameterValue (parameterIds::channel)->store (1.0f);
    editor->advanceFrame (now += 0.02);
    EXPECT_FALSE (processor.tuner.isShowing()) << "a channel change from the host returns";

    mouth->onClick();
    editor.reset();
    EXPECT_FALSE (processor.tuner.isShowing()) << "closing the window returns";
}

// While the tuner shows, the mouth draws the tuner instead of the meter; the frames feed it the
// tuner's readings, a rate change in between included.
TEST_F (TunerInTheEditor, FramesFeedTheDisplayAcrossARateChange)
{
    processor.setPlayConfigDetails (1, 2, 48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    auto editor = open();
    button (*editor, "Tuner")->onClick();

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    double now = 1000.0;
    int sample = 0;
    const auto play = [&] (double rate, int frames) {
        for (int frame = 0; frame < frames; ++frame)
        {
            for (int i = 0; i < 480; ++i, ++sample)
                buffer.setSample (
                    0, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * sample / rate));
            processor.processBlock (buffer, midi);
            editor->advanceFrame (now += 1.0 / 60.0);
        }
    };
    play (48000.0, 30);
    EXPECT_EQ (editor->getTunerDisplay().getReading().midiNote, 45);

    processor.prepareToPlay (96000.0, 480);
    play (96000.0, 40);
    EXPECT_EQ (editor->getTunerDisplay().getReading().midiNote, 45);
    EXPECT_NEAR (editor->getTunerDisplay().getReading().cents, 0.0f, 1.0f);
    EXPECT_TRUE (processor.tuner.isShowing());

    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_TRUE (picture.isValid());
}
