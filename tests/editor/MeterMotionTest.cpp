/*
 * Checks the settled reading of MeterMotion in lit segments: settledAt holds a steady level for
 * three seconds of 0.01 s updates, then reads getMeter. One test pins the ends, with nothing at or
 * below the foot of the range and every segment from full scale up. The other sweeps -60 to +6 dB
 * in quarter-dB steps, checking the reading never drops and noting where each segment first reads
 * whole.
 */
#include "editor/ArtLayout.h"
#include "editor/DisplayScales.h"
#include "editor/MeterMotion.h"

#include <gtest/gtest.h>

#include <vector>

using kerpow::ui::ArtLayout;
using kerpow::ui::DisplayScales;
using kerpow::ui::MeterMotion;

namespace
{
// The lit segments once a steady level has settled.
float settledAt (float levelDb)
{
    MeterMotion meter;
    // The 1e-3 tolerances below assume three seconds is long enough for the motion to settle.
    for (int i = 0; i < 300; ++i)
        meter.update (levelDb, 0.01f);
    return meter.getMeter();
}
} // namespace

TEST (MeterMotion, ShowsNothingAtSilenceAndEverySegmentAtFullScale)
{
    const struct
    {
        const char* what;
        float levelDb, segments;
    } cases[] = {
        { "silence", DisplayScales::silenceDb, 0.0f },
        { "the foot of the range", -DisplayScales::meterRangeDb, 0.0f },
        { "below the range", -70.0f, 0.0f },
        { "full scale", 0.0f, (float) ArtLayout::meterSegments },
        { "over full scale", 12.0f, (float) ArtLayout::meterSegments },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (settledAt (c.levelDb), c.segments, 1.0e-3f) << c.what;
}

// Louder never shows less, and each segment lights at its own level inside the range.
TEST (MeterMotion, EachSegmentLightsAtItsOwnLevelWithinTheRange)
{
    // The 1000 dB start stays if a segment never lights, so the 0 dB check below then fails.
    std::vector<float> lightsAt ((size_t) ArtLayout::meterSegments, 1000.0f); // dB where it is first whole
    auto before = 0.0f;
    for (auto level = -60.0f; level <= 6.0f; level += 0.25f)
    {
        const auto shown = settledAt (level);
        EXPECT_GE (shown, before - 1.0e-4f) << level << " dB";
        before = shown;
        // Segment k is whole once the reading reaches k + 1; a reading of 3.0 marks segments 0 to
        // 2, keeping only the lowest level.
        for (size_t k = 0; k < lightsAt.size(); ++k)
            if (shown >= (float) k + 1.0f - 1.0e-3f && lightsAt[k] > level)
                lightsAt[k] = level;
    }
    for (size_t k = 0; k < lightsAt.size(); ++k)
    {
        EXPECT_GT (lightsAt[k], -DisplayScales::meterRangeDb) << "segment " << k;
        EXPECT_LE (lightsAt[k], 0.0f) << "segment " << k;
        if (k > 0)
        {
            // Strictly rising levels mean no two segments light at the same quarter-dB step.
            EXPECT_GT (lightsAt[k], lightsAt[k - 1]) << "segment " << k;
        }
    }
}
