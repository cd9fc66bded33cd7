#include "editor/KerpowAudioProcessorEditor.h"

#include "editor/ArtLayout.h"
#include "editor/OverlayPainter.h"
#include "editor/RepaintRegions.h"
#include "processor/KerpowAudioProcessor.h"

#include <cmath>

using kerpow::ui::ArtLayout;
using kerpow::ui::largestWithin;
using kerpow::ui::toWindow;

namespace
{
constexpr double backgroundRebuildDelayMs = 150;
constexpr double maxFramesPerSecond = 72.0;
constexpr double stalledAudioSeconds = 0.2;
constexpr float silenceDb = -100.0f;
} // namespace

KerpowAudioProcessorEditor::KerpowAudioProcessorEditor (KerpowAudioProcessor& processorToEdit)
    : KerpowAudioProcessorEditor (processorToEdit, processorToEdit.apvts, processorToEdit.engine.outputRms,
                                  processorToEdit.engine.blockCounter, processorToEdit.tuner,
                                  processorToEdit.standaloneLink, processorToEdit.inputPeak)
{
}

KerpowAudioProcessorEditor::KerpowAudioProcessorEditor (juce::AudioProcessor& processorToEdit,
                                                        juce::AudioProcessorValueTreeState& parameterTree,
                                                        const std::atomic<float>& engineOutputRms,
                                                        const std::atomic<int>& engineBlockCounter,
                                                        kerpow::Tuner& processorTuner,
                                                        kerpow::StandaloneLink* const& link,
                                                        std::atomic<float>& processorInputPeak)
    : juce::AudioProcessorEditor (processorToEdit),
      parameters (parameterTree),
      outputRms (engineOutputRms),
      blockCounter (engineBlockCounter),
      tuner (processorTuner),
      standaloneLink (link),
      inputPeak (processorInputPeak),
      art (kerpow::ui::ComicArt::getShared()),
      controls (parameterTree)
{
    setOpaque (true);
    setLookAndFeel (&comicLookAndFeel);

    // A channel button also ends tuning, as stepping on a pedal would.
    controls.onChannelButton = [this] { showTuner (false); };
    controls.mouth().onClick = [this] { clickMouth(); };
    controls.hintLine().onClick = [this]
    {
        if (standaloneLink != nullptr)
            standaloneLink->openAudioSettings();
    };
    controls.licenceLink().onClick = [this] { showCredits(); };
    controls.addTo (*this);
    addMouseListener (this, true); // the children's events too
    updateMouthControls();

    // A missing, invalid or non-numeric "uiWidth" falls back to the limits.
    const auto& state = parameters.state;
    const auto storedWidth = state.isValid() ? (int) state.getProperty ("uiWidth", defaultWidth) : defaultWidth;
    const auto width = juce::jlimit (minimumWidth, maximumWidth, storedWidth);

    setResizable (true, true);
    setResizeLimits (minimumWidth, juce::roundToInt (minimumWidth / ArtLayout::aspectRatio),
                     maximumWidth, juce::roundToInt (maximumWidth / ArtLayout::aspectRatio));
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (ArtLayout::aspectRatio);
    setSize (width, juce::roundToInt (width / ArtLayout::aspectRatio));

    // From now on every resize is the user's and is remembered.
    sizeRestored = true;
}

KerpowAudioProcessorEditor::~KerpowAudioProcessorEditor()
{
    // Closing the window must never leave the output muted behind a tuner nobody can see.
    tuner.setShowing (false);
    stopTimer();
    setLookAndFeel (nullptr);
}

void KerpowAudioProcessorEditor::resized()
{
    artScale = (float) getWidth() / ArtLayout::width;

    controls.setBounds (artScale);
    // Hover texts open beside the mouth's words, never over them.
    comicLookAndFeel.setTooltipKeepClear (toWindow (kerpow::ui::StatusCaption::wordsArea(), artScale));
    if (creditsPanel != nullptr)
        creditsPanel->setBounds (getLocalBounds());

    if (sizeRestored && parameters.state.isValid())
        parameters.state.setProperty ("uiWidth", getWidth(), nullptr);

    // Rebuilt once the size has settled: every resize restarts the countdown.
    startTimer ((int) backgroundRebuildDelayMs);
    repaint();
}

void KerpowAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto shakeX = artScale * overlay.getShakeX();
    const auto shakeY = artScale * overlay.getShakeY();
    const juce::Rectangle<float> area (shakeX, shakeY, (float) getWidth(), (float) getHeight());

    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    background.want (juce::roundToInt ((float) getWidth() * physicalScale),
                     juce::roundToInt ((float) getHeight() * physicalScale));
    const auto backgroundReady = background.isReady();
    const auto& scaledBackground = background.getImage();

    // The usual frame: the opaque artwork covers the window and the overlay's
    // resting parts come from the renderer's pictures. Shaking for a moment, on a
    // display that scales pixels or before the artwork is ready at this size,
    // everything is painted straight.
    const auto usual = backgroundReady && shakeX == 0.0f && shakeY == 0.0f && physicalScale == 1.0f;

    // A caption or the tuner takes the mouth: the overlay paints elsewhere.
    const auto problem = shownProblem();
    const auto mouthTaken = tuner.isShowing() || problem != kerpow::ui::AudioProblem::none;
    const auto mouth = kerpow::ui::TunerDisplay::area().getSmallestIntegerContainer();
    const auto artTransform = juce::AffineTransform::scale (artScale).translated (shakeX, shakeY);

    if (usual)
    {
        // The caption pulses on the slow frames while it shows: over a scene that leaves its place
        // alone, it is one kept picture with the artwork under it.
        const auto captionKept = problem != kerpow::ui::AudioProblem::none
                              && kerpow::ui::OverlayRenderer::leavesCaptionClear (overlay);
        {
            juce::Graphics::ScopedSaveState aroundTheCaption (g);
            if (captionKept)
                g.excludeClipRegion (kerpow::ui::OverlayRenderer::captionBox (artScale));

            // Only the part inside the clip: drawing the whole picture, the renderer would build and
            // clip an edge table of every row of the window for a few small repainted areas.
            const auto part = g.getClipBounds().getIntersection (scaledBackground.getBounds());
            if (! part.isEmpty())
                g.drawImageAt (scaledBackground.getClippedImage (part), part.getX(), part.getY());

            if (mouthTaken)
                g.excludeClipRegion (largestWithin (mouth.toFloat() * artScale));
            renderer.paint (g, overlay, *art, artScale);
        }
        if (captionKept)
        {
            renderer.paintCaptionOverArtwork (g, scaledBackground, problem, captionPulse, artScale);
            return;
        }
        if (problem != kerpow::ui::AudioProblem::none)
        {
            // From kept pictures, not filled gradients and text.
            renderer.paintCaption (g, problem, captionPulse, artScale);
            return;
        }
    }
    else
    {
        g.fillAll (juce::Colour (0xff000000));
        if (backgroundReady)
        {
            g.drawImage (scaledBackground, area, juce::RectanglePlacement::stretchToFit);
        }
        else
        {
            // Stale cache: draw the full-size art for now and rebuild once the size settles.
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            if (art->base.isValid())
                g.drawImage (art->base, area, juce::RectanglePlacement::stretchToFit);
            if (! isTimerRunning())
                startTimer ((int) backgroundRebuildDelayMs);
        }

        juce::Graphics::ScopedSaveState outsideTheMouth (g);
        g.addTransform (artTransform);
        if (mouthTaken)
            g.excludeClipRegion (mouth);
        kerpow::ui::OverlayPainter::paint (overlay, g, *art);
    }
    if (! mouthTaken)
        return;

    g.addTransform (artTransform);
    if (problem == kerpow::ui::AudioProblem::none)
    {
        if (g.clipRegionIntersects (mouth))
            tunerDisplay.paint (g);
    }
    else if (g.clipRegionIntersects (kerpow::ui::StatusCaption::bounds().getSmallestIntegerContainer()))
    {
        kerpow::ui::StatusCaption::paint (g, problem, captionPulse); // its glow reaches past the mouth
    }
}

