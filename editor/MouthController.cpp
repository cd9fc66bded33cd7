/*
 * Decides each frame what the mouth shows and what a click on it does, in a fixed priority: a
 * turned knob's value, then a file notice, then the tuner where the problem still lets it help,
 * then a problem caption. update drives the frame: it ends tuning on a channel change, reads the
 * standalone link and the input peak into the status caption, adds the caption's or tuner's area
 * to dirty when they change, and keeps the hint line and tooltip in step. click and showTuner
 * switch the tuner and refresh the same controls.
 */
#include "editor/MouthController.h"
#include "editor/DisplayScales.h"

#include "processor/StandaloneLink.h"

#include <cmath>

namespace kerpow::ui
{

// standaloneLink is kept as a reference to the caller's pointer, so a link set or cleared later is
// seen on the next call.
MouthController::MouthController (Tuner& processorTuner, StandaloneLink* const& link,
                                  std::atomic<float>& processorInputPeak, const ComicOverlay& scene,
                                  HotSpot& mouthButton, HotSpot& hintButton)
    : tuner (processorTuner),
      standaloneLink (link),
      inputPeak (processorInputPeak),
      overlay (scene),
      mouth (mouthButton),
      hintLine (hintButton)
{
    // Sets the hint line's visibility and the tooltip before the first frame.
    updateControls();
}

bool MouthController::isTuning() const noexcept
{
    return tuner.isShowing();
}

void MouthController::showNotice (FileNotice::Words words)
{
    notice.show (std::move (words));
}

const FileNotice::Words* MouthController::shownNotice() const noexcept
{
    return notice.isShowing() && ! overlay.showsKnobValue() ? &notice.getWords() : nullptr;
}

AudioProblem MouthController::shownProblem() const noexcept
{
    const auto problem = statusCaption.getProblem();
    // A knob being turned shows its value for a moment; the tuner, once open, waits for a string.
    if (overlay.showsKnobValue() || notice.isShowing() || (tuner.isShowing() && StatusCaption::mouthStillTunes (problem)))
        return AudioProblem::none;
    return problem;
}

const char* MouthController::tooltip() const noexcept
{
    // What a click does now, as click() decides it.
    if (const auto* words = shownNotice(); words != nullptr && words->refusal)
        return "REFUSED - click to read the whole message";
    // Switches on the raw problem, not shownProblem, so a caption hidden under the tuner still
    // decides the hover text; noInput while tuning falls through to the tuner's text.
    switch (statusCaption.getProblem())
    {
        case AudioProblem::noDevice: return "NO AUDIO DEVICE - click to pick one in the audio settings";
        case AudioProblem::inputMuted: return "INPUT MUTED - click to unmute it (mind feedback from speakers)";
        case AudioProblem::noInput:
            if (! tuner.isShowing())
                return "NO INPUT YET - click to tune, or the underlined line to choose the input";
            break;
        case AudioProblem::none: break;
    }
    return tuner.isShowing() ? "TUNER - click to go back to playing"
                             : "TUNER - click to tune (the output is muted meanwhile)";
}

void MouthController::updateControls()
{
    const auto linkShows = StatusCaption::hintIsOwnButton (shownProblem());
    if (hintLine.isVisible() != linkShows)
        hintLine.setVisible (linkShows);
    // Set only when it changes: the tooltip window follows a change even while it shows.
    const auto* tip = tooltip();
    if (tip != shownTooltip)
    {
        shownTooltip = tip;
        mouth.setTooltip (tip);
    }
}

void MouthController::click()
{
    if (const auto* words = shownNotice(); words != nullptr && words->refusal)
    {
        if (onFullMessage)
            onFullMessage (*words);
        return;
    }
    const auto problem = statusCaption.getProblem();
    // With a null link, as in plug-in hosts, every click but a refusal's switches the tuner,
    // whatever the problem.
    if (! StatusCaption::mouthStillTunes (problem) && standaloneLink != nullptr)
    {
        if (StatusCaption::clickUnmutes (problem))
            standaloneLink->unmuteInput();
        else
            standaloneLink->openAudioSettings();
        return;
    }
    showTuner (! tuner.isShowing());
}

void MouthController::showTuner (bool shouldShow)
{
    if (shouldShow == tuner.isShowing())
        return;
    tuner.setShowing (shouldShow);
    // The tuner's display starts afresh each time the tuner opens or closes.
    tunerDisplay.reset();
    if (onTunerShownOrHidden)
        onTunerShownOrHidden();
    // Recorded here so the next update does not take this switch for a caption change and add the
    // caption's area a second time.
    lastShownProblem = shownProblem();
    updateControls();
}

void MouthController::update (double now, float dt, bool audioRunning, Channel channel, DirtyAreas& dirty)
{
    // A channel change from anywhere (the host's automation included) ends tuning.
    if (lastChannel.has_value() && channel != *lastChannel)
        showTuner (false);
    lastChannel = channel;
    // Sampled before updateStatus may step the pulse, so a step while a caption shows marks the
    // caption dirty.
    const auto pulseBefore = captionPulse;
    updateStatus (now, audioRunning);
    const auto noticeChanged = notice.update (now);
    const auto noticeShown = shownNotice() != nullptr;
    if (noticeChanged || noticeShown != noticeWasShown)
        dirty.add (StatusCaption::bounds());
    noticeWasShown = noticeShown;
    const auto shown = shownProblem();
    if (shown != lastShownProblem || (shown != AudioProblem::none && captionPulse != pulseBefore))
        dirty.add (StatusCaption::bounds());
    lastShownProblem = shown;
    updateControls();
    if (tuner.isShowing())
    {
        tunerDisplay.update (tuner.update(), dt);
        dirty.add (TunerDisplay::area());
    }
}

void MouthController::updateStatus (double now, bool audioRunning)
{
    StatusCaption::Observation seen;
    if (standaloneLink != nullptr)
    {
        seen.standalone = true;
        seen.deviceOpen = standaloneLink->hasAudioDevice();
        seen.inputMuted = standaloneLink->isInputMuted();
    }
    seen.audioRunning = audioRunning;
    // exchange takes the peak gathered since the last frame and leaves zero, so each frame sees
    // only new input.
    const auto peak = inputPeak.exchange (0.0f, std::memory_order_relaxed);
    seen.inputPeakDb = DisplayScales::levelDb (peak);

    const auto before = statusCaption.getProblem();
    const auto problem = statusCaption.update (seen, now);
    // In steps, repainted only when the step changes, and on the overlay's slow frames, which
    // repaint the drips and glow rings too.
    if (overlay.isSlowFrame())
    {
        // A 0.7 Hz sine mapped into 0..1 and rounded to pulseSteps levels; if pulseSteps were 4, a
        // pulse of 0.6 would become round(2.4) / 4 = 0.5.
        const auto pulse = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * now);
        constexpr auto steps = (float) StatusCaption::pulseSteps;
        captionPulse = (float) std::round (pulse * steps) / steps;
    }
    // Only a change of problem closes the tuner here; a problem unchanged since the tuner opened
    // leaves it open.
    if (problem != before && tuner.isShowing() && ! StatusCaption::mouthStillTunes (problem))
        showTuner (false); // the caption says why the tuner would hear nothing
}

} // namespace kerpow::ui
