#include "engine/CleanChannel.h"
#include "engine/RoomReverb.h"
#include "tests/engine/ChannelTestSupport.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

using kerpow::CleanChannel;
using namespace kerpow::test;


// The compressor's static curve: 2.2:1 above -26 dB RMS with an 8 dB soft knee.
TEST (CleanChannel, CompressorSettlesOnItsStaticCurve)
{
    struct Case
    {
        double rmsDb, expectedReductionDb;
    };
    const Case cases[] {
        { -16.0, 10.0 * -6.0 / 11.0 },          // 10 dB over: 4.55 dB of the excess remains
        { -23.0, 49.0 * -6.0 / 11.0 / 16.0 },   // 3 dB over, inside the knee
        { -29.0, 1.0 * -6.0 / 11.0 / 16.0 },    // 3 dB under, at the knee's lower edge
        { -40.0, 0.0 },
    };

    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        auto channel = makeChannel<CleanChannel> (rate, 512, false);
        // A 1 kHz sine: its RMS is the amplitude / sqrt 2.
        const auto input = sine (1000.0, rate, (int) rate * 2, (float) (std::sqrt (2.0) * dbToGain (c.rmsDb)));
        runChannel (*channel, input, 512);
        EXPECT_NEAR (channel->getGainReductionDb(), c.expectedReductionDb, 0.1) << c.rmsDb << " dB RMS";
    }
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
