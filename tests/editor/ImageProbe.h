#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kerpow::ui::test
{

// The four bytes of a pixel in memory order, read through an ARGB software copy.
inline std::array<int, 4> bytesAt (const juce::Image::BitmapData& data, int x, int y)
{
    const auto* p = data.getPixelPointer (x, y);
    return { p[0], p[1], p[2], p[3] };
}

// A software ARGB image cleared to a colour.
inline juce::Image makeCanvas (int width, int height, juce::Colour fill = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    if (! fill.isTransparent())
        image.clear (image.getBounds(), fill);
    return image;
}

inline bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

} // namespace kerpow::ui::test
