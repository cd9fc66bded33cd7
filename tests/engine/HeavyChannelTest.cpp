/*
 * Tests the Heavy channel end to end through the shared helpers: makeChannel builds and prepares a
 * channel at a rate and block size, and runChannel feeds a mono input in blocks and returns the
 * left and right outputs. One test rebuilds the expected no-model output by hand from the cabinet
 * WAV, a 40 Hz high-pass and a fixed gain. The others check that both sides match at two rates,
 * that hiss after playing is gated away, and that a reset channel starts again exactly as before.
 */
#include "engine/CabinetImpulse.h"
#include "engine/HeavyChannel.h"
#include "tests/engine/ChannelTestSupport.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

using kerpow::HeavyChannel;
using namespace kerpow::test;

namespace
{
// Reads a file from the resources directory beside the test data directory. A missing file fails
// the calling test through EXPECT_TRUE but still returns an empty block, so the later ASSERTs on
// the cabinet stop that test.
juce::MemoryBlock resourceBytes (const char* fileName)
{
    juce::MemoryBlock bytes;
    const auto file = juce::File (KERPOW_TEST_DATA_DIR).getChildFile ("../../resources").getChildFile (fileName);
    EXPECT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
    return bytes;
}
} // namespace

// Without a model the channel is linear: gate (open), cabinet, 40 Hz high-pass and +1.5 dB.
TEST (HeavyChannel, WithoutAModelIsTheNormalisedCabinetTheLowCutAndOnePointFiveDecibels)
{
    constexpr double rate = 48000.0;
    auto channel = makeChannel<HeavyChannel> (rate, 256, false);

    const auto input = sine (1000.0, rate, 9600, 0.25f);
    const auto out = runChannel (*channel, input, 256);

    const auto bytes = resourceBytes ("heavy_cab.wav");
    // The reference decodes the same WAV at the channel's rate, so the expected output uses the
    // impulse the channel itself should use.
    auto cabinet = kerpow::CabinetImpulse::fromWav (bytes.getData(), bytes.getSize(), rate);
    ASSERT_FALSE (cabinet.isUnitImpulse);
    ASSERT_EQ (cabinet.sampleRate, rate);
    const auto* ir = cabinet.samples.getReadPointer (0);
    const auto irLength = cabinet.samples.getNumSamples();
    ASSERT_GT (irLength, 1000);

    kerpow::Biquad lowCut;
    lowCut.setHighPass (rate, 40.0, 0.7071);
    // +1.5 dB as a linear gain: 10^(1.5/20) = 10^0.075, about 1.189.
    const auto trim = std::pow (10.0, 0.075);

    ASSERT_EQ (out.left.size(), input.size());
    double peak = 0.0, worst = 0.0;
    for (int i = 0; i < (int) input.size(); ++i)
    {
        double convolved = 0.0;
        // Direct convolution limited both by the impulse length and by the samples seen so far, so
        // the reference starts from silence like a freshly prepared channel.
        for (int k = 0; k <= std::min (i, irLength - 1); ++k)
            convolved += (double) ir[k] * input[(size_t) (i - k)];
        // The high-pass runs once per sample, in order, so its state carries over between samples.
        const auto expected = trim * (float) lowCut.processSample ((float) convolved);
        peak = std::max (peak, std::abs (expected));
        worst = std::max (worst, std::abs (expected - out.left[(size_t) i]));
    }
    EXPECT_GT (peak, 0.05);
    // The bound scales with the peak, making it a relative error of 1e-4 (-80 dB).
    EXPECT_LT (worst, 1.0e-4 * peak);
}

// Whatever happens inside (resampling, model, gate), the two sides carry the same samples.
TEST (HeavyChannel, WritesTheSameSignalToBothSides)
{
    // Blocks of 100 are smaller than the prepared 128, so the channel is also run with blocks that
    // do not fill its maximum.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto channel = makeChannel<HeavyChannel> (rate, 128, true);
        const auto input = pluckedNotes (rate, 1.0);
        const auto out = runChannel (*channel, input, 100);

        ASSERT_EQ (out.left.size(), input.size());
        EXPECT_GT (rms (out.left.data(), (int) out.left.size()), 1.0e-3) << rate;
        EXPECT_EQ (out.left, out.right) << rate;
    }
}

// A hiss floor at -80 dBFS after playing is gated down by 90 dB: no audible output remains.
TEST (HeavyChannel, SilenceAfterPlayingIsGatedAway)
{
    constexpr double rate = 48000.0;
    auto channel = makeChannel<HeavyChannel> (rate, 256, false);

    auto input = sine (220.0, rate, 24000, 0.3f);
    const auto hiss = noise (72000, 1.0e-4f);
    input.insert (input.end(), hiss.begin(), hiss.end());
    const auto out = runChannel (*channel, input, 256);

    // Playing is measured over 0.25 to 0.5 s, the second half of the 0.5 s sine. The tail covers
    // 1.75 to 2 s, which starts 60000 samples (1.25 s) after the sine ends.
    const auto playing = rms (out.left.data() + 12000, 12000);
    const auto tail = rms (out.left.data() + 84000, 12000); // 1.25 s after the notes stopped
    EXPECT_GT (playing, 0.05);
    const auto hissLevel = rms (hiss.data(), (int) hiss.size());
    // -85 dB leaves 5 dB of margin below the gate's -90 dB range.
    EXPECT_LT (tail, hissLevel * dbToGain (-85.0)) << "the gate's range is -90 dB";
}

TEST (HeavyChannel, ResetReturnsToTheSameStartingState)
{
    expectResetRestartsIdentically<HeavyChannel>();
}
