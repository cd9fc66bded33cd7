#include "engine/PitchDetector.h"
#include "tests/engine/Plucks.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kerpow;
using namespace kerpow::test;

namespace
{
double centsBetween (double measured, double expected)
{
    return 1200.0 * std::log2 (measured / expected);
}
} // namespace

// One window of a steady tone, from a low B to the top of the range, at three rates: the raw
// estimate, before any smoothing, is already well within a cent.
TEST (PitchDetector, OneWindowOfASteadyToneIsWithinATenthOfACent)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        PitchDetector detector;
        detector.prepare (rate);
        for (const double frequency : { 30.87, 55.0, 146.83, 440.0, 1318.51, 1396.0 })
        {
            detector.reset();
            const auto tone = sine (frequency, rate, detector.getWindowSize() * 2, 0.2f);
            detector.process (tone.data(), (int) tone.size());
            const auto estimate = detector.analyse();
            ASSERT_TRUE (estimate.found()) << frequency << " Hz at " << rate;
            EXPECT_NEAR (centsBetween (estimate.frequencyHz, frequency), 0.0, 0.1) << frequency << " Hz at " << rate;
            EXPECT_GT (estimate.clarity, 0.95f);
        }
    }
}

// A note whose fundamental is weaker than its second and third partials still reads as itself,
// not an octave up.
TEST (PitchDetector, StrongOvertonesDoNotMoveTheOctave)
{
    constexpr double rate = 48000.0;
    PitchDetector detector;
    detector.prepare (rate);
    const int n = detector.getWindowSize() * 2;
    std::vector<float> note ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        note[(size_t) i] = (float) (0.05 * std::sin (2.0 * pi * 82.41 * t) + 0.2 * std::sin (2.0 * pi * 164.82 * t + 1.0)
                                    + 0.15 * std::sin (2.0 * pi * 247.23 * t + 2.0));
    }
    detector.process (note.data(), n);
    const auto estimate = detector.analyse();
    ASSERT_TRUE (estimate.found());
    EXPECT_NEAR (centsBetween (estimate.frequencyHz, 82.41), 0.0, 1.0);
}

// Silence finds nothing; white noise finds nothing clear; a NaN or infinity in the stream is
// taken as silence and leaves the next estimate untouched.
TEST (PitchDetector, SilenceNoiseAndNonFiniteSamples)
{
    PitchDetector detector;
    detector.prepare (48000.0);
    EXPECT_FALSE (detector.analyse().found());
    EXPECT_LE (detector.analyse().levelDb, -100.0f);

    const auto hiss = noise (detector.getWindowSize(), 0.3f);
    detector.process (hiss.data(), (int) hiss.size());
    const auto fromNoise = detector.analyse();
    EXPECT_TRUE (! fromNoise.found() || fromNoise.clarity < 0.8f) << fromNoise.frequencyHz;

    auto tone = sine (196.0, 48000.0, detector.getWindowSize() * 2, 0.2f);
    tone[100] = std::numeric_limits<float>::quiet_NaN();
    tone[200] = std::numeric_limits<float>::infinity();
    detector.process (tone.data(), (int) tone.size());
    const auto estimate = detector.analyse();
    ASSERT_TRUE (estimate.found());
    EXPECT_NEAR (centsBetween (estimate.frequencyHz, 196.0), 0.0, 0.1);
}
