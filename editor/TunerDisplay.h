#pragma once

#include "editor/ArtLayout.h"
#include "engine/Tuner.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The tuner as the mouth shows it: PLAY A STRING until it hears one; then the note name with its
// octave on the left, a needle swinging over a -50..+50 cent arc in the middle and the cents on
// the right. Their colour judges the note only once its attack has settled: a plain colour while
// the pluck settles, hot when off pitch, cream with a warm glow when in tune. Plain state
// advanced once per frame, painted in art pixels. Message thread.
class TunerDisplay
{
public:
    // Within this many cents the string counts as in tune.
    static constexpr float inTuneCents = 2.0f;

    // Takes the newest reading and moves the needle towards it; dt in seconds.
    void update (const TunerReading& reading, float dt) noexcept;

    // Parks the needle in the middle with nothing shown, as when the tuner opens.
    void reset() noexcept;

    // Everything paint touches, in art pixels: the display area inside the mouth.
    static juce::Rectangle<float> area() noexcept;

    void paint (juce::Graphics& g) const;

    // The needle's angle in degrees, 0 straight up, +45 at +50 cents.
    float getNeedleDegrees() const noexcept { return needleDegrees; }
    const TunerReading& getReading() const noexcept { return shown; }
    // 0..1: how far the colour has gone to saying "off pitch", and to saying "in tune".
    float getOffPitch() const noexcept { return offPitch; }
    float getInTune() const noexcept { return glow; }
    // True while nothing is heard: the display asks for a string.
    bool isWaiting() const noexcept { return presence < 0.02f; }
    // The colour of the note, the cents and the needle.
    juce::Colour noteColour() const noexcept;

    static juce::Point<float> pivot() noexcept { return { ArtLayout::tunerPivot.x, ArtLayout::tunerPivot.y }; }
    static constexpr float needleLength = 140.0f;
    static constexpr float fullScaleDegrees = 45.0f; // at +-50 cents

private:
    TunerReading shown;
    float needleDegrees = 0.0f;
    float needleVelocity = 0.0f; // degrees per second
    float presence = 0.0f;       // 0..1: how strongly the note and needle show
    float glow = 0.0f;           // 0..1: the in-tune glow
    float offPitch = 0.0f;       // 0..1: the off-pitch colour
};

} // namespace kerpow::ui
