/*
 * Checks the room that makeRoom builds at 48 kHz: its eight line lengths, their feedback gains and
 * the pre-delay; when the first output reaches each side; how different the two sides are and how
 * fast the tail falls; that a mix of 0 leaves the outputs as they were; that block size and reset
 * change no bits; and that non-finite input acts as silence. Each helper run sends one mono input
 * through process in blocks and writes into left and right buffers that start at zero, so what
 * ends up in them is what the room adds.
 */
#include "engine/RoomReverb.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>

#include <array>

using kerpow::RoomReverb;
using namespace kerpow::test;

namespace
{
constexpr double rate = 48000.0;

// The Clean channel's room.
RoomReverb makeRoom()
{
    RoomReverb room;
    room.prepare (rate, 1.6f, 5200.0f, 1.0f, 16.0f);
    return room;
}

struct Response
{
    std::vector<float> left, right;
};

// The last block is shorter whenever blockSize does not divide the input: 12000 samples in blocks
// of 511 give 23 full blocks and one of 247.
Response respond (RoomReverb& room, const std::vector<float>& input, int blockSize, float mix = 1.0f)
{
    Response r { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        room.process (input.data() + start, r.left.data() + start, r.right.data() + start, n, mix);
    }
    return r;
}

std::vector<float> impulse (int numSamples)
{
    std::vector<float> v ((size_t) numSamples, 0.0f);
    v[0] = 1.0f;
    return v;
}

int firstNonZero (const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

// Seconds become sample indices at the fixed 48 kHz rate, rounded down, and the RMS covers [from,
// to): 0.05 to 0.5 s is samples 2400 up to 24000.
double energy (const std::vector<float>& v, double fromSeconds, double toSeconds)
{
    const auto from = (int) (fromSeconds * rate), to = (int) (toSeconds * rate);
    return rms (v.data() + from, to - from);
}
} // namespace

TEST (RoomReverb, LineLengthsAndFeedbackGainsAt48k)
{
    const auto room = makeRoom();
    const std::array<int, 8> lengths { 1521, 1790, 2011, 2270, 2587, 2932, 3230, 3537 };

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (room.getLineLength (i), lengths[(size_t) i]) << "line " << i;
        // 60 dB of decay in 1.6 s: 10^(-3 length / (1.6 x 48000)) per pass.
        EXPECT_NEAR (room.getFeedbackGain (i), std::pow (10.0, -3.0 * lengths[(size_t) i] / (1.6 * rate)), 1.0e-6);
    }
    EXPECT_NEAR (room.getFeedbackGain (0), 0.8721, 5.0e-5);
    EXPECT_NEAR (room.getFeedbackGain (7), 0.7275, 5.0e-5);
    // 16 ms at 48 kHz is 768 samples.
    EXPECT_EQ (room.getPreDelayLength(), 768);
}

TEST (RoomReverb, FirstOutputArrivesAfterPreDelayPlusShortestLine)
{
    auto room = makeRoom();
    const auto r = respond (room, impulse (6000), 256);

    // 16 ms of pre-delay (768) + line 0 (1521): the loop reads before it writes.
    EXPECT_EQ (firstNonZero (r.left), 768 + 1521);
    // The right taps start with line 1 (1790 samples plus up to 15 of modulation).
    const auto right = firstNonZero (r.right);
    EXPECT_GE (right, 768 + 1790);
    EXPECT_LE (right, 768 + 1790 + 15);
}

TEST (RoomReverb, LeftAndRightDifferAndTheTailDecaysAtTheSetRate)
{
    auto room = makeRoom();
    // An impulse 1.6 s long (76800 samples), which is one full 60 dB decay, fed in blocks of 512.
    const auto r = respond (room, impulse ((int) (1.6 * rate)), 512);

    std::vector<float> difference (r.left.size());
    for (size_t i = 0; i < r.left.size(); ++i)
        difference[i] = r.left[i] - r.right[i];

    const auto sideLevel = energy (difference, 0.05, 0.5);
    const auto leftLevel = energy (r.left, 0.05, 0.5);
    const auto rightLevel = energy (r.right, 0.05, 0.5);
    ASSERT_GT (leftLevel, 0.0);
    ASSERT_GT (rightLevel, 0.0);
    // Uncorrelated sides would give a difference as loud as the sides themselves (x sqrt 2);
    // identical ones would give none.
    EXPECT_GT (sideLevel, 0.7 * std::sqrt (0.5 * (leftLevel * leftLevel + rightLevel * rightLevel)));

    // Feedback gains alone take 30 dB off in 0.8 s; damping and interpolation only add to it.
    const auto drop = gainToDb (energy (r.left, 0.2, 0.4) / energy (r.left, 1.0, 1.2));
    EXPECT_GT (drop, 28.0);
    EXPECT_LT (drop, 40.0);
}

TEST (RoomReverb, MixZeroLeavesTheOutputsUntouched)
{
    auto room = makeRoom();
    const auto input = noise (4096, 0.5f);
    auto left = noise (4096, 0.3f, 7u), right = noise (4096, 0.3f, 8u);
    const auto dryLeft = left, dryRight = right;

    // Noise already sits in the outputs, and the check is exact equality, so at mix 0 process must
    // not even round what is there.
    room.process (input.data(), left.data(), right.data(), 4096, 0.0f);
    EXPECT_EQ (left, dryLeft);
    EXPECT_EQ (right, dryRight);
}

TEST (RoomReverb, BlockSizeDoesNotChangeTheOutputAndResetRestartsIt)
{
    const auto input = noise (12000, 0.5f);

    auto whole = makeRoom();
    // The reference is the whole input as one block; each split run must match it bit for bit.
    const auto reference = respond (whole, input, (int) input.size(), 0.12f);
    ASSERT_EQ (reference.left.size(), input.size());

    // Block sizes of 1, 7 and 511 do not divide 12000, so block edges fall at points the reference
    // never had.
    for (const auto blockSize : { 1, 7, 64, 511 })
    {
        auto split = makeRoom();
        const auto r = respond (split, input, blockSize, 0.12f);
        EXPECT_EQ (r.left, reference.left) << "block size " << blockSize;
        EXPECT_EQ (r.right, reference.right) << "block size " << blockSize;
    }

    // Reset after a run gives the fresh response again (lines, filters and LFOs all restart).
    whole.reset();
    // A block size unlike any used before, so matching the reference shows that reset restores the
    // starting state, whatever the blocking.
    const auto again = respond (whole, input, 333, 0.12f);
    EXPECT_EQ (again.left, reference.left);
    EXPECT_EQ (again.right, reference.right);
}

TEST (RoomReverb, NonFiniteInputActsAsSilenceAndNeverLatches)
{
    auto input = impulse ((int) (0.5 * rate));
    const size_t badAt = 100;

    auto clean = makeRoom();
    auto zeroed = input;
    zeroed[badAt] = 0.0f;
    // The reference has a plain zero where the other runs will have the bad value.
    const auto reference = respond (clean, zeroed, 256);

    for (const auto bad : nonFiniteValues())
    {
        auto room = makeRoom();
        auto withBad = input;
        withBad[badAt] = bad;
        const auto r = respond (room, withBad, 256);
        EXPECT_TRUE (allFinite (r.left) && allFinite (r.right));
        // Exact equality over the whole 0.5 s: one bad sample may leave no trace in the lines,
        // filters or state afterwards.
        EXPECT_EQ (r.left, reference.left);
        EXPECT_EQ (r.right, reference.right);
    }
}
