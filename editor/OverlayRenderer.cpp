/*
 * Paints the overlay in window pixels in one of two ways: a part that changes every frame is drawn
 * straight through inArt, and a part that rarely changes is copied from a Sprite that update
 * redraws only when the scale or the part's key changes. paint lays the parts bottom up: burst,
 * both buttons, credit hover, the meter's layers, knobs, eyes, then drips and particles over
 * everything. The caption has two paths: paintCaption builds it from three sprites, and
 * paintCaptionOverArtwork keeps one opaque picture for each pulse step. The sprites and caption
 * pictures are members, so their contents carry over from frame to frame.
 */
#include "editor/OverlayRenderer.h"

#include "editor/ArtLayout.h"
#include "editor/ComicArt.h"
#include "editor/DisplayScales.h"

#include "editor/OverlayAreas.h"
#include "editor/OverlayPainter.h"

#include <algorithm>

namespace kerpow::ui
{

namespace
{
// The glow strengths the ring and meter-glow pictures are drawn at: the largest
// ones, so that any other is the picture at an opacity of at most one.
constexpr float fullGlow = 1.0f;

juce::Rectangle<int> inWindow (juce::Rectangle<float> artArea, float scale)
{
    // Rounds outward to whole pixels: art x 10.3, width 5 at scale 2 becomes window 20.6..30.6, so
    // the box runs 20..31.
    return (artArea * scale).getSmallestIntegerContainer();
}

// Draws in art pixels within g, which draws in window pixels, clipped to the
// part's area. JUCE sizes the edge table of every shape it fills to the bounds
// of the clip region: repainting a drip on the left and a button on the right
// would otherwise make each small shape as costly as one across the window.
template <typename Draw>
void inArt (juce::Graphics& g, float scale, juce::Rectangle<float> artArea, Draw&& draw)
{
    const juce::Graphics::ScopedSaveState saved (g);
    // The clip is the rounded-out window box plus one pixel on each side; the saved state restores
    // the clip and transform when draw returns.
    g.reduceClipRegion (inWindow (artArea, scale).expanded (1));
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    draw();
}
} // namespace

template <typename Draw>
const OverlayRenderer::Sprite& OverlayRenderer::update (Sprite& sprite, juce::Rectangle<float> artArea, float scale,
                                                        std::array<float, 2> key, Draw&& draw)
{
    // Sprites given an empty key are redrawn only when the scale changes.
    if (sprite.image.isValid() && sprite.scale == scale && sprite.key == key)
        return sprite;

    const auto box = inWindow (artArea, scale);
    // A picture of the same size is reused but cleared first, since drawing blends over whatever
    // pixels it already holds.
    if (sprite.image.getBounds() != box.withZeroOrigin())
        sprite.image = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    else
        sprite.image.clear (sprite.image.getBounds());
    sprite.origin = box.getPosition();
    sprite.scale = scale;
    sprite.key = key;

    // The same transform as painting straight into the window, less whole pixels,
    // so every edge lands on the same fraction of a pixel.
    juce::Graphics g (sprite.image);
    // An art point p maps to p * scale - box origin, and blit draws the picture at the box origin,
    // so p lands at p * scale, as it would through inArt.
    g.addTransform (juce::AffineTransform::scale (scale).translated ((float) -box.getX(), (float) -box.getY()));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    draw (g);
    return sprite;
}

void OverlayRenderer::blit (juce::Graphics& g, const Sprite& sprite, float opacity)
{
    g.setOpacity (opacity);
    g.drawImageAt (sprite.image, sprite.origin.x, sprite.origin.y);
    // Opacity is put back to 1 so later drawing on g is not faded.
    g.setOpacity (1.0f);
}

void OverlayRenderer::paint (juce::Graphics& g, const ComicOverlay& overlay, const ComicArt& art, float scale)
{
    const auto& drawn = overlay.getDrawn();
    const auto visible = [&] (juce::Rectangle<float> artArea) {
        return g.clipRegionIntersects (inWindow (artArea, scale));
    };

    const auto& burst = overlay.getBurst();
    if (burst.isRunning() && visible (burst.area()))
        inArt (g, scale, burst.area(), [&] { OverlayPainter::drawBurst (g, burst); });

    paintButton (g, overlay, art, scale, false);
    paintButton (g, overlay, art, scale, true);

    if (visible (ArtLayout::creditArea.rect()))
        inArt (g, scale, ArtLayout::creditArea.rect(), [&] { OverlayPainter::drawLinkHover (g, drawn.linkHover); });

    if (visible (OverlayAreas::displayArea()))
    {
        // The glow picture is made at fullGlow, so a meterGlow of 0.4 copies it at opacity 0.4;
        // glows of 0.01 or less are skipped.
        if (drawn.meterGlow > 0.01f)
            blit (g,
                  update (meterGlow, ArtLayout::meterGlowArea.rect(), scale, {},
                          [] (juce::Graphics& s) { OverlayPainter::drawMeterGlow (s, fullGlow); }),
                  drawn.meterGlow / fullGlow);
        blit (g,
              update (meterSlots, ArtLayout::displayArea.rect(), scale, {},
                      [] (juce::Graphics& s) { OverlayPainter::drawMeterSlots (s); }),
              1.0f);
        // Fully lit segments are kept pictures; only the one lit in part changes.
        for (int j = 0; j < ArtLayout::meterSegments; ++j)
        {
            // With meter 3.4, segments 0 to 2 get fraction 1 and are copied as pictures, segment 3
            // gets 0.4 and is drawn straight, and segment 4 gets 0 and ends the loop, since
            // segments light in order from the bottom.
            const auto fraction = juce::jlimit (0.0f, 1.0f, drawn.meter - (float) j);
            if (fraction <= 0.0f)
                break;
            const auto area = OverlayAreas::litSegmentArea (j);
            // The partly lit segment changes with the level, so it is drawn each frame; inArt
            // clips it to its area.
            if (fraction < 1.0f)
                inArt (g, scale, area, [&] { OverlayPainter::drawLitSegment (g, j, fraction); });
            else if (visible (area))
                blit (g,
                      update (litSegments[(size_t) j], area, scale, {},
                              [j] (juce::Graphics& s) { OverlayPainter::drawLitSegment (s, j, 1.0f); }),
                      1.0f);
        }
        inArt (g, scale, OverlayAreas::displayArea(),
               [&] { OverlayPainter::drawPeakAndText (g, drawn.peak, drawn.text); });
    }

    for (int i = 0; i < ArtLayout::numKnobs; ++i)
    {
        const auto area = OverlayAreas::knobArea (i);
        // Angle and highlight form the key, so the pointer is redrawn only when either one moves.
        const auto angle = drawn.knobAngle[(size_t) i];
        const auto highlight = drawn.knobHighlight[(size_t) i];
        if (visible (area))
            blit (g,
                  update (knobPointers[(size_t) i], area, scale, { angle, highlight },
                          [&] (juce::Graphics& s) { OverlayPainter::drawKnobPointer (s, i, angle, highlight); }),
                  1.0f);
    }

    for (int j = 0; j < ArtLayout::numEyes; ++j)
        if (visible (OverlayAreas::eyeArea (j)))
            inArt (g, scale, OverlayAreas::eyeArea (j), [&] {
                OverlayPainter::drawEye (g, j, drawn.pupil[(size_t) j], drawn.pupilScale[(size_t) j], drawn.blinkPhase);
            });

    // Clipped to the whole art, so these shapes are drawn over every part above them.
    inArt (g, scale, ArtLayout::bounds(), [&] { OverlayPainter::paintDripsAndParticles (overlay, g); });
}

void OverlayRenderer::paintCaption (juce::Graphics& g, AudioProblem problem, float pulse, float scale)
{
    // With no problem nothing is drawn.
    if (problem == AudioProblem::none)
        return;
    // The glow is kept at full pulse and faded by the ratio of the current glow opacity to that
    // brightest one.
    const auto brightest = StatusCaption::glowOpacity (1.0f);
    blit (g,
          update (captionGlow, StatusCaption::glowArea(), scale, {},
                  [brightest] (juce::Graphics& s) { StatusCaption::paintGlow (s, brightest); }),
          StatusCaption::glowOpacity (pulse) / brightest);
    using Words = StatusCaption::Words;
    // The problem is the key, so the words are redrawn only when the problem changes.
    const std::array<float, 2> key { (float) problem, 0.0f };
    blit (g,
          update (captionRest, StatusCaption::wordsArea(), scale, key,
                  [problem] (juce::Graphics& s) { StatusCaption::paintWords (s, problem, {}, Words::rest); }),
          1.0f);
    // The mask holds the caption in white; drawing it with the alpha-fill flag paints its coverage
    // in the current colour, so the pulse's colour changes without redrawing the words.
    const auto& mask = update (captionMask, StatusCaption::wordsArea(), scale, key, [problem] (juce::Graphics& s) {
        StatusCaption::paintWords (s, problem, juce::Colours::white, Words::caption);
    });
    g.setColour (StatusCaption::captionColour (pulse));
    g.drawImageAt (mask.image, mask.origin.x, mask.origin.y, true);
}

juce::Rectangle<int> OverlayRenderer::captionBox (float scale) noexcept
{
    return inWindow (StatusCaption::bounds(), scale);
}

bool OverlayRenderer::leavesCaptionClear (const ComicOverlay& overlay) noexcept
{
    // Everything else the scene draws lies elsewhere or, like the meter, inside the mouth.
    const auto area = StatusCaption::bounds();
    const auto& drawn = overlay.getDrawn();
    const auto meets = [&area] (const auto& list) {
        return std::any_of (list.begin(), list.end(),
                            [&area] (const auto& item) { return item.area().intersects (area); });
    };
    // The caption's place counts as clear only if the meter glow is at most 0.01 and no running
    // burst, drip, particle or splash area meets the caption's bounds.
    return drawn.meterGlow <= 0.01f && ! (overlay.getBurst().isRunning() && overlay.getBurst().area().intersects (area))
        && ! meets (drawn.drips) && ! meets (drawn.particles) && ! meets (drawn.splashes);
}

void OverlayRenderer::paintCaptionOverArtwork (juce::Graphics& g, const juce::Image& artwork, AudioProblem problem,
                                               float pulse, float scale)
{
    if (problem == AudioProblem::none)
        return;
    // The artwork's size is in the key because each picture copies artwork pixels; a change of
    // scale, problem or size drops every picture.
    const std::array<float, 4> key { scale, (float) problem, (float) artwork.getWidth(), (float) artwork.getHeight() };
    if (key != captionStepsKey)
    {
        for (auto& picture : captionSteps)
            picture = {};
        captionStepsKey = key;
    }

    // Only the part of the caption box inside the artwork is copied and drawn.
    const auto box = captionBox (scale).getIntersection (artwork.getBounds());
    // The pulse is rounded to one of pulseSteps + 1 steps and clamped, so a pulse outside 0..1
    // uses the dimmest or brightest picture.
    const auto step = juce::jlimit (0, StatusCaption::pulseSteps,
                                    juce::roundToInt (pulse * (float) StatusCaption::pulseSteps));
    auto& picture = captionSteps[(size_t) step];
    if (! picture.isValid())
    {
        // Opaque, as the artwork: copying it stores each pixel without blending.
        picture = juce::Image (juce::Image::RGB, box.getWidth(), box.getHeight(), false);
        juce::Graphics p (picture);
        p.drawImageAt (artwork.getClippedImage (box), 0, 0);
        // The origin shift lets paintCaption draw in window coordinates while landing inside the
        // picture.
        p.setOrigin (-box.getPosition());
        // The picture is made at the step's pulse, not the exact pulse, so one picture serves
        // every pulse that rounds to that step.
        paintCaption (p, problem, (float) step / (float) StatusCaption::pulseSteps, scale);
    }
    g.drawImageAt (picture, box.getX(), box.getY());
}

void OverlayRenderer::paintButton (juce::Graphics& g, const ComicOverlay& overlay, const ComicArt& art, float scale,
                                   bool heavy)
{
    if (! g.clipRegionIntersects (inWindow (OverlayAreas::buttonArea (heavy), scale)))
        return;

    const auto look = OverlayPainter::buttonLook (overlay, heavy);
    const auto& image = OverlayPainter::buttonPicture (art, heavy, look.isOn);

    // A button that is popping or pressed is drawn straight, skipping the ring, picture and hover
    // sprites below.
    if (look.pop != 0.0f || look.press != 0.0f)
    {
        // Popping or pressed: drawn straight, as it changes from frame to frame.
        inArt (g, scale, OverlayAreas::buttonArea (heavy), [&] { drawChannelButton (g, image, look); });
        return;
    }

    if (look.isOn && look.pulse > 0.0f)
    {
        // The rings are kept at fullButtonPulse and copied at the pulse's share of it, capped at
        // opacity 1.
        blit (g,
              update (buttonRings[heavy ? 1 : 0], OverlayAreas::buttonArea (heavy), scale, {},
                      [&] (juce::Graphics& s) { drawButtonRings (s, look.hotArea, DisplayScales::fullButtonPulse); }),
              juce::jmin (1.0f, look.pulse / DisplayScales::fullButtonPulse));
    }

    // The index is 2 for Heavy plus 1 for on, matching the field's order; the area grows by one
    // art pixel on each side around the picture.
    blit (g,
          update (buttonPictures[(size_t) ((heavy ? 2 : 0) + (look.isOn ? 1 : 0))], look.pictureArea.expanded (1.0f),
                  scale, {},
                  [&] (juce::Graphics& s) { drawButtonPicture (s, image, look.pictureArea, look.hotArea, 0.0f, 0.0f); }),
          1.0f);

    // Hover is drawn straight over the kept picture, and only when above 0.01.
    if (look.hover > 0.01f)
        inArt (g, scale, OverlayAreas::buttonArea (heavy),
               [&] { drawButtonHover (g, look.hotArea, 0.0f, 0.0f, look.hover); });
}

} // namespace kerpow::ui
