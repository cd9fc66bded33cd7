#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The display typeface: "Impact" at the given height when it is installed,
// otherwise the compiled-in Bebas Neue Bold (the face of the artwork's
// lettering) at the same cap height. The lookups run once per process.
// Message thread.
juce::Font comicFont (float height);

// The height of the font's capitals, measured from the outline of its "H".
float capitalHeight (const juce::Font& font);

// Draws text in the graphics context's current font, placed in box by its capitals:
// the baseline lies half the capital height below the box's centre, so the capitals
// sit centred upright whatever ascent and descent the platform reads from the font
// file. Across, justification places it as juce::Graphics::drawText does; only its
// horizontal flags count. Message thread; allocates.
void drawDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                      juce::Justification justification, bool useEllipses = false);

} // namespace kerpow::ui
