#pragma once

#include "editor/DrawnState.h"

namespace kerpow::ui
{

// The level meter in the mouth: its lit segments rise fast and fall slowly, the
// peak mark holds for a moment before it falls, and the glow behind follows the
// level. Message thread, no allocation.
class MeterMotion
{
public:
    // Follows the output level (dB) for dt seconds.
    void update (float levelDb, float dt) noexcept;

    // Draws anew what moved past what is drawn (the segments and peak on every
    // frame, the glow on slow frames only, the text when it changes) and reports
    // its area. Copying a text may allocate.
    void show (const juce::String& text, bool slowFrame, DrawnState& drawn, DirtyAreas& dirty) const;

    float getMeter() const noexcept { return meter; } // lit segments, 0..12
    float getPeak() const noexcept { return peak; }
    float getGlow() const noexcept { return glow; } // 0..1

private:
    float meter = 0.0f;
    float peak = 0.0f;
    float peakHoldTime = 0.0f;
    float glow = 0.0f;
};

} // namespace kerpow::ui
