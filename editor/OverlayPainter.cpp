/*
 * Paints the overlay's moving parts over the art from the scene's drawn state, its burst and its
 * channel, so a paint shows what the scene last reported dirty. paint tests each element's area,
 * fixed in OverlayAreas or the burst's and each drip's own, against the clip region and skips what
 * lies outside it, which keeps a repaint of a few small areas cheap. The call order sets the
 * layering: the burst at the back, then the channel buttons, the credit link's wash, the mouth
 * display, the knob pointers, the eyes, and drips, splashes and particles on top.
 */
#include "editor/OverlayPainter.h"

#include "editor/ArtLayout.h"
#include "editor/ComicArt.h"
#include "editor/ComicOverlay.h"
#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"
#include "editor/OverlayAreas.h"

#include <cmath>

namespace kerpow::ui
{

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// The meter's colour runs from its first segment to this one.
constexpr auto lastSegment = (float) (ArtLayout::meterSegments - 1);

// clipRegionIntersects works on whole pixels, so the area is rounded outward first; an element
// reaching a fraction of a pixel into the clip still counts as visible.
bool isVisible (const juce::Graphics& g, juce::Rectangle<float> area)
{
    return g.clipRegionIntersects (area.getSmallestIntegerContainer());
}

juce::Path roundedRectangle (float x, float y, float w, float h, float corner)
{
    juce::Path path;
    // Negative sizes are clamped to zero, so a stripe whose computed length falls below zero adds
    // an empty shape instead of an inverted one.
    path.addRoundedRectangle (x, y, std::max (w, 0.0f), std::max (h, 0.0f), corner);
    return path;
}

const juce::PathStrokeType roundStroke (float thickness)
{
    // Curved joins and rounded caps, for the inked outlines.
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// A closed curve through the points: each segment is a cubic whose control
// points follow the neighbouring points (a Catmull-Rom spline as Beziers).
template <size_t N>
void addSmoothClosedShape (juce::Path& path, const std::array<juce::Point<float>, N>& p)
{
    path.startNewSubPath (p[0]);
    for (size_t i = 0; i < N; ++i)
    {
        const auto& before = p[(i + N - 1) % N];
        const auto& from = p[i];
        const auto& to = p[(i + 1) % N];
        const auto& after = p[(i + 2) % N];
        // The outgoing control point of from lies a sixth of (to - before) past it and the
        // incoming one of to a sixth of (after - from) short of it; the indices wrap modulo N, so
        // the last point curves back into the first.
        path.cubicTo (from + (to - before) / 6.0f, to - (after - from) / 6.0f, to);
    }
    path.closeSubPath();
}
} // namespace

void OverlayPainter::paint (const ComicOverlay& overlay, juce::Graphics& g, const ComicArt& art)
{
    // Set once for the whole paint, before any picture is drawn.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    const auto& burst = overlay.getBurst();
    // A burst that is not running is skipped without its area being tested.
    if (burst.isRunning() && isVisible (g, burst.area()))
        drawBurst (g, burst);

    for (const auto heavy : { false, true })
    {
        if (isVisible (g, OverlayAreas::buttonArea (heavy)))
        {
            const auto look = buttonLook (overlay, heavy);
            drawChannelButton (g, buttonPicture (art, heavy, look.isOn), look);
        }
    }

    const auto& drawn = overlay.getDrawn();
    if (isVisible (g, ArtLayout::creditArea.rect()))
        drawLinkHover (g, drawn.linkHover);

    if (isVisible (g, OverlayAreas::displayArea()))
        drawDisplay (g, drawn.meter, drawn.peak, drawn.meterGlow, drawn.text);

    for (int i = 0; i < ArtLayout::numKnobs; ++i)
        if (isVisible (g, OverlayAreas::knobArea (i)))
            drawKnobPointer (g, i, drawn.knobAngle[(size_t) i], drawn.knobHighlight[(size_t) i]);

    for (int j = 0; j < ArtLayout::numEyes; ++j)
        if (isVisible (g, OverlayAreas::eyeArea (j)))
            drawEye (g, j, drawn.pupil[(size_t) j], drawn.pupilScale[(size_t) j], drawn.blinkPhase);

    // Drips, splashes and particles each test their own areas inside this call.
    paintDripsAndParticles (overlay, g);
}

ChannelButtonLook OverlayPainter::buttonLook (const ComicOverlay& overlay, bool heavy) noexcept
{
    const auto& drawn = overlay.getDrawn();
    const auto& motion = heavy ? drawn.heavy : drawn.clean;
    // (channel == heavy) == heavy is true for the button of the current channel only: with the
    // heavy channel, the heavy button is on and the clean one off, and the reverse for clean.
    return { (heavy ? ArtLayout::heavyPicture : ArtLayout::cleanPicture).rect(),
             (heavy ? ArtLayout::heavyHotArea : ArtLayout::cleanHotArea).rect(),
             (overlay.getChannel() == Channel::heavy) == heavy,
             motion.pop,
             motion.press,
             motion.hover,
             drawn.buttonPulse };
}

const juce::Image& OverlayPainter::buttonPicture (const ComicArt& art, bool heavy, bool isOn) noexcept
{
    if (heavy)
        return isOn ? art.heavyOn : art.heavyOff;
    return isOn ? art.cleanOn : art.cleanOff;
}

void OverlayPainter::paintDripsAndParticles (const ComicOverlay& overlay, juce::Graphics& g)
{
    // Each small shape is filled within its own area: JUCE sizes the edge table of
    // a filled shape to the bounds of the clip region, which a repaint of areas far
    // apart stretches across the window.
    const auto within = [&g] (juce::Rectangle<float> area, auto&& draw) {
        if (! isVisible (g, area))
            return;
        // The saved state restores the clip after each shape, so the next shape's reduction starts
        // from the whole repaint region.
        const juce::Graphics::ScopedSaveState saved (g);
        // One pixel of slack round the area keeps antialiased edge pixels at its border inside the
        // clip.
        g.reduceClipRegion (area.getSmallestIntegerContainer().expanded (1));
        draw();
    };

    // Only active drips are drawn; every splash and particle in the drawn state is.
    for (const auto& drip : overlay.getDrawn().drips)
        if (drip.active)
            within (drip.area(), [&] { drawDrip (g, drip); });

    for (const auto& splash : overlay.getDrawn().splashes)
        within (splash.area(), [&] { drawSplash (g, splash); });

    for (const auto& particle : overlay.getDrawn().particles)
        within (particle.area(), [&] { drawParticle (g, particle); });
}

juce::Colour OverlayPainter::meterColour (float position)
{
    static const std::array<std::pair<float, juce::uint32>, 4> stops { {
        { 0.0f, 0xfffda21f },
        { 0.45f, 0xfffe7a0a },
        { 0.75f, 0xfffd5a04 },
        { 1.0f, 0xfffb2200 },
    } };
    // Piecewise linear between the stops: position is clamped to 0..1, the first stop at or above
    // it picks the pair, and the fraction between the two blends their colours. For 0.6 the pair
    // is 0.45 and 0.75, blended at (0.6 - 0.45) / 0.3 = 0.5.
    position = juce::jlimit (0.0f, 1.0f, position);
    for (size_t i = 1; i < stops.size(); ++i)
        if (position <= stops[i].first)
        {
            const auto& [p0, c0] = stops[i - 1];
            const auto& [p1, c1] = stops[i];
            return juce::Colour (c0).interpolatedWith (juce::Colour (c1), (position - p0) / (p1 - p0));
        }
    return juce::Colour (stops.back().second);
}

void OverlayPainter::drawDisplay (juce::Graphics& g, float meter, float peak, float glow, const juce::String& text)
{
    // Glow behind, then the unlit slots, then the lit segments, the peak mark and the text on top.
    drawMeterGlow (g, glow);
    drawMeterSlots (g);
    drawMeterLevel (g, meter, peak, text);
}

void OverlayPainter::drawMeterGlow (juce::Graphics& g, float glow)
{
    // A glow this close to zero draws nothing.
    if (glow <= 0.01f)
        return;
    const auto centre = juce::Colour (0xffff4a12).withAlpha (juce::jlimit (0.0f, 1.0f, 0.3f * glow));
    // A radial gradient from the glow's centre, reaching transparent at meterGlowEdgeX; the
    // centre's alpha is 0.3 times the glow, so full glow gives 0.3.
    g.setGradientFill (juce::ColourGradient (centre, ArtLayout::meterGlowCentre.x, ArtLayout::meterGlowCentre.y,
                                             centre.withAlpha (0.0f), ArtLayout::meterGlowEdgeX,
                                             ArtLayout::meterGlowCentre.y, true));
    g.fillEllipse (ArtLayout::meterGlowArea.rect());
}

void OverlayPainter::drawMeterSlots (juce::Graphics& g)
{
    // Every slot and its tick is drawn unlit whatever the level; the lit segments are painted over
    // them.
    for (int i = 0; i < ArtLayout::meterSegments; ++i)
    {
        const auto x = ArtLayout::segmentLeft (i);
        g.setColour (juce::Colour (0xb23a0904));
        g.fillRoundedRectangle (x, ArtLayout::segmentTop (i), ArtLayout::meterSegmentWidth,
                                ArtLayout::segmentHeight (i), 2.5f);
        g.setColour (juce::Colour (0xff5a1408));
        g.fillRect (x + 8.5f, ArtLayout::meterTickTop, 2.0f, ArtLayout::meterTickLength);
    }
}

void OverlayPainter::drawMeterLevel (juce::Graphics& g, float meter, float peak, const juce::String& text)
{
    for (int j = 0; j < ArtLayout::meterSegments; ++j)
    {
        // Each segment's lit fraction is what meter has left after the j segments below it: a
        // meter of 3.4 lights segments 0 to 2 fully and segment 3 to 0.4, and the loop stops at
        // segment 4, whose fraction is 0.
        const auto f = juce::jlimit (0.0f, 1.0f, meter - (float) j);
        if (f <= 0.0f)
            break;
        drawLitSegment (g, j, f);
    }
    drawPeakAndText (g, peak, text);
}

void OverlayPainter::drawLitSegment (juce::Graphics& g, int j, float fraction)
{
    // The colour follows the segment's place in the row, 0 for the first and 1 for the last, not
    // how full it is.
    const auto c = meterColour ((float) j / lastSegment);
    const auto x = ArtLayout::segmentLeft (j);
    const auto lit = fraction * ArtLayout::segmentHeight (j);
    // Every segment fills upward from the shared meterBottom, so top rises as fraction grows.
    const auto top = ArtLayout::meterBottom - lit;

    // Two soft halos, a wide faint one and a tighter denser one, go under the segment's body.
    g.setColour (c.withAlpha ((juce::uint8) 0x17));
    g.fillRoundedRectangle (x - 10.0f, top - 10.0f, 39.0f, std::max (lit + 20.0f, 0.0f), 10.0f);
    g.setColour (c.withAlpha ((juce::uint8) 0x29));
    g.fillRoundedRectangle (x - 4.5f, top - 4.5f, 28.0f, std::max (lit + 9.0f, 0.0f), 6.0f);
    // A vertical gradient over the lit part only, darker at its top and brighter at its bottom.
    g.setGradientFill (juce::ColourGradient (c.darker (0.2f), x, top, c.brighter (0.3f), x, top + lit, false));
    g.fillRoundedRectangle (x, top, ArtLayout::meterSegmentWidth, lit, 2.5f);
}

void OverlayPainter::drawPeakAndText (juce::Graphics& g, float peak, const juce::String& text)
{
    // A peak of 0.05 or less draws no mark.
    if (peak > 0.05f)
    {
        // k is the segment the peak lies in; subtracting 0.001 keeps a whole-numbered peak in the
        // segment below, so a peak of 3.0 sits at the top of segment 2, not the bottom of segment
        // 3. The clamp keeps k within 0..meterSegments - 1.
        const auto k = juce::jlimit (0, ArtLayout::meterSegments - 1, (int) std::floor (peak - 0.001f));
        const auto y = ArtLayout::meterBottom
                     - juce::jlimit (0.0f, 1.0f, peak - (float) k) * ArtLayout::segmentHeight (k);
        g.setColour (meterColour ((float) k / lastSegment).brighter (0.6f));
        g.fillRoundedRectangle (ArtLayout::segmentLeft (k), y - 1.5f, ArtLayout::meterSegmentWidth, 3.0f, 1.5f);
    }

    // A dark shadow 2 right and 3 down, then the lit text.
    g.setFont (comicFont (46.0f));
    drawShadowedDisplayText (g, text, ArtLayout::displayText.rect(), juce::Colour (0xffff4d1a), palette::mouth,
                             { 2.0f, 3.0f }, juce::Justification::centred);
}

void OverlayPainter::drawKnobPointer (juce::Graphics& g, int index, float angleDegrees, float highlight)
{
    const auto& knob = ArtLayout::knobs[(size_t) index];
    const auto cx = knob.cx;
    const auto cy = knob.cy;
    const auto length = knob.pointerLength;
    const auto width = knob.pointerWidth;

    if (highlight > 0.01f)
    {
        // The ring lies 7 px outside the knob with a 5 px stroke, inside the 22 px margin knobArea
        // allows.
        const auto ring = knob.radius + 7.0f;
        g.setColour (palette::hot.withAlpha (juce::jlimit (0.0f, 1.0f, 0.4f * highlight)));
        g.drawEllipse (cx - ring, cy - ring, 2.0f * ring, 2.0f * ring, 5.0f);
    }

    // Pointer coordinates: the knob centre at the origin, -y away from it at angle 0.
    const auto pill = roundedRectangle (-width * 0.5f, -14.0f - length * 0.5f, width, length, width * 0.5f);
    // Rotating about the origin before moving to the knob centre turns the pointer about that
    // centre; with y pointing down, positive degrees turn clockwise.
    const auto t = juce::AffineTransform::rotation (juce::degreesToRadians (angleDegrees)).translated (cx, cy);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
    // The wider, fainter shadow is the pill scaled by 1.14 about the knob centre and offset; the
    // darker one under it is only offset.
    g.fillPath (pill, t.scaled (1.14f, 1.14f, cx, cy).translated (2.5f, 4.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2e));
    g.fillPath (pill, t.translated (3.0f, 5.0f));

    // The gradient runs across the pill's width at its inner end, so the shading turns with the
    // pointer.
    auto from = juce::Point<float> (-width * 0.5f, -14.0f).transformedBy (t);
    auto to = juce::Point<float> (width * 0.5f, -14.0f).transformedBy (t);
    juce::ColourGradient body (juce::Colour (0xff4a4143), from, juce::Colour (0xff0b0809), to, false);
    body.addColour (0.45, juce::Colour (0xff151113));
    g.setGradientFill (body);
    g.fillPath (pill, t);

    g.setColour (juce::Colours::black);
    g.strokePath (pill, juce::PathStrokeType (1.6f), t);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x21));
    // A thin highlight stripe near one side, inset 12 px from each end.
    g.fillPath (roundedRectangle (4.0f - width * 0.5f, -14.0f - length * 0.5f + 12.0f, 3.0f, length - 24.0f, 1.5f), t);

    g.setColour (palette::paper);
    // A paper mark 15 px long, 5 px in from the pill's outer end.
    g.fillPath (roundedRectangle (-2.8f, -14.0f - length * 0.5f + 5.0f, 5.6f, 15.0f, 2.8f), t);
}

