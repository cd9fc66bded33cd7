#pragma once

#include "editor/OverlayShapes.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace kerpow::ui
{

// The state of every element that is not repainted on every frame as painting
// draws it: each part changes only together with a dirty rectangle over it, so a
// window that repaints only those rectangles always shows what a full repaint
// would. Moves smaller than a part's threshold wait for a later repaint.
struct DrawnState
{
    struct Button
    {
        float pop = 0.0f, press = 0.0f, hover = 0.0f;
    };

    std::array<float, 3> knobAngle {};          // degrees
    std::array<float, 3> knobHighlight {};      // 0..1
    std::array<juce::Point<float>, 2> pupil {}; // art pixels from each eye's centre, jiggle included
    std::array<float, 2> pupilScale { 1.0f, 1.0f };
    float blinkPhase = -1.0f;
    Button clean, heavy;
    float buttonPulse = 0.0f; // the selected button's glow rings, 0..0.11
    float linkHover = 0.0f;
    float meter = -1.0f, peak = -1.0f; // lit segments
    float meterGlow = -1.0f;
    juce::String text;
    // The drips, drops, splashes and spray move on slow frames only, unless a channel switch's
    // sparks are flying; a drip that starts or lets go shows at once.
    std::vector<Drip> drips;
    std::vector<Particle> particles;
    std::vector<Splash> splashes;
};

// The art-space rectangles whose drawing changed in a frame.
using DirtyAreas = juce::Array<juce::Rectangle<float>>;

} // namespace kerpow::ui
