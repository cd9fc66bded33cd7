#pragma once

#include "engine/Tuner.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The tuner as the mouth shows it: the note name with its octave on the left, a needle swinging
// over a -50..+50 cent arc in the middle, the cents on the right, and a warm glow when the
// string is in tune. Plain state advanced once per frame, painted in art pixels. Message thread.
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

    static juce::Point<float> pivot() noexcept { return { 1243.0f, 792.0f }; }
    static constexpr float needleLength = 140.0f;
    static constexpr float fullScaleDegrees = 45.0f; // at +-50 cents

private:
    TunerReading shown;
    float needleDegrees = 0.0f;
    float needleVelocity = 0.0f; // degrees per second
    float presence = 0.0f; // 0..1: how strongly the note and needle show
    float glow = 0.0f;     // 0..1: the in-tune glow
};

} // namespace kerpow::ui
