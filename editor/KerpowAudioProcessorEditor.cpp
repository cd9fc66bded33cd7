#include "editor/KerpowAudioProcessorEditor.h"

#include "editor/ArtLayout.h"
#include "editor/DisplayScales.h"
#include "editor/OverlayPainter.h"
#include "editor/RepaintRegions.h"
#include "processor/KerpowAudioProcessor.h"

#include <algorithm>

using kerpow::ui::ArtLayout;
using kerpow::ui::largestWithin;
using kerpow::ui::toWindow;

namespace
{
constexpr double backgroundRebuildDelayMs = 150;
constexpr double maxFramesPerSecond = 72.0;
constexpr double stalledAudioSeconds = 0.2;

// Whether a periodic check is due at now (seconds): never made (last below zero), a period or
// more since the last one, or the clock gone back. Marks it made.
bool checkDue (double& last, double now, double period) noexcept
{
    if (last >= 0.0 && now >= last && now - last < period)
        return false;
    last = now;
    return true;
}
} // namespace

KerpowAudioProcessorEditor::KerpowAudioProcessorEditor (KerpowAudioProcessor& processorToEdit)
    : KerpowAudioProcessorEditor (processorToEdit, processorToEdit.apvts, processorToEdit.engine.outputRms,
                                  processorToEdit.engine.blockCounter, processorToEdit.tuner,
                                  processorToEdit.standaloneLink, processorToEdit.inputPeak, processorToEdit.userFiles)
{}

KerpowAudioProcessorEditor::KerpowAudioProcessorEditor (juce::AudioProcessor& processorToEdit,
                                                        juce::AudioProcessorValueTreeState& parameterTree,
                                                        const std::atomic<float>& engineOutputRms,
                                                        const std::atomic<int>& engineBlockCounter,
                                                        kerpow::Tuner& processorTuner,
                                                        kerpow::StandaloneLink* const& link,
                                                        std::atomic<float>& processorInputPeak, UserFiles& files)
    : juce::AudioProcessorEditor (processorToEdit),
      parameters (parameterTree),
      outputRms (engineOutputRms),
      blockCounter (engineBlockCounter),
      tuner (processorTuner),
      standaloneLink (link),
      userFiles (files),
      art (kerpow::ui::ComicArt::getShared()),
      controls (parameterTree, files),
      mouth (processorTuner, link, processorInputPeak, overlay, controls.mouth(), controls.hintLine())
{
    setOpaque (true);
    setLookAndFeel (&comicLookAndFeel);

    // A channel button also ends tuning, as stepping on a pedal would.
    controls.onChannelButton = [this] { mouth.showTuner (false); };
    controls.mouth().onClick = [this] { mouth.click(); };
    // The caption's glow reaches past the mouth.
    mouth.onTunerShownOrHidden = [this] {
        repaint (toWindow (kerpow::ui::StatusCaption::bounds(), artScale).expanded (2));
    };
    controls.hintLine().onClick = [this] {
        if (standaloneLink != nullptr)
            standaloneLink->openAudioSettings();
    };
    controls.licenceLink().onClick = [this] { showCredits(); };
    controls.onFileRefused = [this] (const juce::String& fileName, const juce::String& reason) {
        mouth.showNotice (kerpow::ui::FileNotice::refusedDrop (fileName, reason));
    };
    mouth.onFullMessage = [this] (const kerpow::ui::FileNotice::Words& words) { showFullMessage (words); };
    controls.addTo (*this);
    addMouseListener (this, true); // the children's events too

    // A missing, invalid or non-numeric "uiWidth" falls back to the limits.
    const auto& state = parameters.state;
    const auto storedWidth = state.isValid() ? (int) state.getProperty ("uiWidth", defaultWidth) : defaultWidth;
    const auto width = juce::jlimit (minimumWidth, maximumWidth, storedWidth);

    setResizable (true, true);
    setResizeLimits (minimumWidth, juce::roundToInt (minimumWidth / ArtLayout::aspectRatio), maximumWidth,
                     juce::roundToInt (maximumWidth / ArtLayout::aspectRatio));
    if (auto* sizeRules = getConstrainer())
        sizeRules->setFixedAspectRatio (ArtLayout::aspectRatio);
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
    if (messagePanel != nullptr)
        messagePanel->setBounds (getLocalBounds());

    if (sizeRestored && parameters.state.isValid())
        parameters.state.setProperty ("uiWidth", getWidth(), nullptr);

    // Rebuilt once the size has settled: every resize restarts the countdown.
    startTimer ((int) backgroundRebuildDelayMs);
    repaint();
}

void KerpowAudioProcessorEditor::paint (juce::Graphics& g)
{
    FrameLook look;
    look.shakeX = artScale * overlay.getShakeX();
    look.shakeY = artScale * overlay.getShakeY();
    look.artTransform = juce::AffineTransform::scale (artScale).translated (look.shakeX, look.shakeY);
    // A caption or the tuner takes the mouth: the overlay paints elsewhere.
    look.problem = mouth.shownProblem();
    look.notice = mouth.shownNotice();
    look.mouthTaken = mouth.isTuning() || look.problem != kerpow::ui::AudioProblem::none || look.notice != nullptr;

    const auto physicalScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    background.want (juce::roundToInt ((float) getWidth() * physicalScale),
                     juce::roundToInt ((float) getHeight() * physicalScale));

    // The usual frame: the opaque artwork covers the window and the overlay's
    // resting parts come from the renderer's pictures. Shaking for a moment, on a
    // display that scales pixels or before the artwork is ready at this size,
    // everything is painted straight.
    if (background.isReady() && look.shakeX == 0.0f && look.shakeY == 0.0f && physicalScale == 1.0f)
    {
        if (paintFromPictures (g, look))
            return;
    }
    else
    {
        paintStraight (g, look);
    }
    if (look.mouthTaken)
        paintMouth (g, look);
}