void OverlayPainter::drawEye (juce::Graphics& g, int index, juce::Point<float> pupil, float pupilScale, float blinkPhase)
{
    const auto& geometry = ArtLayout::eyes[(size_t) index];
    const auto cx = geometry.cx;
    const auto cy = geometry.cy;
    const auto r = geometry.radius;

    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path eyeball;
    eyeball.addEllipse (cx - r - 1.0f, cy - r - 1.0f, 2.0f * (r + 1.0f), 2.0f * (r + 1.0f));
    // Clipped to the eyeball plus 1 px, so the pupil and the lids never draw outside it; the saved
    // state restores the clip on return.
    g.reduceClipRegion (eyeball);

    // pupil is an offset from the eye's centre.
    const auto p = geometry.centre() + pupil;
    const auto rho = pupilScale * geometry.pupilRadius;
    const auto fillCircle = [&g] (juce::Point<float> centre, float radius) {
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
    };

    g.setColour (palette::ink);
    fillCircle (p, rho);
    g.setColour (juce::Colour (0xfffffaf0));
    // Two catchlights placed and sized from rho, so they follow the pupil's scale.
    fillCircle (p + juce::Point<float> (-0.32f * rho, -0.38f * rho), 0.27f * rho);
    g.setColour (juce::Colour (0xb0fffaf0));
    fillCircle (p + juce::Point<float> (0.3f * rho, 0.32f * rho), 0.1f * rho);

    // A negative blinkPhase means no blink is under way.
    if (blinkPhase < 0.0f)
        return;

    float closure;
    // Closes on a square curve over the first 0.4 (0.2 gives 0.25), stays shut until 0.55, then
    // opens on a square curve: 0.775 gives (1 - 0.5)^2 = 0.25, and 1.0 gives 0.
    if (blinkPhase < 0.4f)
        closure = juce::square (blinkPhase / 0.4f);
    else if (blinkPhase < 0.55f)
        closure = 1.0f;
    else
        closure = juce::square (1.0f - (blinkPhase - 0.55f) / 0.45f);
    if (closure <= 0.001f)
        return;

    const auto b = 0.35f * r;
    const auto left = cx - r - 8.0f;
    const auto right = cx + r + 8.0f;
    const auto closedY = cy + 0.22f * r;
    // Each lid moves linearly from its open edge beyond the eyeball to closedY, just below the
    // centre, as closure goes from 0 to 1, so both lids meet at closedY when shut.
    const auto upperY = (cy - r - 0.2f * b - 4.0f) + (closedY - (cy - r - 0.2f * b - 4.0f)) * closure;
    const auto lowerY = (cy + r + 0.6f * b + 4.0f) + (closedY - (cy + r + 0.6f * b + 4.0f)) * closure;

    // A lid's edge is a quadratic curve across the eye, its ends 0.6 b above e and its control
    // point b below, so it bows downward.
    const auto edge = [&] (float e) {
        juce::Path path;
        path.startNewSubPath (left, e - 0.6f * b);
        path.quadraticTo (cx, e + b, right, e - 0.6f * b);
        return path;
    };

    auto upperLid = edge (upperY);
    // The lid's fill closes far above the eye, covering everything above its edge; the clip trims
    // it to the eyeball.
    upperLid.lineTo (right, cy - r - b - 12.0f);
    upperLid.lineTo (left, cy - r - b - 12.0f);
    upperLid.closeSubPath();
    g.setGradientFill (
        juce::ColourGradient (palette::cream, cx, cy - r, palette::cream.darker (0.16f), cx, upperY + b, false));
    g.fillPath (upperLid);

    auto lowerLid = edge (lowerY);
    lowerLid.lineTo (right, cy + r + b + 12.0f);
    lowerLid.lineTo (left, cy + r + b + 12.0f);
    lowerLid.closeSubPath();
    g.setGradientFill (juce::ColourGradient (palette::cream.darker (0.1f), cx, lowerY, palette::cream, cx, cy + r, false));
    g.fillPath (lowerLid);

    g.setColour (palette::ink);
    g.strokePath (edge (upperY), roundStroke (6.0f));
    // The lower edge's line is left out once nearly shut, where it would lie on the upper one.
    if (closure < 0.98f)
        g.strokePath (edge (lowerY), roundStroke (4.0f));
}

