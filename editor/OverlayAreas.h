#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// Everything each fixed element of the overlay draws, in art pixels: the rectangle
// the scene reports dirty when the element changes and the one painting tests
// against the clip region. Shared by the scene, its painter and its renderer.
struct OverlayAreas
{
    static juce::Rectangle<float> knobArea (int index) noexcept;
    static juce::Rectangle<float> eyeArea (int index) noexcept;
    // The meter, its glow and the text in the mouth.
    static juce::Rectangle<float> displayArea() noexcept;
    // Within it, the lit segments and the peak mark, and the text.
    static juce::Rectangle<float> meterArea() noexcept;
    static juce::Rectangle<float> textArea() noexcept;
    // Everything meter segment index draws when fully lit.
    static juce::Rectangle<float> litSegmentArea (int index) noexcept;
    // A channel button's picture at any pop and press, its glow rings and hover wash.
    static juce::Rectangle<float> buttonArea (bool heavy) noexcept;
};

} // namespace kerpow::ui
