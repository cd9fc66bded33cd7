#include "engine/NoiseGate.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

using kerpow::NoiseGate;
using kerpow::NoiseGateSettings;
using namespace kerpow::test;

namespace
{
constexpr double rate = 48000.0;

// The Heavy channel's gate: threshold -72..-48 dB, 12 dB above the floor, 5 dB hysteresis,
// 0.3 ms open, 25 ms hold, 70 ms close, -90 dB range, floor rising 1.5 dB/s.
constexpr NoiseGateSettings heavy { -72.0f, -48.0f, 12.0f, 5.0f, 0.3f, 25.0f, 70.0f, -90.0f, 1.5f };

NoiseGate makeGate()
{
    NoiseGate gate;
    gate.prepare (rate, heavy);
    return gate;
}

// A signal of constant magnitude (a square wave at Nyquist), so the peak envelope settles exactly
// on the level instead of rippling.
void feedConstant (NoiseGate& gate, double levelDb, int numSamples)
{
    const auto level = (float) dbToGain (levelDb);
    for (int i = 0; i < numSamples; ++i)
        gate.processSample (i % 2 == 0 ? level : -level);
}

int samples (double seconds)
{
    return (int) (seconds * rate);
}
} // namespace

// A fresh gate is open at full gain and its threshold sits at the -72 dB minimum: a steady level
// just above it keeps the gate open, one just below closes it once the 25 ms hold has run out.
TEST (NoiseGate, StartsOpenWithItsThresholdAtTheMinimum)
{
    struct Case
    {
        double levelDb;
        bool staysOpen;
    };
    for (const auto& c : { Case { -71.0, true }, Case { -73.0, false } })
    {
        auto gate = makeGate();
        EXPECT_TRUE (gate.isOpen());
        EXPECT_EQ (gate.getGain(), 1.0f);

        feedConstant (gate, c.levelDb, samples (0.024));
        EXPECT_TRUE (gate.isOpen()) << c.levelDb << " dB, within the hold";
        feedConstant (gate, c.levelDb, samples (0.2));
        EXPECT_EQ (gate.isOpen(), c.staysOpen) << c.levelDb << " dB";
    }
}

TEST (NoiseGate, SilenceHoldsForTheHoldTimeThenClosesToTheRange)
{
    auto gate = makeGate();

    // Open and at full gain for exactly the hold time...
    for (int i = 0; i < 1200; ++i)
    {
        EXPECT_EQ (gate.processSample (0.0f), 0.0f);
        ASSERT_TRUE (gate.isOpen()) << "closed early at sample " << i;
        ASSERT_EQ (gate.getGain(), 1.0f) << "sample " << i;
    }

    // ...then closed on the next sample, the gain falling with the 70 ms close time.
    gate.processSample (0.0f);
    EXPECT_FALSE (gate.isOpen());
    EXPECT_LT (gate.getGain(), 1.0f);

    feedConstant (gate, -200.0, samples (0.07) - 1);
    EXPECT_NEAR (gate.getGain(), std::exp (-1.0), 0.01); // one time constant after closing

    feedConstant (gate, -200.0, samples (2.0));
    EXPECT_NEAR (gainToDb (gate.getGain()), -90.0, 0.01);
    EXPECT_FALSE (gate.isOpen());
}

TEST (NoiseGate, ALoudNoteOpensAClosedGateWithinMilliseconds)
{
    auto gate = makeGate();
    feedConstant (gate, -200.0, samples (1.0));
    ASSERT_FALSE (gate.isOpen());

    const auto note = sine (220.0, rate, samples (0.005), (float) dbToGain (-30.0));
    for (auto x : note)
        gate.processSample (x);

    EXPECT_TRUE (gate.isOpen());
    EXPECT_GT (gate.getGain(), 0.99f); // 0.3 ms open time: settled well within 5 ms
}