void OverlayPainter::drawBurst (juce::Graphics& g, const Burst& burst)
{
    const auto a = burst.age;
    auto k = 1.0f;
    if (a < 0.12f)
    {
        // Grows from nothing and overshoots before settling at full size.
        const auto q = a / 0.12f - 1.0f;
        // With q running from -1 to 0 over the first 0.12, k goes from 0 to 1 and overshoots on
        // the way: q = -0.3 gives 1.03 × 0.09 + 1 ≈ 1.09.
        k = (2.9f * q + 1.9f) * q * q + 1.0f;
    }
    // Fully opaque up to an age of 0.35, then fading linearly to nothing at 0.75; a burst past
    // that draws nothing.
    const auto d = a < 0.35f ? 1.0f : std::max (1.0f - (a - 0.35f) / 0.4f, 0.0f);
    if (d <= 0.0f)
        return;

    const auto c = k * burst.size;
    const auto bx = burst.x;
    const auto by = burst.y;
    const auto along = [&] (float angle, float radius) {
        // Points on an ellipse flattened to 0.8 of its width vertically.
        return juce::Point<float> (bx + std::cos (angle) * radius, by + 0.8f * std::sin (angle) * radius);
    };

    std::array<juce::Point<float>, 2 * Burst::numRays> star;
    for (int e = 0; e < Burst::numRays; ++e)
    {
        const auto alpha = twoPi * (float) e / (float) Burst::numRays;
        star[(size_t) (2 * e)] = along (alpha, c * burst.rays[(size_t) e]);
        // Tips and notches alternate: each tip lies at its ray's angle and length times c, each
        // notch at half c, a fixed angle after its tip.
        star[(size_t) (2 * e + 1)] = along (alpha + 0.24166098f, 0.5f * c);
    }
    juce::Path shape;
    addSmoothClosedShape (shape, star);

    for (int i = 0; i < Burst::numRays; i += 2)
    {
        // A dot beyond every other ray's tip, 0.28 c further out, sized from the ray three places
        // on; added to the same path, the dots share the star's fill and outline.
        const auto radius = (burst.rays[(size_t) ((i + 3) % Burst::numRays)] * 0.04f + 0.05f) * c;
        const auto beta = twoPi * (float) i / (float) Burst::numRays;
        const auto dot = along (beta, (burst.rays[(size_t) i] + 0.28f) * c);
        shape.addEllipse (dot.x - radius, dot.y - radius, 2.0f * radius, 2.0f * radius);
    }

    const auto inner = juce::Colour (burst.cream ? 0xfffff4de : 0xffff7432).withAlpha (d);
    const auto outer = juce::Colour (burst.cream ? 0xffecd6ad : 0xffe2410f).withAlpha (d);
    // Radial, centred a little above the burst's middle and reaching the outer colour 1.3 c from
    // that centre.
    g.setGradientFill (juce::ColourGradient (inner, bx, by - 0.3f * c, outer, bx, by + c, true));
    g.fillPath (shape);
    g.setColour (palette::ink.withAlpha (d));
    g.strokePath (shape, roundStroke (4.0f));

    juce::Path swoosh;
    // A short white arc inside the star, on its upper-left side.
    swoosh.addCentredArc (bx, by, 0.62f * c, 0.42f * c, 0.0f, -2.3f, -1.1f, true);
    g.setColour (juce::Colours::white.withAlpha (0.75f * d));
    g.strokePath (swoosh, roundStroke (4.0f));
}

