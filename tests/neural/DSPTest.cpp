/*
 * Tests the base model class. It covers the channel-count check at construction and the starting
 * state before any reset. It also covers the pass-through process, how warmUp and reset drive the
 * virtual hooks, and the metadata setters with their flags. A subclass logs every block size set
 * and every frame count processed. The file ends with WeightCursor's handling of reads past the
 * end.
 */
#include "neural/DSP.h"
#include "neural/WeightCursor.h"

#include "tests/neural/ThrownMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kerpow::test::thrownMessage;

// Records how the base class drives a model: block size changes and every process call.
class RecordingModel : public neural::DSP
{
public:
    // One input, one output at 48000; the warm-up sample count is whatever the test passes in.
    explicit RecordingModel (int warmUp) : DSP (1, 1, 48000.0), warmUpSamples (warmUp) {}

    // Logs only the frame count and writes nothing, so the tests see how often and with what sizes
    // the base class calls it.
    void process (const float* const*, float* const*, int numFrames) noexcept override
    {
        frameCounts.push_back (numFrames);
    }
    int warmUpSampleCount() const override { return warmUpSamples; }
    void setMaxBlockSize (int n) override
    {
        // Forwarding to the base keeps getMaxBlockSize in step with the logged sizes.
        DSP::setMaxBlockSize (n);
        blockSizesSet.push_back (n);
    }

    int warmUpSamples;
    std::vector<int> frameCounts;
    std::vector<int> blockSizesSet;
};

TEST (DSP, RejectsChannelCountsBelowOne)
{
    for (const auto& [inputs, outputs] : std::vector<std::pair<int, int>> { { 0, 1 }, { 1, 0 }, { -1, 2 } })
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { neural::DSP (inputs, outputs, 48000.0); }),
                   "Channel counts must be positive")
            << inputs << " in, " << outputs << " out";
}

TEST (DSP, StartsWithoutRateBlockSizeOrMetadata)
{
    // The constructor's rate is only the expected rate; the model reports no sample rate of its
    // own until reset.
    const neural::DSP model (1, 2, -1.0);
    EXPECT_EQ (model.getExpectedSampleRate(), -1.0);
    EXPECT_EQ (model.getNumInputChannels(), 1);
    EXPECT_EQ (model.getNumOutputChannels(), 2);
    EXPECT_FALSE (model.getHaveSampleRate());
    EXPECT_EQ (model.getSampleRate(), -1.0);
    EXPECT_EQ (model.getMaxBlockSize(), 0);
    EXPECT_TRUE (model.getWarmUpOnReset());
    EXPECT_FALSE (model.getHasLoudness());
    EXPECT_FALSE (model.getHasInputLevel());
    EXPECT_FALSE (model.getHasOutputLevel());
}

TEST (DSP, BaseProcessCopiesSharedChannelsAndSilencesTheRest)
{
    const std::vector<float> in0 { 1.0f, -2.0f, 3.0f }, in1 { 7.0f, 8.0f, 9.0f };
    {
        neural::DSP oneToTwo (1, 2, 48000.0);
        std::vector<float> out0 (3, 5.0f), out1 (3, 5.0f);
        const float* inputs[] = { in0.data() };
        float* outputs[] = { out0.data(), out1.data() };
        // Outputs start at 5 so that both the copied first channel and the zeroed second channel
        // show up.
        oneToTwo.process (inputs, outputs, 3);
        EXPECT_EQ (out0, in0);
        EXPECT_EQ (out1, std::vector<float> (3, 0.0f));
    }
    {
        neural::DSP twoToOne (2, 1, 48000.0);
        std::vector<float> out0 (3, 5.0f);
        const float* inputs[] = { in0.data(), in1.data() };
        float* outputs[] = { out0.data() };
        // The second input has no matching output and is dropped.
        twoToOne.process (inputs, outputs, 3);
        EXPECT_EQ (out0, in0);
    }
    {
        neural::DSP inPlace (1, 1, 48000.0);
        std::vector<float> buffer = in0;
        float* channels[] = { buffer.data() };
        // Passing the same buffer as input and output leaves it unchanged.
        inPlace.process (channels, channels, 3);
        EXPECT_EQ (buffer, in0);
    }
}

