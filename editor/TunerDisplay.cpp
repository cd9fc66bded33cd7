/*
 * Animates and paints the tuner in the mouth. update moves the needle with criticalStep and eases
 * presence, glow and offPitch towards 0 or 1 with approach. shown keeps the last reading that had
 * a note, so the name and cents stay readable while they fade out. paint reads only this state and
 * draws the glow, an arc of eleven ticks, the needle and hub, and then either the waiting prompt
 * or the note, octave and cents.
 */
#include "editor/TunerDisplay.h"

#include "editor/ArtLayout.h"
#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"
#include "editor/SpringMotion.h"

#include <cmath>

namespace kerpow::ui
{

namespace
{
// The needle is a critically damped spring: quick enough to follow a string being turned,
// and it glides like a meter's instead of jumping. Fades move at fadeRate per second.
constexpr float needleOmega = 14.0f;
// In a 1/60 s frame, approach covers 8/60, about 13%, of the remaining distance.
constexpr float fadeRate = 8.0f;

juce::Point<float> onArc (float degrees, float radius) noexcept
{
    const auto radians = juce::degreesToRadians (degrees);
    // Angle 0 points straight up from the pivot and positive angles turn clockwise, since y grows
    // downward; 90 degrees lands radius pixels to the right.
    return TunerDisplay::pivot() + juce::Point<float> (std::sin (radians), -std::cos (radians)) * radius;
}

void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height,
                       juce::Colour colour, juce::Justification justification)
{
    g.setFont (comicFont (height));
    // The shadow takes the text's alpha, so a fading word fades together with its shadow.
    drawShadowedDisplayText (g, text, box, colour, palette::mouth.withMultipliedAlpha (colour.getFloatAlpha()),
                             { 2.0f, 3.0f }, justification);
}
} // namespace

void TunerDisplay::reset() noexcept
{
    // With presence back at 0, isWaiting is true and paint shows the prompt at once.
    shown = {};
    needleDegrees = 0.0f;
    needleVelocity = 0.0f;
    presence = 0.0f;
    glow = 0.0f;
    offPitch = 0.0f;
}

void TunerDisplay::update (const TunerReading& reading, float dt) noexcept
{
    if (reading.hasNote)
        shown = reading;

    // Cents are scaled so that ±50 reaches ±45 degrees and are clamped beyond that; +20 cents
    // gives 0.4 × 45 = 18 degrees. With no note, the needle returns to 0.
    const auto target = reading.hasNote ? juce::jlimit (-1.0f, 1.0f, reading.cents / 50.0f) * fullScaleDegrees : 0.0f;
    criticalStep (needleDegrees, needleVelocity, target, needleOmega, dt);
    approach (presence, reading.hasNote ? 1.0f : 0.0f, fadeRate, dt);
    // Judged only once the pluck has settled; a note that has gone takes its judgement with it.
    if (reading.hasNote && ! reading.settled)
    {
        approach (glow, 0.0f, fadeRate, dt);
        approach (offPitch, 0.0f, fadeRate, dt);
        return;
    }
    // Example: a settled reading at -1.6 cents drives glow towards 1 and offPitch towards 0; at +3
    // cents it is the other way round.
    const bool inTune = std::abs (shown.cents) <= inTuneCents;
    approach (glow, reading.hasNote && inTune ? 1.0f : 0.0f, fadeRate, dt);
    approach (offPitch, reading.hasNote && ! inTune ? 1.0f : 0.0f, fadeRate, dt);
}

juce::Colour TunerDisplay::noteColour() const noexcept
{
    // A plain warm grey while listening, between the two judgements.
    return juce::Colour (0xffc9ab8c)
        .interpolatedWith (juce::Colour (0xffff4d1a), offPitch)
        .interpolatedWith (palette::paper, glow);
}

juce::Rectangle<float> TunerDisplay::area() noexcept
{
    return ArtLayout::displayArea.rect();
}