void OverlayPainter::drawDrip (juce::Graphics& g, const Drip& drip)
{
    const auto x = drip.anchorX;
    const auto y = drip.anchorY;
    const auto e = drip.blobRadius();
    const auto yb = drip.blobCentreY();
    // The neck's control height, moving down as the drip stretches.
    const auto c = y - 5.0f + 0.6f * drip.stretch();

    juce::Path outline;
    // The neck starts 3.2 px either side of the anchor and 5 px above it and swells into a round
    // blob of radius e about blobCentreY; the four cubics trace the left side, the lower left, the
    // lower right and the right side.
    outline.startNewSubPath (x - 3.2f, y - 5.0f);
    outline.cubicTo (x - 3.2f, c, x - e, yb - 1.1f * e, x - e, yb);
    outline.cubicTo (x - e, yb + 0.55f * e, x - 0.55f * e, yb + e, x, yb + e);
    outline.cubicTo (x + 0.55f * e, yb + e, x + e, yb + 0.55f * e, x + e, yb);
    outline.cubicTo (x + e, yb - 1.1f * e, x + 3.2f, c, x + 3.2f, y - 5.0f);

    // The fill needs a closed copy; the stroke keeps the open outline.
    auto body = outline;
    body.closeSubPath();
    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xffff6c24), x, y, juce::Colour (0xffe0380c), x, yb + e, false));
    g.fillPath (body);

    // Open outline: no line along the top, where the drip leaves the lettering.
    g.setColour (palette::ink);
    g.strokePath (outline, roundStroke (2.6f));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xd9));
    g.fillEllipse (x - 0.55f * e, yb - 0.5f * e, 0.42f * e, 0.62f * e);
}

