#pragma once

#include "editor/ArtLayout.h"
#include "editor/DrawnState.h"
#include "editor/OverlayInput.h"
#include "editor/SpringMotion.h"

#include <array>

namespace kerpow::ui
{

struct EyeAnimation
{
    Eased pupilX; // art pixels from the eye centre
    Eased pupilY;
    Eased scale { 1.0f, 0.0f };
    Eased jiggleX; // art pixels, added to the pupil position
    Eased jiggleY;
};

// The eyes: where they look (the mouse, a knob in the hand, or idle glances), their
// blinks, the pupils' size with the channel and level, and the jiggle of a loud
// attack. The random source is the scene's, passed to each call that draws from it.
// Message thread, no allocation.
class EyeMotion
{
public:
    // Takes the mouse position as not moved, as when the editor opens.
    void adopt (const OverlayInput& input) noexcept;

    // A loud attack: each pupil is thrown a random way at kick art pixels per
    // second, and the pupils shrink by sizeDrop.
    void jiggle (float kick, float sizeDrop, juce::Random& random) noexcept;

    // A channel switch: Heavy squints and crosses the eyes, Clean opens them wide and blinks.
    void react (Channel newChannel) noexcept;

    // Moves the gaze, the blink and the pupils on by dt seconds; eyes that moved past
    // what is drawn are drawn anew and their areas reported.
    void update (const OverlayInput& input, Channel channel, float normalisedLevel, float dt, juce::Random& random,
                 DrawnState& drawn, DirtyAreas& dirty);

    const EyeAnimation& get (int index) const noexcept { return eyes[(size_t) index]; }
    juce::Point<float> getLookTarget() const noexcept { return { lookX, lookY }; }
    bool isStaring() const noexcept { return stare; }
    float getCrossEyedTime() const noexcept { return crossEyedTime; }
    float getBlinkPhase() const noexcept { return blinkPhase; }
    float getSizeBias() const noexcept { return sizeBias; }

private:
    void updateGaze (const OverlayInput& input, float dt, juce::Random& random);
    bool updateBlink (float dt, juce::Random& random);
    void updateEyes (Channel channel, float normalisedLevel, float dt, bool blinking, DrawnState& drawn,
                     DirtyAreas& dirty);

    std::array<EyeAnimation, ArtLayout::numEyes> eyes {};
    float lookX = ArtLayout::gazeAside.x;
    float lookY = ArtLayout::gazeAside.y;
    float gazeHoldTime = 0.0f;
    float mouseStillTime = 10.0f;
    float lastMouseX = 0.0f;
    float lastMouseY = 0.0f;
    bool stare = false;
    float crossEyedTime = 0.0f;

    float timeToNextBlink = 2.0f;
    float blinkPhase = -1.0f; // negative: not blinking; 0..1 through a blink
    bool doubleBlink = false;
    float sizeBias = 0.0f;
};

} // namespace kerpow::ui