void TunerDisplay::paint (juce::Graphics& g) const
{
    const auto centre = pivot();

    // A glow under 0.01 skips the gradient fill entirely.
    if (glow > 0.01f)
    {
        const auto warm = juce::Colour (0xffffb347).withAlpha (0.35f * glow);
        g.setGradientFill (juce::ColourGradient (warm, ArtLayout::tunerGlowCentre.x, ArtLayout::tunerGlowCentre.y,
                                                 warm.withAlpha (0.0f), ArtLayout::tunerGlowEdgeX,
                                                 ArtLayout::tunerGlowCentre.y, true));
        g.fillEllipse (ArtLayout::displayArea.rect());
    }

    // The scale: a tick every 10 cents, the middle one long and hot.
    for (int step = -5; step <= 5; ++step)
    {
        // Steps -5..5 map to -45..45 degrees, one tick for each 10 cents of the ±50 range.
        const auto degrees = (float) step / 5.0f * fullScaleDegrees;
        const bool middle = step == 0;
        const auto inner = onArc (degrees, middle ? 144.0f : 150.0f);
        const auto outer = onArc (degrees, middle ? 172.0f : 164.0f);
        g.setColour (palette::ink);
        // Each tick is stroked twice, wide in ink and then narrower in colour, which leaves an
        // inked outline.
        g.drawLine ({ inner, outer }, middle ? 9.0f : 7.0f);
        g.setColour (middle ? palette::hot.brighter (0.3f) : palette::paper.withAlpha (0.75f));
        g.drawLine ({ inner, outer }, middle ? 5.0f : 3.0f);
    }
    drawShadowedText (g, "FLAT", ArtLayout::tunerFlat.rect(), 24.0f, palette::paper.withAlpha (0.8f),
                      juce::Justification::centred);
    drawShadowedText (g, "SHARP", ArtLayout::tunerSharp.rect(), 24.0f, palette::paper.withAlpha (0.8f),
                      juce::Justification::centred);

    // The needle: an inked pill from the hub in the note's colour, gone while nothing is heard.
    const auto needleColour = noteColour().withMultipliedAlpha (presence);
    juce::Path needle;
    // The pill is built pointing up from the origin, so rotating it by needleDegrees and then
    // translating it to the pivot places it on the dial.
    needle.addRoundedRectangle (-5.0f, -needleLength, 10.0f, needleLength, 5.0f);
    const auto toArt = juce::AffineTransform::rotation (juce::degreesToRadians (needleDegrees)).translated (centre);
    g.setColour (palette::ink.withMultipliedAlpha (presence));
    // The outline is stroked before the fill, so the fill covers the inner half of the 5-pixel ink
    // stroke.
    g.strokePath (needle, juce::PathStrokeType (5.0f), toArt);
    g.setColour (needleColour);
    g.fillPath (needle, toArt);
    g.setColour (palette::ink);
    g.fillEllipse (centre.x - 17.0f, centre.y - 17.0f, 34.0f, 34.0f);
    g.setColour (palette::hot);
    g.fillEllipse (centre.x - 10.0f, centre.y - 10.0f, 20.0f, 20.0f);

    const auto lit = noteColour();
    // While waiting, only the prompt follows; the needle has already been drawn at presence alpha,
    // which is near 0 here.
    if (isWaiting())
    {
        drawShadowedText (g, "PLAY A STRING", ArtLayout::tunerWaiting.rect(), 60.0f, juce::Colour (0xffff4d1a),
                          juce::Justification::centred);
        return;
    }

    // Note and octave bottom left, cents bottom right.
    const auto alpha = juce::jlimit (0.0f, 1.0f, presence);
    drawShadowedText (g, TunerReading::noteName (shown.midiNote), ArtLayout::tunerNote.rect(), 86.0f,
                      lit.withAlpha (alpha), juce::Justification::centredRight);
    drawShadowedText (g, juce::String (TunerReading::octave (shown.midiNote)), ArtLayout::tunerOctave.rect(), 38.0f,
                      lit.withAlpha (alpha), juce::Justification::centredLeft);

    const auto cents = (int) std::lround (shown.cents);
    // Only positive values get a sign added: 2.4 prints as +2, and -0.4 rounds to 0 and prints as
    // 0.
    const auto centsText = cents > 0 ? "+" + juce::String (cents) : juce::String (cents);
    drawShadowedText (g, centsText, ArtLayout::tunerCents.rect(), 50.0f, lit.withAlpha (alpha),
                      juce::Justification::centred);
    // The label is drawn at 80% of the numbers' alpha.
    drawShadowedText (g, "CENTS", ArtLayout::tunerCentsLabel.rect(), 24.0f, lit.withAlpha (0.8f * alpha),
                      juce::Justification::centred);
}

} // namespace kerpow::ui