void OverlayPainter::drawSplash (juce::Graphics& g, const Splash& splash)
{
    // Spreads and flattens in its first 0.1 s, fades over the second half of its life.
    const auto h = std::min (10.0f * splash.age, 1.0f);
    // As h goes from 0 to 1, the half-width grows from 1 to 2.1 times the size and the half-height
    // shrinks from 0.8 to 0.45 times it.
    const auto w = (1.1f * h + 1.0f) * splash.size;
    const auto v = (0.8f - 0.35f * h) * splash.size;
    const auto t = splash.age / splash.life;
    // t = 0.75 gives an opacity of 1 - 0.25 × 2 = 0.5.
    const auto o = juce::jlimit (0.0f, 1.0f, t < 0.5f ? 1.0f : 1.0f - (t - 0.5f) * 2.0f);

    const juce::Rectangle<float> body (splash.x - w, splash.y - v, 2.0f * w, 2.0f * v);
    g.setColour ((splash.cream ? palette::paper : palette::hot).withAlpha (o));
    g.fillEllipse (body);
    g.setColour (palette::ink.withAlpha (o));
    g.drawEllipse (body, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f * o));
    g.fillEllipse (splash.x - w * 0.5f, splash.y - 0.6f * v, w * 0.5f, 0.5f * v);
}

