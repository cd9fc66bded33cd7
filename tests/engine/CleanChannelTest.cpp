#include "engine/CleanChannel.h"
#include "engine/RoomReverb.h"
#include "tests/engine/ChannelTestSupport.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>

using kerpow::CleanChannel;
using namespace kerpow::test;

namespace
{
// A square wave at Nyquist has the same magnitude in every sample, so the compressor's RMS detector
// sees exactly rmsDb.
std::vector<float> nyquistSquare (double rmsDb, size_t samples)
{
    const auto level = (float) dbToGain (rmsDb);
    std::vector<float> square (samples);
    for (size_t i = 0; i < samples; ++i)
        square[i] = i % 2 == 0 ? level : -level;
    return square;
}

// Feeds a steady level of rmsDb for the given time; returns the gain reduction reached, dB.
double feedLevel (CleanChannel& channel, double rmsDb, double seconds, double rate = 48000.0)
{
    runChannel (channel, nyquistSquare (rmsDb, (size_t) (seconds * rate)), 480);
    return channel.getGainReductionDb();
}
} // namespace

// 2.2:1 above -26 dB RMS, with an 8 dB soft knee: nothing below -30 dB, the full ratio above
// -22 dB, and a bend in between without a step at either edge.
TEST (CleanChannel, CompressorHoldsItsRatioAboveTheKneeAndBendsWithoutAStep)
{
    constexpr double ratio = 2.2, stepDb = 0.5;
    auto channel = makeChannel<CleanChannel> (48000.0, 480, false);

    // A staircase up from -40 dB: every step is an attack (15 ms), settled after 0.25 s.
    std::vector<std::pair<double, double>> curve; // input dB, reduction dB
    for (auto levelDb = -40.0; levelDb <= -10.0; levelDb += stepDb)
        curve.emplace_back (levelDb, feedLevel (*channel, levelDb, 0.25));

    const auto reductionAt = [&] (double levelDb) {
        for (const auto& [input, reduction] : curve)
            if (std::abs (input - levelDb) < 1.0e-9)
                return reduction;
        ADD_FAILURE() << "no step at " << levelDb << " dB";
        return 0.0;
    };

    for (const auto levelDb : { -40.0, -35.0, -30.5 })
        EXPECT_NEAR (reductionAt (levelDb), 0.0, 0.01) << levelDb << " dB, below the knee";
    EXPECT_LT (reductionAt (-29.0), -0.01) << "the knee starts 4 dB below the threshold";

    // Above the knee the output rises by 1 dB for every 2.2 dB of input.
    for (const auto& [low, high] : { std::pair { -21.5, -16.0 }, std::pair { -20.0, -10.0 } })
    {
        const auto outputRise = (high + reductionAt (high)) - (low + reductionAt (low));
        EXPECT_NEAR (outputRise, (high - low) / ratio, 0.02) << low << " to " << high << " dB";
    }

    // No step anywhere: between neighbouring levels the reduction grows by at most what the full
    // ratio takes from 0.5 dB, and it never shrinks.
    const auto steepest = stepDb * (1.0 - 1.0 / ratio);
    for (size_t k = 1; k < curve.size(); ++k)
    {
        const auto change = curve[k - 1].second - curve[k].second;
        EXPECT_GE (change, -0.005) << "at " << curve[k].first << " dB";
        EXPECT_LE (change, steepest + 0.01) << "at " << curve[k].first << " dB";
    }
}

// What the compressor reports is what it applies: a steady tone at Nyquist passes every later stage
// of the channel without a model linearly (the edge path's low-pass has its zero there), so above
// the knee the output rises by 1 dB for every 2.2 dB of input.
TEST (CleanChannel, CompressorAppliesTheReductionItReports)
{
    const auto settledOutputDb = [] (double levelDb) {
        auto channel = makeChannel<CleanChannel> (48000.0, 480, false);
        const auto out = runChannel (*channel, nyquistSquare (levelDb, 24000), 480);
        return 20.0 * std::log10 (rms (out.dry.data() + 19200, 4800));
    };
    EXPECT_NEAR (settledOutputDb (-10.0) - settledOutputDb (-20.0), 10.0 / 2.2, 0.02);
}

// The same bits whatever the blocks: the compressor's passes, the room's look-ahead and the
// cabinet carry nothing that depends on where a block ends.
TEST (CleanChannel, GivesTheSameBitsAtAnyBlockSize)
{
    const auto input = pluckedNotes (48000.0, 1.0);
    auto whole = makeChannel<CleanChannel> (48000.0, 512, false);
    const auto expected = runChannel (*whole, input, 512);
    ASSERT_GT (peakOf (expected.left), 0.01f);
    for (const int blockSize : { 1, 7, 64, 333 })
    {
        auto channel = makeChannel<CleanChannel> (48000.0, 512, false);
        const auto out = runChannel (*channel, input, blockSize);
        EXPECT_EQ (out.left, expected.left) << "blocks of " << blockSize;
        EXPECT_EQ (out.right, expected.right) << "blocks of " << blockSize;
    }
}

