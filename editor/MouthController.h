#pragma once

#include "editor/ComicOverlay.h"
#include "editor/FileNotice.h"
#include "editor/HotSpot.h"
#include "editor/StatusCaption.h"
#include "editor/TunerDisplay.h"

#include <atomic>
#include <functional>
#include <optional>

namespace kerpow
{
class StandaloneLink;
class Tuner;
} // namespace kerpow

namespace kerpow::ui
{

// What the mouth shows in place of the meter and what a click on it does: a notice about
// the player's files (a refusal's click shows its whole message), the caption of a problem
// that keeps the standalone silent, with its cure, or the tuner, which it switches on and off. It reads the standalone's device state and the input's
// peak once per frame and keeps the mouth's hover text and the hint line's link in
// step. Message thread.
class MouthController
{
public:
    // Everything is the editor's or its processor's and outlives this; standaloneLink
    // is null in plug-in hosts.
    MouthController (Tuner& tuner, StandaloneLink* const& standaloneLink, std::atomic<float>& inputPeak,
                     const ComicOverlay& overlay, HotSpot& mouth, HotSpot& hintLine);

    // Called when the tuner opens or closes: the caption's area needs a repaint.
    std::function<void()> onTunerShownOrHidden;
    // Called on a click while a refusal shows, with its words.
    std::function<void (const FileNotice::Words&)> onFullMessage;

    // Shows a notice about the player's files from the next frame on, over the caption and the tuner.
    void showNotice (FileNotice::Words words);
    // The notice the mouth shows in this frame, or null: none while a turned knob's value has it.
    const FileNotice::Words* shownNotice() const noexcept;

    // A click on the mouth: a caption's cure first, unless the tuner may help; otherwise
    // the tuner's switch.
    void click();
    void showTuner (bool shouldShow);

    // One frame at nowSeconds, dt seconds after the last: audioRunning says whether audio
    // blocks are arriving. A channel change ends tuning, as stepping on a pedal would.
    // Adds the caption's or the tuner's area to dirty when they change.
    void update (double nowSeconds, float dt, bool audioRunning, Channel channel, DirtyAreas& dirty);

    // The caption the mouth shows now: none while a turned knob's value, a notice or the tuner has it.
    AudioProblem shownProblem() const noexcept;
    // The caption's slow throb, 0..1 in StatusCaption::pulseSteps steps.
    float getCaptionPulse() const noexcept { return captionPulse; }
    bool isTuning() const noexcept;
    const StatusCaption& getStatusCaption() const noexcept { return statusCaption; }
    const TunerDisplay& getTunerDisplay() const noexcept { return tunerDisplay; }

private:
    void updateStatus (double now, bool audioRunning);
    void updateControls();
    const char* tooltip() const noexcept;

    Tuner& tuner;
    StandaloneLink* const& standaloneLink;
    std::atomic<float>& inputPeak;
    const ComicOverlay& overlay;
    HotSpot& mouth;
    HotSpot& hintLine;

    StatusCaption statusCaption;
    TunerDisplay tunerDisplay;
    FileNotice notice;
    bool noticeWasShown = false;
    float captionPulse = 0.0f;
    AudioProblem lastShownProblem = AudioProblem::none;
    const char* shownTooltip = nullptr; // the mouth's hover text as last set
    std::optional<Channel> lastChannel; // the channel seen by the last frame
};

} // namespace kerpow::ui
