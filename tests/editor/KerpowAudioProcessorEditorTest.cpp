#include "editor/ArtLayout.h"
#include "editor/ComicArt.h"
#include "editor/KerpowAudioProcessorEditor.h"
#include "processor/KerpowAudioProcessor.h"
#include "tests/support/HeapInUse.h"

#include <gtest/gtest.h>

#include <cmath>

using kerpow::ui::ArtLayout;
namespace parameterIds = kerpow::parameterIds;

namespace
{
class EditorWindow : public ::testing::Test
{
protected:
    // Through the processor, as a host opens it.
    std::unique_ptr<KerpowAudioProcessorEditor> open() { return open (processor); }

    static std::unique_ptr<KerpowAudioProcessorEditor> open (KerpowAudioProcessor& p)
    {
        auto* editor = p.createEditor();
        EXPECT_NE (dynamic_cast<KerpowAudioProcessorEditor*> (editor), nullptr);
        return std::unique_ptr<KerpowAudioProcessorEditor> (dynamic_cast<KerpowAudioProcessorEditor*> (editor));
    }

    template <typename Type>
    static Type* child (juce::Component& parent, const juce::String& name)
    {
        for (auto* c : parent.getChildren())
            if (c->getName() == name || c->getTitle() == name)
                if (auto* typed = dynamic_cast<Type*> (c))
                    return typed;
        return nullptr;
    }

    float parameter (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::ScopedJuceInitialiser_GUI gui;
    KerpowAudioProcessor processor;
};
} // namespace

TEST_F (EditorWindow, OpensAtTheStoredWidthWithinLimits)
{
    const struct
    {
        juce::var stored;
        int width, height;
    } cases[] = {
        { juce::var(), 960, 640 }, { 500, 720, 480 },   { 2000, 1536, 1024 },
        { 1000, 1000, 667 },       { 1200, 1200, 800 }, { "wide", 720, 480 },
    };
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            processor.apvts.state.removeProperty ("uiWidth", nullptr);
        else
            processor.apvts.state.setProperty ("uiWidth", c.stored, nullptr);
        const auto editor = open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor->getHeight(), c.height) << c.stored.toString();
        EXPECT_FLOAT_EQ (editor->getArtScale(), (float) c.width / 1536.0f);
        // Opening never writes the width back.
        EXPECT_TRUE (processor.apvts.state.getProperty ("uiWidth").equalsWithSameType (c.stored)) << c.stored.toString();
    }
}

TEST_F (EditorWindow, ResizingKeepsThreeToTwoAndRemembersTheWidth)
{
    const auto editor = open();
    ASSERT_TRUE (editor->isResizable());

    const struct
    {
        juce::Rectangle<int> asked;
    } cases[] = { { { 0, 0, 1200, 800 } },
                  { { 0, 0, 1300, 700 } },
                  { { 0, 0, 400, 300 } },
                  { { 0, 0, 3000, 2000 } },
                  { { 0, 0, 900, 900 } } };
    for (const auto& c : cases)
    {
        editor->setBoundsConstrained (c.asked);
        const auto w = editor->getWidth();
        const auto h = editor->getHeight();
        EXPECT_GE (w, 720) << c.asked.toString();
        EXPECT_LE (w, 1536) << c.asked.toString();
        EXPECT_NEAR ((double) w / (double) h, 1.5, 1.5 / h) << c.asked.toString();
        EXPECT_EQ ((int) processor.apvts.state.getProperty ("uiWidth"), w);
    }

    editor->setSize (1200, 800);
    EXPECT_EQ ((int) processor.apvts.state.getProperty ("uiWidth"), 1200);
    const auto reopened = open();
    EXPECT_EQ (reopened->getWidth(), 1200);
    EXPECT_EQ (reopened->getHeight(), 800);
}

TEST_F (EditorWindow, WidthTravelsWithTheSavedState)
{
    processor.apvts.state.setProperty ("uiWidth", 1200, nullptr);
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    KerpowAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto editor = open (restored);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 800);

    // A resize while the editor is open is what the next save carries.
    editor->setSize (900, 600);
    restored.getStateInformation (saved);
    KerpowAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (open (reopened)->getWidth(), 900);
}

