#pragma once

#include "editor/ArtLayout.h"
#include "editor/ComicOverlay.h"

#include <cmath>
#include <functional>

namespace kerpow::ui::test
{

// Feeds a seeded overlay a snapshot at a fixed frame step and keeps the dirty
// rectangles of the last frame; onStep, when set, runs after every step.
struct OverlayDriver
{
    explicit OverlayDriver (juce::int64 seed = 1234) : overlay (juce::Random (seed)) {}

    void step (float dt = frame)
    {
        dirty.clearQuick();
        overlay.update (input, dt, dirty);
        input.changedKnob = -1;
        if (onStep)
            onStep();
    }

    void run (float seconds, float dt = frame)
    {
        const auto frames = (int) std::lround (seconds / dt);
        for (int i = 0; i < frames; ++i)
            step (dt);
    }

    bool dirtyCovers (juce::Rectangle<float> area) const
    {
        for (const auto& d : dirty)
            if (d.contains (area))
                return true;
        return false;
    }

    bool dirtyHasWholeArt() const { return dirtyCovers (ArtLayout::bounds()); }

    static constexpr float frame = 0.01f;

    ComicOverlay overlay;
    OverlayInput input;
    juce::Array<juce::Rectangle<float>> dirty;
    std::function<void()> onStep;
};

} // namespace kerpow::ui::test
