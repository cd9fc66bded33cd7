/*
 * Tests for CabinetImpulse. They check that normalisationGain lifts a response's in-band level to
 * 0 dB whatever level the response is stored at. They check that fromWav keeps the first channel
 * of a float or PCM WAV, keeps the file's rate, normalises the samples, reads non-finite samples
 * as 0, and turns unreadable bytes into a one-sample unit impulse at the channel rate. They also
 * check that a PartitionedConvolution loaded through loadInto plays back the stored response. Two
 * helpers run a signal through a convolution block by block and copy the stored samples out.
 */
#include "engine/CabinetImpulse.h"
#include "tests/engine/TestSignals.h"
#include "tests/engine/WavBytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using kerpow::CabinetImpulse;
using namespace kerpow::test;

namespace
{
// Processes the signal in place, one block at a time; the last block can be shorter, e.g. 600
// samples in blocks of 64 give nine full blocks and one of 24. The signal is taken by value, so
// the caller's copy is left as it was, while the convolution's state carries from one call to the
// next.
std::vector<float> convolve (kerpow::PartitionedConvolution& convolution, std::vector<float> signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        float* channel = signal.data() + start;
        const auto n = std::min ((size_t) blockSize, signal.size() - start);
        convolution.process (channel, channel, (int) n);
    }
    return signal;
}

// Copies channel 0 of the stored response into a vector, so tests can index it and compare it as a
// whole.
std::vector<float> samplesOf (const CabinetImpulse& impulse)
{
    const auto* p = impulse.samples.getReadPointer (0);
    return { p, p + impulse.samples.getNumSamples() };
}
} // namespace

TEST (CabinetImpulse, AFlatResponseIsBroughtToZeroDecibelsInTheBand)
{
    struct Case
    {
        std::string name;
        std::vector<float> impulse;
        double rate, expectedGain;
    };
    // Each expected gain is the inverse of the single tap's magnitude, whatever the tap's sign,
    // delay, length or rate: 0.5 or -0.5 gives 2, and 0.1 gives 10.
    const std::vector<Case> cases {
        { "flat -6 dB", taps (7200, { { 0, 0.5f } }), 48000.0, 2.0 },
        { "flat -6 dB, delayed", taps (7200, { { 37, 0.5f } }), 48000.0, 2.0 },
        { "flat -6 dB at 44.1 kHz", taps (100, { { 0, -0.5f } }), 44100.0, 2.0 },
        { "flat -20 dB", taps (10, { { 3, 0.1f } }), 96000.0, 10.0 },
    };
    ASSERT_EQ (cases.size(), 4u);

    for (const auto& c : cases)
        EXPECT_NEAR (CabinetImpulse::normalisationGain (c.impulse.data(), (int) c.impulse.size(), c.rate),
                     c.expectedGain, c.expectedGain * 1.0e-6)
            << c.name;
}

TEST (CabinetImpulse, TheGainCancelsTheStoredLevelOfAnyResponse)
{
    // A decaying noise burst: a spectrum far from flat.
    auto impulse = noise (4000, 1.0f, 99u);
    for (size_t i = 0; i < impulse.size(); ++i)
        impulse[i] *= (float) std::exp (-(double) i / 600.0);

    // The gain for the response as stored. Scaling the response by level must divide its gain by
    // level, so gain times level has to come back to this value within 1e-4 of it.
    const auto reference = CabinetImpulse::normalisationGain (impulse.data(), (int) impulse.size(), 48000.0);

    for (const auto level : { 0.01f, 0.5f, 4.0f })
    {
        auto scaled = impulse;
        for (auto& v : scaled)
            v *= level;
        EXPECT_NEAR (CabinetImpulse::normalisationGain (scaled.data(), (int) scaled.size(), 48000.0) * level, reference,
                     reference * 1.0e-4)
            << "stored at x" << level;
    }
}

