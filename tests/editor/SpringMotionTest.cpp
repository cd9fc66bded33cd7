#include "editor/SpringMotion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kerpow::ui;

TEST (SpringMotion, CriticalStepIsIndependentOfHowTimeIsSplit)
{
    float x1 = 3.0f, v1 = -2.0f;
    criticalStep (x1, v1, 10.0f, 14.0f, 0.05f);

    float x2 = 3.0f, v2 = -2.0f;
    for (int i = 0; i < 5; ++i)
        criticalStep (x2, v2, 10.0f, 14.0f, 0.01f);

    EXPECT_NEAR (x1, x2, 1.0e-4f);
    EXPECT_NEAR (v1, v2, 1.0e-3f);

    // Settles on the target without overshoot when starting at rest.
    float x = 0.0f, v = 0.0f, highest = 0.0f;
    for (int i = 0; i < 200; ++i)
    {
        criticalStep (x, v, 1.0f, 30.0f, 0.01f);
        highest = std::max (highest, x);
    }
    EXPECT_NEAR (x, 1.0f, 1.0e-5f);
    EXPECT_LE (highest, 1.0f + 1.0e-6f);
}

TEST (SpringMotion, SpringStepSubStepsAndIgnoresNonPositiveTime)
{
    float x = 0.0f, v = 2.4f;
    springStep (x, v, 0.0f, 17.0f, 0.22f, 0.0f);
    springStep (x, v, 0.0f, 17.0f, 0.22f, -1.0f);
    EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (v, 2.4f);

    // One long step equals the same time in frames of exactly 1/240 s.
    float a = 0.0f, va = 2.4f, b = 0.0f, vb = 2.4f;
    springStep (a, va, 0.0f, 17.0f, 0.22f, 4.0f / 240.0f);
    for (int i = 0; i < 4; ++i)
        springStep (b, vb, 0.0f, 17.0f, 0.22f, 1.0f / 240.0f);
    EXPECT_NEAR (a, b, 1.0e-6f);

    // An underdamped pop overshoots and rings down.
    float lowest = 0.0f;
    for (int i = 0; i < 300; ++i)
    {
        springStep (x, v, 0.0f, 17.0f, 0.22f, 0.01f);
        lowest = std::min (lowest, x);
    }
    EXPECT_LT (lowest, -0.01f);
    EXPECT_NEAR (x, 0.0f, 1.0e-3f);
}

TEST (SpringMotion, ApproachNeverOvershoots)
{
    float x = 0.0f;
    approach (x, 10.0f, 3.0f, 0.1f);
    EXPECT_FLOAT_EQ (x, 3.0f);
    approach (x, 10.0f, 35.0f, 0.05f); // rate * dt >= 1 jumps to the target
    EXPECT_FLOAT_EQ (x, 10.0f);
}
