#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "tests/neural/wavenet/A2TestModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using namespace kerpow::test;
using neural::wavenet::a2_fast::A2FastModel;

std::unique_ptr<neural::DSP> generalA2 (int width, const std::vector<float>& weights)
{
    return neural::wavenet::parseWaveNetConfig (a2Config (width), 48000.0)->create (weights, 48000.0);
}

// Float rounding differs between the fused and the general arithmetic; anything structural
// (a wrong tap, a stale ring frame) is orders of magnitude larger.
float tolerance (const std::vector<float>& reference)
{
    return 2e-5f * peakOf (reference) + 1e-6f;
}

TEST (A2FastModel, MatchesTheGeneralWaveNetOverIrregularBlocksAndAfterASecondReset)
{
    for (const int width : { 3, 8 })
    {
        SCOPED_TRACE (width);
        const auto weights = a2Weights (width, 100u + static_cast<unsigned> (width));
        auto fast = fastA2 (width, weights);
        auto general = generalA2 (width, weights);
        EXPECT_EQ (fast->warmUpSampleCount(), 6347);
        EXPECT_EQ (general->warmUpSampleCount(), 6347);

        // Long enough for the longest layer rings (capacity 2048 at this block size) to wrap
        // several times.
        const auto input = testSignal (24000, 5);
        const auto blocks = irregularBlocks (input.size(), 512);
        fast->reset (48000.0, 512);
        general->reset (48000.0, 512);
        const auto expected = runBlocks (*general, input, blocks);
        const auto actual = runBlocks (*fast, input, blocks);
        ASSERT_EQ (actual.size(), input.size());
        ASSERT_GT (peakOf (expected), 0.02f);
        EXPECT_LE (maxAbsDifference (actual, expected), tolerance (expected));

        // The second reset refills the histories from the snapshots instead of running silence;
        // it must land in the same state as the first, full warm-up.
        const auto smallerBlocks = irregularBlocks (input.size(), 300);
        fast->reset (48000.0, 300);
        general->reset (48000.0, 300);
        const auto expectedAgain = runBlocks (*general, input, smallerBlocks);
        const auto actualAgain = runBlocks (*fast, input, smallerBlocks);
        EXPECT_LE (maxAbsDifference (actualAgain, expectedAgain), tolerance (expected));
        EXPECT_LE (maxAbsDifference (actualAgain, actual), tolerance (expected));
    }
}

// Counts the blocks it processes, to tell a full warm-up from a refill.
template <int W>
class CountingFastModel : public A2FastModel<W>
{
public:
    using A2FastModel<W>::A2FastModel;

    void process (const float* const* input, float* const* output, int numFrames) noexcept override
    {
        ++calls;
        A2FastModel<W>::process (input, output, numFrames);
    }

    int calls = 0;
};

TEST (A2FastModel, OnlyTheFirstWarmUpRunsSilence)
{
    CountingFastModel<3> model (a2Weights (3, 1), -1.0);
    model.reset (48000.0, 100);
    EXPECT_EQ (model.calls, 64); // ceil (6347 / 100) full blocks
    model.reset (48000.0, 100);
    EXPECT_EQ (model.calls, 64);
    model.warmUp();
    EXPECT_EQ (model.calls, 64);
}

TEST (A2FastModel, ALargerBlockThanPreparedGrowsTheBuffersAndSilencesTheHistories)
{
    const auto weights = a2Weights (8, 21);
    const auto input = testSignal (200, 9);

    A2FastModel<8> grown (weights, -1.0);
    grown.reset (48000.0, 64);
    const auto actual = runInBlocks (grown, input, 200);
    EXPECT_EQ (grown.getMaxBlockSize(), 200);

    // The same as a model prepared for 200 frames whose histories were never warmed.
    A2FastModel<8> silent (weights, -1.0);
    silent.setWarmUpOnReset (false);
    silent.reset (48000.0, 200);
    const auto expected = runInBlocks (silent, input, 200);
    ASSERT_GT (peakOf (expected), 0.0f);
    EXPECT_EQ (actual, expected);
}

} // namespace
