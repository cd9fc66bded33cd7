#pragma once

#include "editor/ComicArt.h"
#include "editor/OverlayShapes.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

class ComicOverlay;

// Draws a ComicOverlay's state over the artwork, in art pixels (the caller has
// set the art transform). Each element is drawn only when its bounding square
// meets the clip region, so a frame that repaints a few dirty rectangles draws
// only what lies in them. Message thread.
class OverlayPainter
{
public:
    static void paint (const ComicOverlay& overlay, juce::Graphics& g, const ComicArt& art);

    // Drips, splashes and flying particles: the parts drawn last, over everything.
    static void paintDripsAndParticles (const ComicOverlay& overlay, juce::Graphics& g);

    // The 12-segment meter with its glow, peak mark and text inside the mouth.
    // meter and peak count lit segments (0..12), glow is 0..1.
    static void drawDisplay (juce::Graphics& g, float meter, float peak, float glow, const juce::String& text);
    // Its layers, bottom up: the glow, the empty slots and their ticks, then the
    // lit segments, peak mark and text.
    static void drawMeterGlow (juce::Graphics& g, float glow);
    static void drawMeterSlots (juce::Graphics& g);
    static void drawMeterLevel (juce::Graphics& g, float meter, float peak, const juce::String& text);
    // The lit segments are drawn one by one, bottom up, then the peak and text.
    static void drawLitSegment (juce::Graphics& g, int index, float fraction);
    static void drawPeakAndText (juce::Graphics& g, float peak, const juce::String& text);

    // The pointer of knob index (0 Drive, 1 Tone, 2 Output) at angleDegrees
    // (0 up, clockwise positive), with its highlight ring (0..1).
    static void drawKnobPointer (juce::Graphics& g, int index, float angleDegrees, float highlight);

    // Pupil (offset from the eye's centre, art pixels, and its scale), catch lights
    // and lids of eye index at blink phase (negative: open).
    static void drawEye (juce::Graphics& g, int index, juce::Point<float> pupil, float pupilScale, float blinkPhase);

    // How the overlay's channel button (Heavy or Clean) looks as last drawn, and its picture.
    static ChannelButtonLook buttonLook (const ComicOverlay& overlay, bool heavy) noexcept;
    static const juce::Image& buttonPicture (const ComicArt& art, bool heavy, bool isOn) noexcept;

    static void drawBurst (juce::Graphics& g, const Burst& burst);
    static void drawDrip (juce::Graphics& g, const Drip& drip);
    static void drawSplash (juce::Graphics& g, const Splash& splash);
    static void drawParticle (juce::Graphics& g, const Particle& particle);
    static void drawLinkHover (juce::Graphics& g, float hover);

    // The meter's colour at position 0..1 along the 12 segments.
    static juce::Colour meterColour (float position);
};

} // namespace kerpow::ui
