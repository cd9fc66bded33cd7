/*
 * Turns a frame's dirty art-space rectangles into window-pixel repaint regions. toWindow scales
 * each one and rounds it outward, and collectRepaintRegions pads, clips and merges the results
 * until no two kept regions intersect. largestWithin rounds the other way, inward.
 */
#include "editor/RepaintRegions.h"

#include <cmath>

namespace kerpow::ui
{

juce::Rectangle<int> toWindow (juce::Rectangle<float> artArea, float scale)
{
    return (artArea * scale).getSmallestIntegerContainer();
}

juce::Rectangle<int> largestWithin (juce::Rectangle<float> area)
{
    // Each edge rounds inward, so x from 1.2 to 5.8 gives 2 to 5.
    return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()), (int) std::ceil (area.getY()),
                                                     (int) std::floor (area.getRight()),
                                                     (int) std::floor (area.getBottom()));
}

void collectRepaintRegions (const juce::Array<juce::Rectangle<float>>& dirty, float scale, juce::Rectangle<int> bounds,
                            juce::Array<juce::Rectangle<int>>& regions)
{
    regions.clearQuick();
    for (const auto& area : dirty)
    {
        // Example: area (10,10,4,4) at scale 2 becomes (20,20,8,8) and is expanded to
        // (18,18,12,12) before being cut to bounds; an area wholly outside bounds is dropped.
        auto region = toWindow (area, scale).expanded (2).getIntersection (bounds);
        if (region.isEmpty())
            continue;
        // A union may reach one kept earlier: start the search again until none meets it.
        for (int i = 0; i < regions.size();)
        {
            if (regions.getReference (i).intersects (region))
            {
                region = region.getUnion (regions.getReference (i));
                regions.remove (i);
                i = 0;
            }
            else
            {
                ++i;
            }
        }
        // Each merge restarts the scan, so the region added here meets none of the kept ones.
        regions.add (region);
    }
}

} // namespace kerpow::ui
