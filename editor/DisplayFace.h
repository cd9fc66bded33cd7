#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The display typeface: "Impact" at the given height when it is installed,
// otherwise the compiled-in Bebas Neue Bold (the face of the artwork's
// lettering) at the same cap height, drawn from the font file's own tables so
// that it is shaped and spaced alike on every platform (FontFileTypeface).
// The lookups run once per process.
// Message thread.
juce::Font comicFont (float height);

// The height of the font's capitals, measured from the outline of its "H".
float capitalHeight (const juce::Font& font);

// Draws text in the graphics context's current font in box, as juce::Graphics::drawText
// does. The compiled-in face is placed upright by its own design's line box, measured from
// its capitals, so it sits alike on every platform: Windows' own reading of the font file
// takes a taller line box than Linux's, which would move centred text down there. Across,
// justification places it as drawText does; upright, only centring is supported for the
// compiled-in face. Message thread; allocates.
void drawDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                      juce::Justification justification, bool useEllipses = false);

// drawDisplayText in colour over its shadow: the same text in shadowColour, moved by shadowOffset
// (art pixels, down and to the right). Message thread; allocates.
void drawShadowedDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                              juce::Colour colour, juce::Colour shadowColour, juce::Point<float> shadowOffset,
                              juce::Justification justification, bool useEllipses = false);

} // namespace kerpow::ui
