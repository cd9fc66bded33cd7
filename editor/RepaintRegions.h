#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// The whole window pixels that cover an art-space area at scale window pixels per art pixel.
juce::Rectangle<int> toWindow (juce::Rectangle<float> artArea, float scale);

// The whole pixels inside area: what JUCE excludes from the clip for a rectangle
// under a scaling transform.
juce::Rectangle<int> largestWithin (juce::Rectangle<float> area);

// The window regions to repaint for a frame's dirty art-space areas: each area in
// window pixels with 2 pixels around it for antialiased edges, cut to bounds, and
// areas that overlap joined into their union. JUCE would cut them into many small
// rectangles, and clip every shape it paints against each one. regions is cleared
// first and keeps its storage, so a steady frame does not allocate.
void collectRepaintRegions (const juce::Array<juce::Rectangle<float>>& dirty, float scale, juce::Rectangle<int> bounds,
                            juce::Array<juce::Rectangle<int>>& regions);

} // namespace kerpow::ui
