#pragma once

#include "editor/BackgroundCache.h"
#include "editor/ComicArt.h"
#include "editor/ComicLookAndFeel.h"
#include "editor/ComicOverlay.h"
#include "editor/CreditsPanel.h"
#include "editor/EditorControls.h"
#include "editor/FileMessagePanel.h"
#include "editor/MouthController.h"
#include "editor/OverlayRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class KerpowAudioProcessor;

namespace kerpow
{
class StandaloneLink;
}

// The plug-in's painted window: the background artwork scaled to the window,
// invisible knobs and channel buttons over the painted ones, and the animated
// overlay, advanced on every display refresh and repainted only where it changed.
// Resizable from 720 x 480 to 1536 x 1024 at 3 : 2; the width is kept in the
// parameter tree as "uiWidth". Message thread only.
class KerpowAudioProcessorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // Binds to the processor's parameter tree and reads its engine's published
    // output level; the processor outlives the editor.
    explicit KerpowAudioProcessorEditor (KerpowAudioProcessor& processor);

    ~KerpowAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The pointer over the editor or any child, for the eyes, as the mouse events report it: asking
    // the window system on every frame would wait twice a frame for the X server.
    void mouseEnter (const juce::MouseEvent& event) override { trackPointer (event, true); }
    void mouseMove (const juce::MouseEvent& event) override { trackPointer (event, true); }
    void mouseDrag (const juce::MouseEvent& event) override { trackPointer (event, true); }
    void mouseExit (const juce::MouseEvent& event) override { trackPointer (event, false); }

    // One overlay frame at time nowSeconds (juce::Time::getMillisecondCounterHiRes
    // in seconds). Called on every vertical blank; does nothing when less than
    // 1/72 s has passed since the last step, and nothing at all while the editor
    // is hidden or its window minimised: the scene waits where it stopped.
    void advanceFrame (double nowSeconds);

    const kerpow::ui::ComicOverlay& getOverlay() const noexcept { return overlay; }
    const kerpow::ui::TunerDisplay& getTunerDisplay() const noexcept { return mouth.getTunerDisplay(); }
    const kerpow::ui::StatusCaption& getStatusCaption() const noexcept { return mouth.getStatusCaption(); }
    // The caption the mouth shows in this frame, none while it shows the meter or the tuner.
    kerpow::ui::AudioProblem getShownProblem() const noexcept { return mouth.shownProblem(); }
    // The notice about the player's files the mouth shows in this frame, else null.
    const kerpow::ui::FileNotice::Words* getShownNotice() const noexcept { return mouth.shownNotice(); }
    // The licence and credits panel while it is open, else null.
    kerpow::ui::CreditsPanel* getCreditsPanel() const noexcept { return creditsPanel.get(); }
    // The card with a refused file's whole message while it is open, else null.
    kerpow::ui::FileMessagePanel* getFileMessagePanel() const noexcept { return messagePanel.get(); }
    kerpow::ui::EditorControls& getControls() noexcept { return controls; }
    float getArtScale() const noexcept { return artScale; }
    // The artwork pre-scaled to the window's physical pixels; null until built.
    const juce::Image& getScaledBackground() const noexcept { return background.getImage(); }

    static constexpr int defaultWidth = 960;
    static constexpr int minimumWidth = 720;
    static constexpr int maximumWidth = 1536;

private:
    KerpowAudioProcessorEditor (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                                const std::atomic<float>& outputRms, const std::atomic<int>& blockCounter,
                                kerpow::Tuner& tuner, kerpow::StandaloneLink* const& standaloneLink,
                                std::atomic<float>& inputPeak, UserFiles& userFiles);

    // What the painting paths share about one frame.
    struct FrameLook
    {
        float shakeX = 0.0f, shakeY = 0.0f; // window pixels
        juce::AffineTransform artTransform; // art pixels to window pixels, shake included
        kerpow::ui::AudioProblem problem = kerpow::ui::AudioProblem::none; // the caption shown
        const kerpow::ui::FileNotice::Words* notice = nullptr;             // the notice shown
        bool mouthTaken = false;                                           // by a notice, the caption or the tuner
    };

    // The artwork from the pre-scaled picture and the overlay from the renderer's kept
    // pictures; true when it painted the caption too and the frame is done.
    bool paintFromPictures (juce::Graphics& g, const FrameLook& look);
    // The artwork stretched and the overlay painted from paths and pictures.
    void paintStraight (juce::Graphics& g, const FrameLook& look);
    // The tuner or the caption over the mouth.
    void paintMouth (juce::Graphics& g, const FrameLook& look);
    // The mouth's display in whole art pixels.
    static juce::Rectangle<int> mouthBox() noexcept;

    void timerCallback() override;
    void frameStep();
    void showCredits();
    // Puts a panel over the whole window into holder; its close removes it.
    template <typename Panel>
    void openPanel (std::unique_ptr<Panel> KerpowAudioProcessorEditor::*holder, std::unique_ptr<Panel> panel);
    void showFullMessage (const kerpow::ui::FileNotice::Words& words);
    // Takes a new message about the player's files into the mouth, and the channels' files into the
    // load tabs now and then.
    void pollUserFiles (double now);
    bool isHiddenFromView (double now);
    // Audio blocks arrived in the last stalledAudioSeconds.
    bool isAudioRunning (double now) const noexcept;
    kerpow::ui::OverlayInput makeOverlayInput (double now);
    void trackPointer (const juce::MouseEvent& event, bool inside);

    juce::AudioProcessorValueTreeState& parameters;
    const std::atomic<float>& outputRms;
    const std::atomic<int>& blockCounter;
    kerpow::Tuner& tuner;
    kerpow::StandaloneLink* const& standaloneLink; // the processor's, null in plug-in hosts
    UserFiles& userFiles;

    std::shared_ptr<const kerpow::ui::ComicArt> art;
    kerpow::ui::ComicLookAndFeel comicLookAndFeel;
    kerpow::ui::EditorControls controls;
    juce::TooltipWindow tooltipWindow { this, 900 };
    kerpow::ui::ComicOverlay overlay;
    kerpow::ui::MouthController mouth;
    static constexpr double minimisedCheckSeconds = 0.25;
    double minimisedCheckTime = -1.0; // when the window system was last asked, seconds
    bool minimised = false;
    std::unique_ptr<kerpow::ui::CreditsPanel> creditsPanel;
    std::unique_ptr<kerpow::ui::FileMessagePanel> messagePanel;
    static constexpr double filesCheckSeconds = 0.25;
    double filesCheckTime = -1.0; // when the load tabs were last brought up to date, seconds
    kerpow::ui::OverlayRenderer renderer;
    juce::Array<juce::Rectangle<int>> repaintRegions; // this frame's, kept to reuse its storage
    kerpow::ui::BackgroundCache background;
    float artScale = 1.0f; // window pixels per art pixel
    bool sizeRestored = false;
    double lastFrameTime = 0.0; // seconds
    int lastBlockCount = 0;
    double blockCountChangeTime = 0.0; // seconds
    juce::Point<float> pointer;        // window pixels, from the last mouse event
    bool pointerInside = false;
    float lastShakeX = 0.0f; // art pixels
    float lastShakeY = 0.0f;
    juce::VBlankAttachment vblankAttachment { this, [this] { frameStep(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KerpowAudioProcessorEditor)
};