bool KerpowAudioProcessorEditor::paintFromPictures (juce::Graphics& g, const FrameLook& look)
{
    const auto& scaledBackground = background.getImage();
    // The caption pulses on the slow frames while it shows: over a scene that leaves its place
    // alone, it is one kept picture with the artwork under it.
    const auto captionKept = look.problem != kerpow::ui::AudioProblem::none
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

        if (look.mouthTaken)
            g.excludeClipRegion (largestWithin (mouthBox().toFloat() * artScale));
        renderer.paint (g, overlay, *art, artScale);
    }
    if (captionKept)
    {
        renderer.paintCaptionOverArtwork (g, scaledBackground, look.problem, mouth.getCaptionPulse(), artScale);
        return true;
    }
    if (look.problem != kerpow::ui::AudioProblem::none)
    {
        // From kept pictures, not filled gradients and text.
        renderer.paintCaption (g, look.problem, mouth.getCaptionPulse(), artScale);
        return true;
    }
    return false;
}

void KerpowAudioProcessorEditor::paintStraight (juce::Graphics& g, const FrameLook& look)
{
    const juce::Rectangle<float> area (look.shakeX, look.shakeY, (float) getWidth(), (float) getHeight());
    g.fillAll (juce::Colour (0xff000000));
    if (background.isReady())
    {
        g.drawImage (background.getImage(), area, juce::RectanglePlacement::stretchToFit);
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
    g.addTransform (look.artTransform);
    if (look.mouthTaken)
        g.excludeClipRegion (mouthBox());
    kerpow::ui::OverlayPainter::paint (overlay, g, *art);
}

void KerpowAudioProcessorEditor::paintMouth (juce::Graphics& g, const FrameLook& look)
{
    g.addTransform (look.artTransform);
    if (look.notice != nullptr)
    {
        if (g.clipRegionIntersects (kerpow::ui::StatusCaption::bounds().getSmallestIntegerContainer()))
            kerpow::ui::FileNotice::paint (g, *look.notice); // its glow reaches past the mouth
    }
    else if (look.problem == kerpow::ui::AudioProblem::none)
    {
        if (g.clipRegionIntersects (mouthBox()))
            mouth.getTunerDisplay().paint (g);
    }
    else if (g.clipRegionIntersects (kerpow::ui::StatusCaption::bounds().getSmallestIntegerContainer()))
    {
        kerpow::ui::StatusCaption::paint (g, look.problem, mouth.getCaptionPulse()); // its glow reaches past the mouth
    }
}

juce::Rectangle<int> KerpowAudioProcessorEditor::mouthBox() noexcept
{
    return kerpow::ui::TunerDisplay::area().getSmallestIntegerContainer();
}

template <typename Panel>
void KerpowAudioProcessorEditor::openPanel (std::unique_ptr<Panel> KerpowAudioProcessorEditor::*holder,
                                            std::unique_ptr<Panel> panel)
{
    auto& held = this->*holder;
    held = std::move (panel);
    // Removed later, never from inside its own click.
    held->onClose = [safe = juce::Component::SafePointer<KerpowAudioProcessorEditor> (this), holder] {
        juce::MessageManager::callAsync ([safe, holder] {
            if (safe != nullptr)
                ((*safe).*holder).reset();
        });
    };
    addAndMakeVisible (*held);
    held->setBounds (getLocalBounds());
    if (isShowing())
        held->grabKeyboardFocus();
}

void KerpowAudioProcessorEditor::showCredits()
{
    if (creditsPanel == nullptr)
        openPanel (&KerpowAudioProcessorEditor::creditsPanel, std::make_unique<kerpow::ui::CreditsPanel>());
}

void KerpowAudioProcessorEditor::showFullMessage (const kerpow::ui::FileNotice::Words& words)
{
    openPanel (&KerpowAudioProcessorEditor::messagePanel,
               std::make_unique<kerpow::ui::FileMessagePanel> (words.headline, words.full));
}

void KerpowAudioProcessorEditor::pollUserFiles (double now)
{
    // A message the player has not seen yet, this editor or an earlier one: a load finished, a
    // file was refused, a saved state's file was damaged.
    if (const auto serial = userFiles.getMessageSerial(); serial != userFiles.getShownSerial())
    {
        const auto message = userFiles.getLatestMessage();
        userFiles.setShownSerial (message.serial);
        mouth.showNotice (kerpow::ui::FileNotice::describe (message));
        filesCheckTime = -1.0;
    }
    if (checkDue (filesCheckTime, now, filesCheckSeconds))
        controls.refreshFiles();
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
    input.level = isAudioRunning (now) ? kerpow::ui::DisplayScales::levelDb (rms) : kerpow::ui::DisplayScales::silenceDb;

    input.mouseOver = pointerInside;
    input.mouseX = pointer.x / artScale;
    input.mouseY = pointer.y / artScale;

    return input;
}

bool KerpowAudioProcessorEditor::isAudioRunning (double now) const noexcept
{
    return now - blockCountChangeTime < stalledAudioSeconds;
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
    if (checkDue (minimisedCheckTime, now, minimisedCheckSeconds))
    {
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
    const auto step = (float) std::min (dt, 0.05);
    juce::Array<juce::Rectangle<float>> dirty;
    overlay.update (input, step, dirty);
    pollUserFiles (now);
    mouth.update (now, step, isAudioRunning (now), input.channel, dirty);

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
