#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours every drawn element of the editor uses besides opaque white and black; the painted
// artwork is made from the same palette.
namespace kerpow::ui::palette
{
inline const juce::Colour ink { 0xff151012 };   // outlines, text, pupils
inline const juce::Colour paper { 0xfff7e7c9 }; // light fills: tooltip, display text
inline const juce::Colour cream { 0xfff3dcb3 }; // warm light fills: eyes, lids
inline const juce::Colour hot { 0xffff5a1c };   // red-orange accents and glows
inline const juce::Colour mouth { 0xff1c0503 }; // the dark inside of the mouth, and words' shadows
} // namespace kerpow::ui::palette
