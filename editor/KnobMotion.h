#pragma once

#include "editor/ArtLayout.h"
#include "editor/DrawnState.h"
#include "editor/OverlayInput.h"
#include "editor/SpringMotion.h"

#include <array>

namespace kerpow::ui
{

struct KnobAnimation
{
    Eased angle;     // degrees, 0 pointing up, clockwise positive
    Eased highlight; // 0..1
};

// The knob pointers swing to their controls' positions, and a ring lights up
// round the knob under the mouse or in the hand. Message thread, no allocation.
class KnobMotion
{
public:
    // Points every pointer at its control at once, as when the editor opens.
    void adopt (const OverlayInput& input) noexcept;

    // Eases each pointer and ring for dt seconds; a knob that moves past what is
    // drawn is drawn anew and its area reported.
    void update (const OverlayInput& input, float dt, DrawnState& drawn, DirtyAreas& dirty);

    const KnobAnimation& get (int index) const noexcept { return knobs[(size_t) index]; }

private:
    std::array<KnobAnimation, ArtLayout::numKnobs> knobs {};
};

} // namespace kerpow::ui
