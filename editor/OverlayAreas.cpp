#include "editor/OverlayAreas.h"

#include "editor/ArtLayout.h"
#include "editor/OverlayShapes.h"

namespace kerpow::ui
{

juce::Rectangle<float> OverlayAreas::knobArea (int index) noexcept
{
    // The pointer's shadow and the highlight ring reach past the knob.
    const auto& knob = ArtLayout::knobs[(size_t) index];
    return squareAround (knob.cx, knob.cy, knob.radius + 22.0f);
}

juce::Rectangle<float> OverlayAreas::eyeArea (int index) noexcept
{
    // The lids close from beyond the eyeball.
    const auto& eye = ArtLayout::eyes[(size_t) index];
    return squareAround (eye.cx, eye.cy, eye.radius + 10.0f);
}

juce::Rectangle<float> OverlayAreas::displayArea() noexcept
{
    return ArtLayout::displayArea.rect().getUnion (ArtLayout::meterGlowArea.rect());
}

juce::Rectangle<float> OverlayAreas::meterArea() noexcept
{
    return litSegmentArea (0).getUnion (litSegmentArea (ArtLayout::meterSegments - 1));
}

juce::Rectangle<float> OverlayAreas::textArea() noexcept
{
    // The text's box and its shadow's, with room for glyphs reaching past them.
    const auto box = ArtLayout::displayText.rect();
    return box.getUnion (box.translated (2.0f, 3.0f)).expanded (6.0f);
}

juce::Rectangle<float> OverlayAreas::litSegmentArea (int index) noexcept
{
    // The segment with its glow.
    return { ArtLayout::segmentLeft (index) - 11.0f, ArtLayout::segmentTop (index) - 11.0f, 41.0f,
             ArtLayout::segmentHeight (index) + 22.0f };
}

juce::Rectangle<float> OverlayAreas::buttonArea (bool heavy) noexcept
{
    return (heavy ? ArtLayout::heavyRepaintArea : ArtLayout::cleanRepaintArea).rect();
}

} // namespace kerpow::ui