TEST_F (EditorWindow, ControlsSitOverThePaintedKnobsAndButtons)
{
    processor.apvts.state.setProperty ("uiWidth", 768, nullptr);
    const auto editor = open();
    ASSERT_EQ (editor->getWidth(), 768);

    auto* drive = child<kerpow::ui::InvisibleKnob> (*editor, "Drive");
    auto* clean = child<kerpow::ui::HotSpot> (*editor, "Clean");
    ASSERT_NE (drive, nullptr);
    ASSERT_NE (clean, nullptr);
    // Half scale: the Drive knob's 138-pixel square around (245, 686) becomes 69 pixels around (122.5, 343).
    EXPECT_EQ (drive->getBounds(), juce::Rectangle<int> (88, 308, 69, 70));
    EXPECT_EQ (clean->getBounds(), juce::Rectangle<int> (573, 143, 96, 40));

    // Only the knob's circle answers the mouse.
    EXPECT_TRUE (drive->hitTest (35, 35));
    EXPECT_TRUE (drive->hitTest (35, 1));
    EXPECT_FALSE (drive->hitTest (2, 2));
    EXPECT_FALSE (drive->hitTest (69, 69));
}

TEST_F (EditorWindow, KnobsReturnToTheirDefaultsAndButtonsSetTheChannel)
{
    const auto editor = open();
    for (auto [title, value] : { std::pair { "Drive", 5.0 }, { "Tone", 5.0 }, { "Output", 0.0 } })
    {
        auto* knob = child<kerpow::ui::InvisibleKnob> (*editor, title);
        ASSERT_NE (knob, nullptr) << title;
        EXPECT_TRUE (knob->isDoubleClickReturnEnabled());
        EXPECT_NEAR (knob->getDoubleClickReturnValue(), value, 1.0e-6) << title;
        EXPECT_FALSE (knob->getTooltip().isEmpty());
    }

    auto* clean = child<kerpow::ui::HotSpot> (*editor, "Clean");
    auto* heavy = child<kerpow::ui::HotSpot> (*editor, "Heavy");
    ASSERT_NE (clean, nullptr);
    ASSERT_NE (heavy, nullptr);
    EXPECT_EQ (parameter (parameterIds::channel), 1.0f);
    clean->onClick();
    EXPECT_EQ (parameter (parameterIds::channel), 0.0f);
    heavy->onClick();
    EXPECT_EQ (parameter (parameterIds::channel), 1.0f);

    // A knob turned through its slider reaches the parameter.
    auto* output = child<kerpow::ui::InvisibleKnob> (*editor, "Output");
    output->setValue (-12.0, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (parameterIds::volume), -12.0f, 1.0e-4f);
}

TEST_F (EditorWindow, FrameStepPacesTheOverlayAndReadsTheLevel)
{
    const auto editor = open();
    editor->setVisible (true);
    const auto& overlay = editor->getOverlay();
    const auto t0 = 1000.0;

    editor->advanceFrame (t0);
    EXPECT_NEAR (overlay.getClock(), 1.0f / 60.0f, 1.0e-6f) << "the first frame sees 1/60 s";
    editor->advanceFrame (t0 + 0.01);
    EXPECT_NEAR (overlay.getClock(), 1.0f / 60.0f, 1.0e-6f) << "less than 1/72 s later: ignored";
    editor->advanceFrame (t0 + 0.02);
    EXPECT_NEAR (overlay.getClock(), 1.0f / 60.0f + 0.02f, 1.0e-5f);
    editor->advanceFrame (t0 + 2.0);
    EXPECT_NEAR (overlay.getClock(), 1.0f / 60.0f + 0.07f, 1.0e-5f) << "a stall advances at most 0.05 s";

    // Audio flowing at -20 dB.
    auto time = t0 + 2.0;
    for (int i = 0; i < 100; ++i)
    {
        time += 0.02;
        processor.engine.outputRms = 0.1f;
        processor.engine.blockCounter += 1;
        editor->advanceFrame (time);
    }
    EXPECT_NEAR (overlay.getMeter(), 12.0f * 34.0f / 54.0f, 0.01f);

    // The counter stops: silence within 0.2 s, whatever the last published level.
    for (int i = 0; i < 12; ++i)
        editor->advanceFrame (time += 0.02);
    EXPECT_EQ (overlay.getNormalisedLevel(), 0.0f);
}

TEST_F (EditorWindow, HiddenEditorStandsStill)
{
    const auto editor = open();
    editor->setVisible (true);
    auto time = 1000.0;
    editor->advanceFrame (time);
    const auto& overlay = editor->getOverlay();
    const auto clock = overlay.getClock();

    const auto standsStill = [&] {
        for (int i = 0; i < 20; ++i)
            editor->advanceFrame (time += 0.02);
        return overlay.getClock() == clock;
    };

    // Hidden itself, or inside a hidden window: the overlay neither moves nor asks for repaints.
    editor->setVisible (false);
    EXPECT_TRUE (standsStill());
    juce::Component window;
    window.addAndMakeVisible (*editor);
    EXPECT_TRUE (standsStill());

    // Shown again, it goes on from where it stopped: the first frame moves 1/60 s.
    window.setVisible (true);
    editor->advanceFrame (time += 5.0);
    EXPECT_NEAR (overlay.getClock(), clock + 1.0f / 60.0f, 1.0e-5f);
    window.removeChildComponent (editor.get());
}

