/*
 * Eases each knob's pointer toward its control's angle and its highlight ring toward lit or unlit,
 * then copies both into the drawn state and reports the knob's area when either has moved past its
 * threshold. adopt sets every pointer straight onto its target with zero velocity, so it belongs
 * before the first update.
 */
#include "editor/KnobMotion.h"

#include "editor/DisplayScales.h"

#include "editor/OverlayAreas.h"

#include <cmath>

namespace kerpow::ui
{

void KnobMotion::adopt (const OverlayInput& input) noexcept
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].angle = { DisplayScales::pointerAngle (input.knobPosition[i]), 0.0f };
}

void KnobMotion::update (const OverlayInput& input, float dt, DrawnState& drawn, DirtyAreas& dirty)
{
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = knobs[i];
        criticalStep (knob.angle.value, knob.angle.velocity, DisplayScales::pointerAngle (input.knobPosition[i]), 30.0f,
                      dt);

        // A knob is focused while hovered or dragged; -1 in either field matches no index.
        const auto focused = input.hoveredKnob == (int) i || input.draggedKnob == (int) i;
        criticalStep (knob.highlight.value, knob.highlight.velocity, focused ? 1.0f : 0.0f, 14.0f, dt);

        // Both take the new value together, so neither lags behind a repaint.
        const auto turned = std::abs (knob.angle.value - drawn.knobAngle[i]) > 0.02f;
        const auto lit = std::abs (knob.highlight.value - drawn.knobHighlight[i]) > 0.002f;
        if (turned || lit)
        {
            drawn.knobAngle[i] = knob.angle.value;
            drawn.knobHighlight[i] = knob.highlight.value;
            dirty.add (OverlayAreas::knobArea ((int) i));
        }
    }
}

} // namespace kerpow::ui
