#include "engine/OnePoleSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using kerpow::OnePoleSmoother;

// A glide covers all but 1/e of a step in its time constant, at any update rate; the retention
// factor describes the same glide from the other side; a snap lands exactly on the target.
TEST (OnePoleSmoother, CoversAllButOneOverEOfAStepInItsTimeConstantAndSnaps)
{
    struct Case
    {
        double rate, seconds;
    };
    for (const auto& c : { Case { 48000.0, 0.030 }, Case { 44100.0, 0.020 }, Case { 96000.0 / 32.0, 0.040 } })
    {
        OnePoleSmoother glide { 1.0f, 3.0f, OnePoleSmoother::coefficientFor (c.rate, c.seconds) };
        const auto steps = (int) std::lround (c.rate * c.seconds);
        for (int k = 0; k < steps; ++k)
            glide.next();
        EXPECT_NEAR ((glide.target - glide.current) / 2.0, std::exp (-1.0), 1.0e-3) << c.rate << " Hz";
        EXPECT_NEAR (OnePoleSmoother::retentionFor (c.rate, c.seconds), 1.0f - glide.coefficient, 1.0e-6f);
    }

    OnePoleSmoother gain;
    EXPECT_EQ (gain.next(), 1.0f); // defaults: 1, 1, 1
    gain.target = 0.5f;
    gain.snapToTarget();
    EXPECT_EQ (gain.current, 0.5f);
    EXPECT_EQ (gain.next(), 0.5f);
}