TEST_F (EditorWindow, BackgroundIsRescaledOnceTheSizeSettles)
{
    const auto editor = open();
    const auto art = kerpow::ui::ComicArt::getShared();
    ASSERT_TRUE (art->base.isValid());

    const auto paint = [&] { editor->createComponentSnapshot (editor->getLocalBounds()); };
    const auto cacheBounds = [&] { return editor->getScaledBackground().getBounds(); };

    // One run of the message loop with a script of timed steps: JUCE fires
    // timers in the order they fall due, so the steps interleave with the
    // editor's 150 ms countdown deterministically.
    juce::Rectangle<int> afterOpening, afterSecondResize, afterSettling;
    paint();
    const auto builtInPaint = editor->getScaledBackground().isValid();
    juce::Timer::callAfterDelay (300, [&] {
        afterOpening = cacheBounds();
        editor->setSize (1200, 800);
        paint();
    });
    juce::Timer::callAfterDelay (360, [&] {
        editor->setSize (1230, 820);
        paint();
    });
    // Past the first resize's countdown, before the second's.
    juce::Timer::callAfterDelay (480, [&] { afterSecondResize = cacheBounds(); });
    juce::Timer::callAfterDelay (900, [&] {
        afterSettling = cacheBounds();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();

    EXPECT_FALSE (builtInPaint) << "built on the timer, not in paint";
    EXPECT_EQ (afterOpening, juce::Rectangle<int> (0, 0, 960, 640));
    EXPECT_EQ (afterSecondResize, afterOpening) << "each resize restarts the countdown";
    EXPECT_EQ (afterSettling, juce::Rectangle<int> (0, 0, 1230, 820));

    const auto expected = kerpow::ui::rescaleImage (art->base, 1230, 820);
    for (auto [x, y] : { std::pair { 10, 10 }, { 615, 410 }, { 1200, 800 } })
        EXPECT_EQ (editor->getScaledBackground().getPixelAt (x, y), expected.getPixelAt (x, y));
}

TEST_F (EditorWindow, ClosingTheLastEditorFreesTheSharedArt)
{
    std::weak_ptr<kerpow::ui::ComicArt> art;
    {
        const auto first = open();
        art = kerpow::ui::ComicArt::getShared();
        const auto second = open();
        EXPECT_EQ (kerpow::ui::ComicArt::getShared(), art.lock()) << "a second editor decodes nothing";
    }
    EXPECT_TRUE (art.expired());

    const auto third = open();
    EXPECT_FALSE (kerpow::ui::ComicArt::getShared() == nullptr);
}

TEST_F (EditorWindow, OpeningAndClosingRepeatedlyLeaksNothing)
{
    const auto cycle = [this] {
        auto editor = open();
        editor->advanceFrame (100.0);
        editor->advanceFrame (100.1);
        auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        editor.reset();
    };
    // Warm JUCE's own caches (fonts, typefaces, desktop) first.
    for (int i = 0; i < 3; ++i)
        cycle();
    const auto before = kerpow::test::heapBytesInUse();
    for (int i = 0; i < 20; ++i)
        cycle();
    const auto after = kerpow::test::heapBytesInUse();
    EXPECT_LT (after - before, 64 * 1024) << "bytes still held after 20 editors";
}

// The link opens the credits panel over the whole window; it follows every resize, and a second
// click on the link while it is open adds no second panel.
TEST_F (EditorWindow, TheCreditsPanelCoversTheWindowThroughResizes)
{
    const auto editor = open();
    auto* link = child<juce::Button> (*editor, "Licence");
    ASSERT_NE (link, nullptr);
    link->onClick();
    auto* panel = editor->getCreditsPanel();
    ASSERT_NE (panel, nullptr);
    for (const auto width : { 720, 1536, 1000, 960 })
    {
        editor->setSize (width, juce::roundToInt (width / ArtLayout::aspectRatio));
        EXPECT_EQ (panel->getBounds(), editor->getLocalBounds()) << width;
        EXPECT_TRUE (panel->getLocalBounds().contains (panel->getCardBounds())) << width;
    }
    link->onClick();
    EXPECT_EQ (editor->getCreditsPanel(), panel);
    for (const auto* name : { "Clean", "Heavy", "Licence", "Tuner" })
        EXPECT_GT (editor->getIndexOfChildComponent (panel),
                   editor->getIndexOfChildComponent (child<juce::Button> (*editor, name)))
            << "above " << name;
}

namespace
{
// The standalone's side as the editor sees it: each step of a test sets it.
struct PretendStandalone : kerpow::StandaloneLink
{
    bool device = true, muted = false;
    int unmuted = 0, settingsOpened = 0;
    bool hasAudioDevice() override { return device; }
    bool isInputMuted() override { return muted; }
    void unmuteInput() override
    {
        ++unmuted;
        muted = false;
    }
    void openAudioSettings() override { ++settingsOpened; }
};
} // namespace

// A first run, step by step: the mouth's hover text says what a click does now and follows the
// state; the tuner opens before the first note while the silent input's cure stays one click away
// on its own line; a turned knob shows its value over a caption; hover texts never cover the words.
TEST_F (EditorWindow, TheMouthSaysWhatAClickDoesNowAndDoesIt)
{
    using kerpow::ui::AudioProblem;
    PretendStandalone standalone;
    processor.standaloneLink = &standalone;
    processor.setPlayConfigDetails (1, 2, 48000.0, 800);
    processor.prepareToPlay (48000.0, 800);
    const auto editor = open();
    editor->setVisible (true);
    auto* mouth = child<juce::Button> (*editor, "Tuner");
    auto* input = child<juce::Button> (*editor, "Input");
    ASSERT_NE (mouth, nullptr);
    ASSERT_NE (input, nullptr);

    // Silent audio flowing, one block a frame.
    juce::AudioBuffer<float> silence (2, 800);
    juce::MidiBuffer midi;
    double now = 1000.0;
    const auto play = [&] (double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0)
        {
            silence.clear();
            processor.processBlock (silence, midi);
            editor->advanceFrame (now += 1.0 / 60.0);
        }
    };
    const auto says = [&] (AudioProblem problem, const char* tip, bool inputLink) {
        EXPECT_EQ (editor->getShownProblem(), problem) << tip;
        EXPECT_TRUE (mouth->getTooltip().startsWith (tip)) << mouth->getTooltip();
        EXPECT_EQ (input->isVisible(), inputLink) << tip;
    };

    standalone.device = false;
    standalone.muted = true;
    play (0.1);
    says (AudioProblem::noDevice, "NO AUDIO DEVICE - click to pick one", false);
    mouth->onClick();
    EXPECT_EQ (standalone.settingsOpened, 1);

    standalone.device = true;
    play (0.1);
    says (AudioProblem::inputMuted, "INPUT MUTED - click to unmute", false);
    mouth->onClick();
    EXPECT_EQ (standalone.unmuted, 1);

    play (0.5);
    says (AudioProblem::none, "TUNER - click to tune", false);
    play (kerpow::ui::StatusCaption::noInputSeconds);
    says (AudioProblem::noInput, "NO INPUT YET - click to tune", true);
    input->onClick();
    EXPECT_EQ (standalone.settingsOpened, 2);
    EXPECT_FALSE (processor.tuner.isShowing());

    // Before the first note: the tuner opens and waits, however long the input stays silent.
    mouth->onClick();
    play (0.1);
    EXPECT_TRUE (processor.tuner.isShowing());
    says (AudioProblem::none, "TUNER - click to go back to playing", false);
    play (2.0);
    EXPECT_TRUE (editor->getTunerDisplay().isWaiting());
    mouth->onClick();
    play (0.1);
    says (AudioProblem::noInput, "NO INPUT YET", true);

    // A turned knob shows its value in the mouth for a while, then the caption comes back.
    child<kerpow::ui::InvisibleKnob> (*editor, "Output")->setValue (-6.0, juce::sendNotificationSync);
    play (0.1);
    EXPECT_EQ (editor->getShownProblem(), AudioProblem::none);
    EXPECT_EQ (editor->getOverlay().getDisplayText(), "OUT -6.0 dB");
    EXPECT_FALSE (input->isVisible());
    play (1.5);
    EXPECT_EQ (editor->getShownProblem(), AudioProblem::noInput);

    // Muted while tuning: the tuner would hear nothing, so the caption says why.
    mouth->onClick();
    standalone.muted = true;
    play (0.1);
    EXPECT_FALSE (processor.tuner.isShowing());
    says (AudioProblem::inputMuted, "INPUT MUTED", false);

    // Wherever the mouse rests on the mouth, its hover text leaves the words clear.
    const auto words = (kerpow::ui::StatusCaption::wordsArea() * editor->getArtScale()).getSmallestIntegerContainer();
    for (const auto& mouse : { words.getTopLeft(), words.getCentre(), words.getBottomRight(),
                               mouth->getBounds().getTopRight(), mouth->getBounds().getBottomLeft() })
    {
        const auto tip = editor->getLookAndFeel().getTooltipBounds (mouth->getTooltip(), mouse, editor->getLocalBounds());
        EXPECT_FALSE (tip.intersects (words)) << mouse.toString();
        EXPECT_FALSE (tip.contains (mouse)) << mouse.toString();
        EXPECT_TRUE (editor->getLocalBounds().contains (tip)) << mouse.toString();
    }
    processor.standaloneLink = nullptr;
}
