/*
 * Tests AmpChannel through BareChannel. The cabinet convolution must play the normalised impulse
 * read from a synthetic WAV, and reset must clear its tail. Unreadable or missing cabinet data
 * must pass sound unchanged, latency must come from the model host, and reset must make the output
 * repeat. A non-finite sample in the cabinet must act as a zero. The run helper feeds the input in
 * blocks and collects left and right outputs.
 */
#include "engine/CabinetImpulse.h"
#include "tests/engine/BareChannel.h"
#include "tests/engine/TestSignals.h"
#include "tests/engine/WavBytes.h"

#include <gtest/gtest.h>

using kerpow::AmpChannel;
using kerpow::CabinetImpulse;
using kerpow::test::BareChannel;
using namespace kerpow::test;

namespace
{
struct Stereo
{
    std::vector<float> left, right;
};

Stereo run (AmpChannel& channel, std::vector<float> input, int blockSize)
{
    Stereo out { std::vector<float> (input.size()), std::vector<float> (input.size()) };
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        // The final chunk is shorter: 500 samples at 128 run as 128, 128, 128 and 116.
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        channel.process (input.data() + start, out.left.data() + start, out.right.data() + start, n);
    }
    return out;
}

juce::MemoryBlock cabinetWav()
{
    // A 400-sample mono cabinet at 48 kHz with four nonzero taps; its length is the 400 that the
    // tail checks below expect.
    return wavBytes ({ taps (400, { { 0, 0.5f }, { 7, -0.2f }, { 200, 0.25f }, { 399, 0.1f } }) }, 48000.0);
}

std::vector<float> normalisedCabinet()
{
    const auto wav = cabinetWav();
    // Reads the same bytes through CabinetImpulse::fromWav at the same rate, giving the reference
    // response that the channel should reproduce.
    const auto impulse = CabinetImpulse::fromWav (wav.getData(), wav.getSize(), 48000.0);
    const auto* p = impulse.samples.getReadPointer (0);
    return { p, p + impulse.samples.getNumSamples() };
}
} // namespace

TEST (AmpChannel, TheCabinetPlaysTheNormalisedResponseAndResetClearsItsTail)
{
    const auto expected = normalisedCabinet();
    ASSERT_EQ (expected.size(), 400u);

    BareChannel channel (cabinetWav());
    channel.prepare (48000.0, 128);
    EXPECT_EQ (channel.getLatency(), 0);

    const auto out = run (channel, taps (500, { { 0, 1.0f } }), 128);
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        // A unit impulse must give the normalised response for the first 400 samples and zero for
        // the remaining 100, with left and right exactly equal.
        ASSERT_NEAR (out.left[i], i < expected.size() ? expected[i] : 0.0f, 1.0e-5f) << "sample " << i;
        ASSERT_EQ (out.left[i], out.right[i]);
    }

    // Stop inside the tail, reset, and nothing of the tail comes out.
    run (channel, taps (150, { { 0, 1.0f } }), 128);
    // The preceding 150-sample run stops inside the 400-sample tail, so all-zero output after
    // reset proves the tail was cleared.
    channel.reset();
    const auto after = run (channel, std::vector<float> (500, 0.0f), 128);
    EXPECT_EQ (after.left, std::vector<float> (500, 0.0f));
}

TEST (AmpChannel, AnUnreadableOrMissingCabinetPassesSoundUnchanged)
{
    const std::string notAWav = "not a wave file";
    juce::MemoryBlock bytes (notAWav.data(), notAWav.size());

    BareChannel fromBytes (bytes);
    BareChannel fromMissingResource ({}, "no_such_cabinet_wav");

    for (auto* channel : { &fromBytes, &fromMissingResource })
    {
        channel->prepare (48000.0, 256);
        const auto input = noise (2000, 0.5f);
        const auto out = run (*channel, input, 256);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (out.left[i], input[i], 1.0e-5f) << "sample " << i;
    }
}

TEST (AmpChannel, TheLatencyIsTheModelHostsAndResetRestartsTheResampler)
{
    BareChannel channel (cabinetWav());
    channel.prepare (44100.0, 256);
    // At 44.1 kHz the latency is positive, whereas the 48 kHz test above expects zero.
    EXPECT_GT (channel.getLatency(), 0);
    EXPECT_EQ (channel.getLatency(), channel.getModelHost().latency);

    const auto input = noise (3000, 0.5f);
    const auto first = run (channel, input, 256);
    channel.reset();
    const auto second = run (channel, input, 256);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (second.left[i], first.left[i], 1.0e-6f) << "sample " << i;
}

TEST (AmpChannel, NonFiniteSamplesNeverLingerInTheCabinet)
{
    for (const auto bad : nonFiniteValues())
    {
        BareChannel withBad (cabinetWav()), withZero (cabinetWav());
        withBad.prepare (48000.0, 64);
        withZero.prepare (48000.0, 64);

        auto a = noise (1000, 0.5f);
        auto b = a;
        // The bad value and the zero sit at the same index, and cabinetOnly works in place.
        // Afterwards both buffers must be finite and match within 1e-6.
        a[70] = bad;
        b[70] = 0.0f;
        for (int start = 0; start < 1000; start += 64)
        {
            const auto n = std::min (64, 1000 - start);
            withBad.cabinetOnly (a.data() + start, n);
            withZero.cabinetOnly (b.data() + start, n);
        }
        EXPECT_TRUE (allFinite (a));
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_NEAR (a[i], b[i], 1.0e-6f) << "sample " << i;
    }
}
