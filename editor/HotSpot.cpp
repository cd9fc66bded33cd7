/*
 * Gives the clickable area a pointing-hand cursor and a non-opaque, see-through body.
 */
#include "editor/HotSpot.h"

namespace kerpow::ui
{

HotSpot::HotSpot (const juce::String& name) : juce::Button (name)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setOpaque (false);
}

} // namespace kerpow::ui