kerpow::ui::AudioProblem KerpowAudioProcessorEditor::shownProblem() const noexcept
{
    using kerpow::ui::AudioProblem;
    const auto problem = statusCaption.getProblem();
    // A knob being turned shows its value for a moment; the tuner, once open, waits for a string.
    if (overlay.showsKnobValue() || (tuner.isShowing() && kerpow::ui::StatusCaption::mouthStillTunes (problem)))
        return AudioProblem::none;
    return problem;
}

const char* KerpowAudioProcessorEditor::mouthTooltip() const noexcept
{
    // What a click does now, as clickMouth decides it.
    switch (statusCaption.getProblem())
    {
        case kerpow::ui::AudioProblem::noDevice: return "NO AUDIO DEVICE - click to pick one in the audio settings";
        case kerpow::ui::AudioProblem::inputMuted: return "INPUT MUTED - click to unmute it (mind feedback from speakers)";
        case kerpow::ui::AudioProblem::noInput:
            if (! tuner.isShowing())
                return "NO INPUT YET - click to tune, or the underlined line to choose the input";
            break;
        case kerpow::ui::AudioProblem::none: break;
    }
    return tuner.isShowing() ? "TUNER - click to go back to playing"
                             : "TUNER - click to tune (the output is muted meanwhile)";
}

void KerpowAudioProcessorEditor::updateMouthControls()
{
    const auto linkShows = kerpow::ui::StatusCaption::hintIsOwnButton (shownProblem());
    if (controls.hintLine().isVisible() != linkShows)
        controls.hintLine().setVisible (linkShows);
    // Set only when it changes: the tooltip window follows a change even while it shows.
    const auto* tip = mouthTooltip();
    if (tip != shownMouthTooltip)
    {
        shownMouthTooltip = tip;
        controls.mouth().setTooltip (tip);
    }
}

void KerpowAudioProcessorEditor::clickMouth()
{
    // A caption's cure comes first, unless the tuner may help; otherwise the mouth is the tuner's switch.
    const auto problem = statusCaption.getProblem();
    if (! kerpow::ui::StatusCaption::mouthStillTunes (problem) && standaloneLink != nullptr)
    {
        if (kerpow::ui::StatusCaption::clickUnmutes (problem))
            standaloneLink->unmuteInput();
        else
            standaloneLink->openAudioSettings();
        return;
    }
    showTuner (! tuner.isShowing());
}

void KerpowAudioProcessorEditor::showCredits()
{
    if (creditsPanel != nullptr)
        return;
    creditsPanel = std::make_unique<kerpow::ui::CreditsPanel>();
    // Removed later, never from inside its own click.
    creditsPanel->onClose = [safe = juce::Component::SafePointer<KerpowAudioProcessorEditor> (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr)
                safe->creditsPanel.reset();
        });
    };
    addAndMakeVisible (*creditsPanel);
    creditsPanel->setBounds (getLocalBounds());
    if (isShowing())
        creditsPanel->grabKeyboardFocus();
}

void KerpowAudioProcessorEditor::updateStatus (double now)
{
    kerpow::ui::StatusCaption::Observation seen;
    if (standaloneLink != nullptr)
    {
        seen.standalone = true;
        seen.deviceOpen = standaloneLink->hasAudioDevice();
        seen.inputMuted = standaloneLink->isInputMuted();
    }
    seen.audioRunning = now - blockCountChangeTime < stalledAudioSeconds;
    const auto peak = inputPeak.exchange (0.0f, std::memory_order_relaxed);
    seen.inputPeakDb = peak > 0.0f ? 20.0f * std::log10 (peak) : silenceDb;

    const auto before = statusCaption.getProblem();
    const auto problem = statusCaption.update (seen, now);
    // In steps, repainted only when the step changes, and on the overlay's slow frames, which
    // repaint the drips and glow rings too.
    if (overlay.isSlowFrame())
    {
        const auto pulse = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.7 * now);
        constexpr auto steps = (float) kerpow::ui::StatusCaption::pulseSteps;
        captionPulse = (float) std::round (pulse * steps) / steps;
    }
    if (problem != before && tuner.isShowing() && ! kerpow::ui::StatusCaption::mouthStillTunes (problem))
        showTuner (false); // the caption says why the tuner would hear nothing
}