TEST (NoiseGate, ASteadyLoudSineKeepsTheGateOpenAtUnityGain)
{
    auto gate = makeGate();
    const auto tone = sine (1000.0, rate, samples (10.0), (float) dbToGain (-20.0));

    for (size_t i = 0; i < tone.size(); ++i)
    {
        const auto y = gate.processSample (tone[i]);
        ASSERT_TRUE (gate.isOpen()) << "sample " << i;
        ASSERT_EQ (y, tone[i]) << "sample " << i;
    }
}

TEST (NoiseGate, HoveringInsideTheHysteresisBandChangesNothing)
{
    // Right after reset the threshold is -72 dB and the opening level -67 dB; a -69.5 dB level
    // lies between them (the slowly rising floor moves the threshold by under 1 dB in 0.5 s).
    auto open = makeGate();
    feedConstant (open, -69.5, samples (0.5));
    EXPECT_TRUE (open.isOpen());
    EXPECT_EQ (open.getGain(), 1.0f);

    auto closed = makeGate();
    feedConstant (closed, -200.0, samples (0.5));
    ASSERT_FALSE (closed.isOpen());
    const auto closedGain = closed.getGain();
    feedConstant (closed, -69.5, samples (0.5));
    EXPECT_FALSE (closed.isOpen());
    EXPECT_LE (closed.getGain(), closedGain);

    // Just above the opening level the same gate opens.
    feedConstant (closed, -66.0, samples (0.01));
    EXPECT_TRUE (closed.isOpen());
}

TEST (NoiseGate, TheFloorClimbsToTheMaximumAndRaisesTheThresholdWithIt)
{
    // After reset a -51 dB signal is far above the -72 dB threshold and passes...
    auto fresh = makeGate();
    feedConstant (fresh, -51.0, samples (0.5));
    EXPECT_TRUE (fresh.isOpen());

    // ...but after 30 s of playing the floor has crept (1.5 dB/s) to its -48 dB ceiling, the
    // threshold is the maximum, and the same -51 dB signal is gated.
    auto played = makeGate();
    const auto tone = sine (330.0, rate, samples (30.0), (float) dbToGain (-20.0));
    for (auto x : tone)
        played.processSample (x);
    EXPECT_NEAR (gainToDb (played.getNoiseFloor()), -48.0, 1.0e-4);
    EXPECT_NEAR (gainToDb (played.getThreshold()), -48.0, 1.0e-4);

    feedConstant (played, -51.0, samples (1.0));
    EXPECT_FALSE (played.isOpen());
    EXPECT_LT (gainToDb (played.getGain()), -85.0); // closed at ~0.13 s, gliding to -90 dB
}

TEST (NoiseGate, ResetReturnsToTheFreshState)
{
    auto gate = makeGate();
    feedConstant (gate, -200.0, samples (1.0));
    ASSERT_FALSE (gate.isOpen());

    gate.reset();
    const auto fresh = makeGate();
    EXPECT_TRUE (gate.isOpen());
    EXPECT_EQ (gate.getGain(), 1.0f);
    EXPECT_EQ (gate.getEnvelope(), 0.0f);
    EXPECT_EQ (gate.getNoiseFloor(), fresh.getNoiseFloor());
}

TEST (NoiseGate, NonFiniteInputActsAsSilenceAndNeverLatches)
{
    auto input = sine (500.0, rate, samples (0.5), (float) dbToGain (-30.0));
    // A pause, so the bad sample arrives while the gate is deciding to close.
    std::fill (input.begin() + samples (0.1), input.end(), 0.0f);
    const auto badAt = (size_t) samples (0.1) + 10;

    for (const auto bad : nonFiniteValues())
    {
        auto withBad = makeGate();
        auto withZero = makeGate();

        for (size_t i = 0; i < input.size(); ++i)
        {
            const auto a = withBad.processSample (i == badAt ? bad : input[i]);
            const auto b = withZero.processSample (i == badAt ? 0.0f : input[i]);
            ASSERT_EQ (a, b) << "sample " << i;
        }
        EXPECT_FALSE (withBad.isOpen());
        EXPECT_TRUE (std::isfinite (withBad.getEnvelope()));
        EXPECT_TRUE (std::isfinite (withBad.getNoiseFloor()));
    }
}