TEST (DSP, WarmUpFeedsWholeBlocksUntilTheCountIsReached)
{
    RecordingModel model (250);
    model.setMaxBlockSize (100);
    model.warmUp();
    // 250 samples with 100-frame blocks take three full blocks (300 frames), never a partial block
    // of 50.
    EXPECT_EQ (model.frameCounts, (std::vector<int> { 100, 100, 100 }));
}

TEST (DSP, WarmUpWithoutSamplesStillSetsADefaultBlockSize)
{
    RecordingModel model (0);
    model.warmUp();
    EXPECT_TRUE (model.frameCounts.empty());
    // With no block size set, warmUp first sets 4096 even though it processes nothing.
    EXPECT_EQ (model.getMaxBlockSize(), 4096);
    EXPECT_EQ (model.blockSizesSet, std::vector<int> { 4096 });

    RecordingModel needsSamples (5000);
    needsSamples.warmUp();
    // 5000 samples take two 4096-frame blocks, 8192 frames in total.
    EXPECT_EQ (needsSamples.frameCounts, (std::vector<int> { 4096, 4096 }));
}

TEST (DSP, ResetStoresRateAndBlockSizeAndWarmsUpOnlyWhenAsked)
{
    RecordingModel quiet (10);
    quiet.setWarmUpOnReset (false);
    // reset stores the rate and sets the block size exactly once; with warm-up turned off, nothing
    // is processed.
    quiet.reset (44100.0, 64);
    EXPECT_TRUE (quiet.getHaveSampleRate());
    EXPECT_EQ (quiet.getSampleRate(), 44100.0);
    EXPECT_EQ (quiet.getMaxBlockSize(), 64);
    EXPECT_EQ (quiet.blockSizesSet, std::vector<int> { 64 });
    EXPECT_TRUE (quiet.frameCounts.empty());

    RecordingModel warming (10);
    warming.reset (48000.0, 64);
    // Warm-up is on by default: 10 samples round up to one 64-frame block.
    EXPECT_EQ (warming.frameCounts, std::vector<int> { 64 });
}

TEST (DSP, MetadataSettersSetTheirFlags)
{
    neural::DSP model (1, 1, 48000.0);
    model.setInputLevel (-3.5);
    EXPECT_TRUE (model.getHasInputLevel());
    // The level is read back as a float, so it is compared against -3.5f.
    EXPECT_EQ (model.getInputLevel(), -3.5f);
    EXPECT_FALSE (model.getHasOutputLevel());
    EXPECT_FALSE (model.getHasLoudness());

    model.setLoudness (-20.25);
    model.setOutputLevel (12.1);
    EXPECT_TRUE (model.getHasLoudness());
    EXPECT_EQ (model.getLoudness(), -20.25);
    EXPECT_TRUE (model.getHasOutputLevel());
    EXPECT_EQ (model.getOutputLevel(), 12.1f);
}

TEST (WeightCursor, ReadsInOrderAndNeverPastTheEnd)
{
    const std::vector<float> weights { 1.5f, -2.0f, 3.0f };
    neural::WeightCursor cursor (weights);
    EXPECT_EQ (cursor.next(), 1.5f);
    EXPECT_EQ (cursor.next(), -2.0f);
    EXPECT_EQ (cursor.remaining(), 1u);
    EXPECT_EQ (cursor.next(), 3.0f);
    EXPECT_TRUE (cursor.atExactEnd());
    EXPECT_FALSE (cursor.overran());

    // Reads past the end return 0 and count as requested but not consumed: 3 consumed, 5
    // requested.
    EXPECT_EQ (cursor.next(), 0.0f);
    EXPECT_EQ (cursor.next(), 0.0f);
    EXPECT_TRUE (cursor.overran());
    EXPECT_FALSE (cursor.atExactEnd());
    EXPECT_EQ (cursor.consumed(), 3u);
    EXPECT_EQ (cursor.requested(), 5u);
    EXPECT_EQ (cursor.size(), 3u);
}
} // namespace
