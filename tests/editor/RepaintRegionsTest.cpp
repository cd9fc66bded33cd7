/*
 * Checks collectRepaintRegions against a table of dirty float areas. A helper seeds the output
 * with a stale region, converts the areas at the given scale inside a fixed 768 by 512 window, and
 * returns the regions as a vector. Each case compares the exact list and also checks that no two
 * returned regions intersect.
 */
#include "editor/RepaintRegions.h"

#include <gtest/gtest.h>

#include <vector>

using kerpow::ui::collectRepaintRegions;

namespace
{
using Area = juce::Rectangle<float>;
using Region = juce::Rectangle<int>;

std::vector<Region> collect (std::initializer_list<Area> areas, float scale)
{
    juce::Array<Area> dirty;
    for (const auto& a : areas)
        dirty.add (a);
    juce::Array<Region> regions;
    // None of the expected lists contains this region, so every case also proves that the output
    // array is cleared rather than appended to.
    regions.add ({ 1, 1, 1, 1 }); // left from an earlier frame: must go
    // The last two cases clip against this window: 760..800 by 500..540 plus a margin of 2 becomes
    // 758..768 by 498..512, which is 10 by 14.
    collectRepaintRegions (dirty, scale, { 0, 0, 768, 512 }, regions);
    return { regions.begin(), regions.end() };
}
} // namespace

TEST (RepaintRegions, CoverEachAreaWithAMarginAndJoinOnlyWhatOverlaps)
{
    const struct
    {
        const char* what;
        std::initializer_list<Area> dirty;
        float scale;
        std::vector<Region> regions;
    } cases[] = {
        { "nothing dirty", {}, 0.5f, {} },
        // 10.5..30.5 at half scale is 5.25..15.25: whole pixels 5..16, then 2 around.
        { "one area, scaled out to whole pixels", { { 10.5f, 10.5f, 20.0f, 20.0f } }, 0.5f, { { 3, 3, 15, 15 } } },
        { "apart stay apart", { { 0, 0, 10, 10 }, { 100, 100, 10, 10 } }, 1.0f, { { 0, 0, 12, 12 }, { 98, 98, 14, 14 } } },
        { "margins that meet join", { { 10, 10, 10, 10 }, { 23, 10, 10, 10 } }, 1.0f, { { 8, 8, 27, 14 } } },
        // The third meets only the second; their union then reaches the first.
        { "a union that reaches a kept region takes it too",
          { { 30, 9, 10, 10 }, { 0, 0, 10, 10 }, { 5, 0, 30, 2 } },
          1.0f,
          { { 0, 0, 42, 21 } } },
        { "outside the window: none", { { 900, 900, 10, 10 } }, 1.0f, {} },
        { "across the edge: cut to the window", { { 760, 500, 40, 40 } }, 1.0f, { { 758, 498, 10, 14 } } },
    };
    for (const auto& c : cases)
    {
        const auto regions = collect (c.dirty, c.scale);
        EXPECT_EQ (regions, c.regions) << c.what;
        for (size_t i = 0; i < regions.size(); ++i)
            for (size_t j = i + 1; j < regions.size(); ++j)
                EXPECT_FALSE (regions[i].intersects (regions[j])) << c.what;
    }
}