void OverlayPainter::drawParticle (juce::Graphics& g, const Particle& particle)
{
    // Sparks and spray shrink as they age; falling drops keep their size.
    const auto q = particle.splashes ? 1.0f : std::sqrt (std::max (1.0f - particle.age / particle.life, 0.0f));
    const auto c = q * particle.size;
    // A particle under half a pixel across is not drawn.
    if (c < 0.5f)
        return;
    const auto k = particle.stretch();

    // The body's long axis lies along the velocity.
    const auto t = juce::AffineTransform::rotation (std::atan2 (particle.vy, particle.vx)
                                                    - juce::MathConstants<float>::halfPi)
                       .translated (particle.x, particle.y);
    juce::Path body;
    // k stretches the ellipse along its local y axis, which the rotation lines up with the
    // velocity.
    body.addEllipse (-c, -c * k, 2.0f * c, 2.0f * c * k);
    body.applyTransform (t);

    const auto base = particle.cream ? palette::paper : palette::hot;
    const auto box = body.getBounds();
    g.setGradientFill (juce::ColourGradient (base.brighter (0.15f), box.getTopLeft(), base.darker (0.18f),
                                             box.getBottomRight(), false));
    g.fillPath (body);
    g.setColour (palette::ink);
    // The outline thickens with size up to 2.4 px.
    g.strokePath (body, juce::PathStrokeType (std::min (0.45f * c, 2.4f)));

    juce::Path shine;
    shine.addEllipse (-0.5f * c, -0.5f * c * k, 0.32f * c, 0.42f * c * k);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.fillPath (shine, t);
}

void OverlayPainter::drawLinkHover (juce::Graphics& g, float hover)
{
    // The credit line is part of the painted art; hovering its link lights it up.
    if (hover <= 0.01f)
        return;
    const auto area = ArtLayout::linkArea.rect();
    // Both alphas scale with hover: fully hovered gives a 0.16 wash and a 0.7 outline.
    g.setColour (palette::hot.withAlpha (juce::jlimit (0.0f, 1.0f, 0.16f * hover)));
    g.fillRoundedRectangle (area, 8.0f);
    g.setColour (palette::hot.withAlpha (juce::jlimit (0.0f, 1.0f, 0.7f * hover)));
    g.drawRoundedRectangle (area.reduced (1.0f), 8.0f, 2.0f);
}

} // namespace kerpow::ui
