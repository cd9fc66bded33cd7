/*
 * Makes the knob a rotary drag slider with no text box that takes mouse hits only within a centred
 * circle.
 */
#include "editor/InvisibleKnob.h"

#include <cmath>

namespace kerpow::ui
{

InvisibleKnob::InvisibleKnob()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setMouseDragSensitivity (220); // pixels of drag for the full range
    setOpaque (false);
}

bool InvisibleKnob::hitTest (int x, int y)
{
    const auto radius = (float) getWidth() * 0.5f;
    // In a 40 x 40 knob, the corner (0, 0) lies about 28 from the centre, beyond the radius of 20,
    // and misses.
    return std::hypot ((float) x - (float) getWidth() * 0.5f, (float) y - (float) getHeight() * 0.5f) <= radius;
}

} // namespace kerpow::ui
