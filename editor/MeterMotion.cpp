#include "editor/MeterMotion.h"

#include "editor/ArtLayout.h"
#include "editor/DisplayScales.h"
#include "editor/OverlayAreas.h"
#include "editor/SpringMotion.h"

#include <algorithm>
#include <cmath>

namespace kerpow::ui
{

void MeterMotion::update (float levelDb, float dt) noexcept
{
    constexpr auto segments = (float) ArtLayout::meterSegments;
    const auto target = DisplayScales::meterFraction (levelDb) * segments;
    if (target > meter)
        meter += (target - meter) * std::min (28.0f * dt, 1.0f);
    else
        meter = std::max (meter - 7.0f * dt, target);

    if (meter >= peak)
    {
        peak = meter;
        peakHoldTime = 0.8f;
    }
    else
    {
        peakHoldTime -= dt;
        if (peakHoldTime <= 0.0f)
            peak = std::max (peak - 5.0f * dt, meter);
    }

    approach (glow, meter / segments, 10.0f, dt);
}

void MeterMotion::show (const juce::String& text, bool slowFrame, DrawnState& drawn, DirtyAreas& dirty) const
{
    // The glow reaches across the mouth: it moves on slow frames only, where the segments and the
    // text repaint their own smaller areas on every frame. A glow change of 0.005 moves its
    // brightest pixel by under half a level.
    if (slowFrame && std::abs (glow - drawn.meterGlow) > 0.005f)
    {
        drawn.meter = meter;
        drawn.peak = peak;
        drawn.meterGlow = glow;
        drawn.text = text;
        dirty.add (OverlayAreas::displayArea());
        return;
    }
    if (std::abs (meter - drawn.meter) > 0.01f || std::abs (peak - drawn.peak) > 0.01f)
    {
        drawn.meter = meter;
        drawn.peak = peak;
        dirty.add (OverlayAreas::meterArea());
    }
    if (text != drawn.text)
    {
        drawn.text = text;
        dirty.add (OverlayAreas::textArea());
    }
}

} // namespace kerpow::ui