void KerpowAudioProcessorEditor::showTuner (bool shouldShow)
{
    if (shouldShow == tuner.isShowing())
        return;
    tuner.setShowing (shouldShow);
    tunerDisplay.reset();
    // The caption's glow reaches past the mouth.
    repaint (toWindow (kerpow::ui::StatusCaption::bounds(), artScale).expanded (2));
    lastShownProblem = shownProblem();
    updateMouthControls();
}

void KerpowAudioProcessorEditor::timerCallback()
{
    stopTimer();
    if (background.rebuild (art->base))
        repaint();
}

void KerpowAudioProcessorEditor::frameStep()
{
    advanceFrame (juce::Time::getMillisecondCounterHiRes() * 0.001);
}

kerpow::ui::OverlayInput KerpowAudioProcessorEditor::makeOverlayInput (double now)
{
    kerpow::ui::OverlayInput input;

    controls.describe (input);

    // Audio that stops flowing for 0.2 s reads as silence, whatever was last published.
    const auto count = blockCounter.load (std::memory_order_relaxed);
    if (count != lastBlockCount)
    {
        lastBlockCount = count;
        blockCountChangeTime = now;
    }
    const auto rms = outputRms.load (std::memory_order_relaxed);
    input.level = now - blockCountChangeTime < stalledAudioSeconds && rms > 0.0f
                      ? std::max (20.0f * std::log10 (rms), silenceDb)
                      : silenceDb;

    input.mouseOver = pointerInside;
    input.mouseX = pointer.x / artScale;
    input.mouseY = pointer.y / artScale;

    return input;
}

void KerpowAudioProcessorEditor::trackPointer (const juce::MouseEvent& event, bool inside)
{
    // Leaving a child for the editor or another child sends its exit before their enter.
    pointer = event.getEventRelativeTo (this).position;
    pointerInside = inside;
}

bool KerpowAudioProcessorEditor::isHiddenFromView (double now)
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;

    // Asking the window system waits for a reply from the X server, a sixth of an idle frame's
    // time: four times a second stops the scene soon enough after the window is minimised.
    if (minimisedCheckTime < 0.0 || now < minimisedCheckTime || now - minimisedCheckTime >= minimisedCheckSeconds)
    {
        minimisedCheckTime = now;
        const auto* peer = getPeer();
        minimised = peer != nullptr && peer->isMinimised();
    }
    return minimised;
}

void KerpowAudioProcessorEditor::advanceFrame (double now)
{
    if (isHiddenFromView (now))
    {
        lastFrameTime = 0.0; // back in view, the scene goes on from where it stopped
        return;
    }

    if (lastFrameTime == 0.0)
        lastFrameTime = now - 1.0 / 60.0;
    const auto dt = now - lastFrameTime;
    if (dt < 1.0 / maxFramesPerSecond)
        return;
    lastFrameTime = now;

    const auto input = makeOverlayInput (now);
    juce::Array<juce::Rectangle<float>> dirty;
    overlay.update (input, (float) std::min (dt, 0.05), dirty);

    // A channel change from anywhere (the host's automation included) ends tuning.
    if (lastMode.has_value() && input.mode != *lastMode)
        showTuner (false);
    lastMode = input.mode;
    const auto pulseBefore = captionPulse;
    updateStatus (now);
    const auto shown = shownProblem();
    if (shown != lastShownProblem || (shown != kerpow::ui::AudioProblem::none && captionPulse != pulseBefore))
        dirty.add (kerpow::ui::StatusCaption::bounds());
    lastShownProblem = shown;
    updateMouthControls();
    if (tuner.isShowing())
    {
        tunerDisplay.update (tuner.update(), (float) std::min (dt, 0.05));
        dirty.add (kerpow::ui::TunerDisplay::area());
    }

    if (overlay.getShakeX() != lastShakeX || overlay.getShakeY() != lastShakeY)
    {
        lastShakeX = overlay.getShakeX();
        lastShakeY = overlay.getShakeY();
        repaint();
        return;
    }

    kerpow::ui::collectRepaintRegions (dirty, artScale, getLocalBounds(), repaintRegions);
    for (const auto& region : repaintRegions)
        repaint (region);
}