// A finite but enormous burst (its square is past a float's range) is squeezed hard, then the
// compressor lets go as from any loud passage: the channel plays on, as one that never saw it.
TEST (CleanChannel, AnEnormousFiniteBurstLeavesTheCompressorWorking)
{
    auto input = pluckedNotes (48000.0, 3.0);
    const auto reference = runChannel (*makeChannel<CleanChannel> (48000.0, 480, false), input, 480);
    const auto burst = nyquistSquare (400.0, 480); // 1e20
    std::copy (burst.begin(), burst.end(), input.begin());
    const auto out = runChannel (*makeChannel<CleanChannel> (48000.0, 480, false), input, 480);

    for (const auto v : out.left)
        ASSERT_TRUE (std::isfinite (v));
    const auto lastSecond = (int) out.left.size() - 48000;
    const auto level = rms (out.dry.data() + lastSecond, 48000),
               expected = rms (reference.dry.data() + lastSecond, 48000);
    ASSERT_GT (expected, 1.0e-3);
    EXPECT_NEAR (20.0 * std::log10 (level / expected), 0.0, 1.0);
}

// Less reduction is a release: after 200 ms all but 1/e of the change is done. (The 6 ms RMS
// detector adds a few milliseconds of its own, within the tolerance.)
TEST (CleanChannel, CompressorReleasesWithA200MillisecondTimeConstant)
{
    auto settled = makeChannel<CleanChannel> (48000.0, 480, false);
    feedLevel (*settled, -6.0, 2.0);
    const auto finalReduction = feedLevel (*settled, -16.0, 3.0);

    auto channel = makeChannel<CleanChannel> (48000.0, 480, false);
    const auto startReduction = feedLevel (*channel, -6.0, 2.0);
    ASSERT_LT (startReduction, finalReduction - 4.0);

    const auto reduction = feedLevel (*channel, -16.0, 0.2);
    EXPECT_NEAR ((reduction - finalReduction) / (startReduction - finalReduction), std::exp (-1.0), 0.03);
}

// Silence in gives exactly silence out: the edge path's bias is cancelled exactly, and nothing
// else in the chain (without a model) produces a sample from nothing.
TEST (CleanChannel, SilenceGivesExactSilenceWithoutAModel)
{
    auto channel = makeChannel<CleanChannel> (48000.0, 256, false);
    const auto out = runChannel (*channel, std::vector<float> (48000, 0.0f), 256);
    EXPECT_EQ (peakOf (out.left), 0.0f);
    EXPECT_EQ (peakOf (out.right), 0.0f);
    EXPECT_EQ (CleanChannel::edgeCurve (0.2f), 0.19766083f);
}

// Both sides are the dry signal plus the room; the room is all that differs. After the notes
// stop, what is left is the room's tail dying away.
TEST (CleanChannel, SidesDifferOnlyByTheReverb)
{
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto channel = makeChannel<CleanChannel> (rate, 128, true);
        auto input = pluckedNotes (rate, 1.0);
        input.resize (input.size() + (size_t) (rate * 1.5), 0.0f);
        const auto out = runChannel (*channel, input, 128);
        ASSERT_EQ (out.dry.size(), input.size());

        kerpow::RoomReverb room;
        room.prepare (rate, 1.6f, 5200.0f, 1.0f, 16.0f);
        std::vector<float> wetLeft (input.size(), 0.0f), wetRight (input.size(), 0.0f);
        room.process (out.dry.data(), wetLeft.data(), wetRight.data(), (int) input.size(), 0.12f);

        for (size_t i = 0; i < input.size(); ++i)
        {
            // Not bit for bit: the compiler may fuse the room's multiply-add.
            ASSERT_NEAR (out.left[i], out.dry[i] + wetLeft[i], 1.0e-7f) << rate << " Hz, sample " << i;
            ASSERT_NEAR (out.right[i], out.dry[i] + wetRight[i], 1.0e-7f) << rate << " Hz, sample " << i;
        }

        EXPECT_GT (rms (out.dry.data(), (int) rate), 1.0e-3);
        EXPECT_NE (out.left, out.right);

        // Early in the silence the room still rings; it has decayed a second later.
        const auto start = (int) (rate * 1.2), late = (int) (rate * 2.2), span = (int) (rate * 0.2);
        const auto early = rms (wetLeft.data() + start, span);
        EXPECT_GT (early, 1.0e-5);
        EXPECT_LT (rms (wetLeft.data() + late, span), early * dbToGain (-20.0));
    }
}

TEST (CleanChannel, ResetReturnsToTheSameStartingState)
{
    expectResetRestartsIdentically<CleanChannel>();
}