TEST (CabinetImpulse, ReadsTheFirstChannelOfFloatAndPcmFiles)
{
    // A 32-bit float file at 48 kHz with one 0.25 tap, plus a NaN at sample 5 and an infinity at
    // sample 6. It is read for a 44.1 kHz channel to show that the file's own rate is the one
    // kept.
    const auto floatWav = wavBytes ({ taps (7200, { { 0, 0.25f },
                                                    { 5, std::numeric_limits<float>::quiet_NaN() },
                                                    { 6, std::numeric_limits<float>::infinity() } }) },
                                    48000.0, 32);
    const auto fromFloat = CabinetImpulse::fromWav (floatWav.getData(), floatWav.getSize(), 44100.0);
    ASSERT_FALSE (fromFloat.isUnitImpulse);
    EXPECT_EQ (fromFloat.sampleRate, 48000.0);
    ASSERT_EQ (fromFloat.samples.getNumChannels(), 1);
    ASSERT_EQ (fromFloat.samples.getNumSamples(), 7200);
    // A flat -12 dB response normalised to 0 dB; the bad samples in the file read as 0.
    const auto floatSamples = samplesOf (fromFloat);
    EXPECT_NEAR (floatSamples[0], 1.0f, 1.0e-6f);
    EXPECT_EQ (floatSamples[5], 0.0f);
    EXPECT_EQ (floatSamples[6], 0.0f);

    // A two-channel 16-bit file: the left channel has one 0.5 tap, the right has 0.9 at samples 0
    // and 1. Only the left channel may survive, so sample 0 normalises to 1 and sample 1 stays 0.
    const auto pcmWav = wavBytes ({ taps (300, { { 0, 0.5f } }), taps (300, { { 0, 0.9f }, { 1, 0.9f } }) }, 44100.0, 16);
    const auto fromPcm = CabinetImpulse::fromWav (pcmWav.getData(), pcmWav.getSize(), 48000.0);
    ASSERT_FALSE (fromPcm.isUnitImpulse);
    EXPECT_EQ (fromPcm.sampleRate, 44100.0);
    ASSERT_EQ (fromPcm.samples.getNumChannels(), 1);
    ASSERT_EQ (fromPcm.samples.getNumSamples(), 300);
    EXPECT_NEAR (fromPcm.samples.getSample (0, 0), 1.0f, 1.0e-6f);
    EXPECT_EQ (fromPcm.samples.getSample (0, 1), 0.0f); // the right channel is not mixed in
}

TEST (CabinetImpulse, UnreadableBytesGiveAUnitImpulseAtTheChannelRate)
{
    const std::string text = "RIFF? no, just some text that is not a wave file at all";
    const auto empty = wavBytes ({ std::vector<float>() }, 48000.0);
    auto truncated = wavBytes ({ taps (64, { { 0, 1.0f } }) }, 48000.0);
    // Keeps only the first 20 bytes of a 64-frame file, so the header is cut short.
    truncated.setSize (20);

    struct Case
    {
        std::string name;
        const void* data;
        size_t size;
    };
    const std::vector<Case> cases {
        { "text", text.data(), text.size() },
        { "null", nullptr, 100 },
        { "no bytes", text.data(), 0 },
        { "a WAV without frames", empty.getData(), empty.getSize() },
        { "a truncated header", truncated.getData(), truncated.getSize() },
    };
    ASSERT_EQ (cases.size(), 5u);

    for (const auto& c : cases)
    {
        // No case uses 88.2 kHz, so the fallback's rate can only come from this argument.
        const auto impulse = CabinetImpulse::fromWav (c.data, c.size, 88200.0);
        EXPECT_TRUE (impulse.isUnitImpulse) << c.name;
        EXPECT_EQ (impulse.sampleRate, 88200.0) << c.name;
        ASSERT_EQ (impulse.samples.getNumSamples(), 1) << c.name;
        EXPECT_EQ (impulse.samples.getSample (0, 0), 1.0f) << c.name;
    }
}

TEST (CabinetImpulse, TheConvolutionPlaysTheNormalisedResponse)
{
    const auto wav = wavBytes ({ taps (400, { { 0, 0.5f }, { 3, -0.25f }, { 150, 0.125f }, { 399, 0.0625f } }) },
                               48000.0);
    auto impulse = CabinetImpulse::fromWav (wav.getData(), wav.getSize(), 48000.0);
    ASSERT_FALSE (impulse.isUnitImpulse);
    const auto expected = samplesOf (impulse);
    ASSERT_EQ (expected.size(), 400u);

    kerpow::PartitionedConvolution convolution;
    impulse.loadInto (convolution, 48000.0, 64);

    // A unit impulse in 600 samples: the output must be the stored response for its 400 samples
    // and zero for the 200 after, so nothing may spill past the response's end.
    const auto out = convolve (convolution, taps (600, { { 0, 1.0f } }), 64);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], i < expected.size() ? expected[i] : 0.0f, 1.0e-5f) << "sample " << i;

    // The fallback passes sound unchanged.
    kerpow::PartitionedConvolution passThrough;
    // The fallback is loaded at 44.1 kHz with blocks of 100; 1000 samples of noise must come out
    // within 1e-5 of what went in.
    CabinetImpulse::fromWav (nullptr, 0, 44100.0).loadInto (passThrough, 44100.0, 100);
    const auto signal = noise (1000, 0.5f);
    const auto passed = convolve (passThrough, signal, 100);
    for (size_t i = 0; i < signal.size(); ++i)
        ASSERT_NEAR (passed[i], signal[i], 1.0e-5f) << "sample " << i;
}
