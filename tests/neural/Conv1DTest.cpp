/*
 * Tests a dilated, grouped 1-D convolution by checking its output against hand-worked sums and
 * against a double-precision evaluation of the defining sum. Each test sets weights through a
 * WeightCursor, then sizes the history with setMaxBlockSize, and only then calls process; process
 * leaves n valid columns at the left of getOutput. The tests also pin the order in which weights
 * are read. They check that block splits and history rewinds leave results unchanged, and that
 * restoreState behaves like an endless repeat of the captured frame. The last test checks that
 * process, captureState and restoreState allocate nothing once set up.
 */
#include "neural/Conv1D.h"
#include "neural/Conv1x1.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace
{
// Seeded so every run draws the same values in [-1, 1); callers pass more than a layer reads and
// never check that the cursor ends exactly.
std::vector<float> randomWeights (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);
    for (auto& v : values)
        v = distribution (generator);
    return values;
}

// Runs signal (channels x frames) through conv in consecutive blocks of the given sizes (cycled),
// and returns the concatenated output. Also reports whether the history rewound at least once.
Eigen::MatrixXf runInBlocks (neural::Conv1D& conv, const Eigen::MatrixXf& signal, const std::vector<int>& blockSizes,
                             bool& rewound)
{
    Eigen::MatrixXf result (conv.getOutChannels(), signal.cols());
    rewound = false;
    Eigen::Index start = 0;
    for (size_t b = 0; start < signal.cols(); ++b)
    {
        // The next size in the cycle, clipped to the frames left; sizes { 16 } over 600 frames
        // give 37 blocks of 16 and a last block of 8.
        const int n = static_cast<int> (std::min<Eigen::Index> (blockSizes[b % blockSizes.size()], signal.cols() - start));
        const int before = conv.getHistory().getWritePos();
        conv.process (signal.middleCols (start, n), n);
        // A plain block moves the write position forward by exactly n, so any other value means
        // the history moved its writing point back during this block.
        rewound = rewound || conv.getHistory().getWritePos() != before + n;
        // Only the first n output columns belong to this block; the rest may hold earlier data.
        result.middleCols (start, n) = conv.getOutput().leftCols (n);
        start += n;
    }
    return result;
}

// The defining sum, evaluated frame by frame in double with zeros before the first frame.
Eigen::MatrixXf directConvolution (const neural::Conv1D& conv, const Eigen::MatrixXf& signal)
{
    const int kernelSize = conv.getKernelSize();
    Eigen::MatrixXd result (conv.getOutChannels(), signal.cols());
    for (Eigen::Index t = 0; t < signal.cols(); ++t)
    {
        // Starts from the bias when the layer has one; without bias getBias is empty, so the sum
        // starts from zero.
        Eigen::VectorXd sum = conv.getBias().size() > 0 ? conv.getBias().cast<double>().eval()
                                                        : Eigen::VectorXd::Zero (conv.getOutChannels());
        for (int k = 0; k < kernelSize; ++k)
        {
            // Tap k reaches back (kernelSize - 1 - k) * dilation frames, so the last tap meets the
            // current frame; with kernel 3 and dilation 2, taps 0, 1, 2 meet t-4, t-2, t.
            const Eigen::Index source = t - static_cast<Eigen::Index> (kernelSize - 1 - k) * conv.getDilation();
            if (source >= 0)
                sum += conv.getWeights()[static_cast<size_t> (k)].cast<double>() * signal.col (source).cast<double>();
        }
        result.col (t) = sum;
    }
    return result.cast<float>();
}

TEST (Conv1D, DilatedTapsReachBackAndStartFromSilence)
{
    // Arguments follow the order of Shape's fields: 1 in, 1 out, kernel 3, no bias, dilation 2, 1
    // group.
    neural::Conv1D conv (1, 1, 3, false, 2, 1);
    const std::vector<float> weights { 100, 10, 1 }; // w0 meets x(t-4), w1 x(t-2), w2 x(t)
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    ASSERT_TRUE (cursor.atExactEnd());
    conv.setMaxBlockSize (8);
    // The furthest tap reaches back (3 - 1) * 2 = 4 frames.
    EXPECT_EQ (conv.getHistory().getLookback(), 4);

    Eigen::MatrixXf input (1, 6);
    input << 1, 2, 3, 4, 5, 6;
    conv.process (input, 6);
    Eigen::MatrixXf expected (1, 6);
    // Frame 4 sums x(4) = 5, 10 * x(2) = 30 and 100 * x(0) = 100; before frame 2 the older taps
    // meet only the zeros the history starts with.
    expected << 1, 2, 3 + 10, 4 + 20, 5 + 30 + 100, 6 + 40 + 200;
    EXPECT_EQ (conv.getOutput().leftCols (6), expected);
}

TEST (Conv1D, ReadsGroupsOutputsInputsWithTheTapFastestThenTheBias)
{
    // Two groups each map 2 inputs to 1 output over 2 taps, so 2 * 2 * 2 = 8 weights plus 2 biases
    // are read, leaving the eleventh value unread.
    neural::Conv1D conv (4, 2, 2, true, 1, 2);
    std::vector<float> weights (11);
    std::iota (weights.begin(), weights.end(), 1.0f);
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    EXPECT_EQ (cursor.consumed(), 10u);

    ASSERT_EQ (conv.getWeights().size(), 2u);
    Eigen::MatrixXf tap0 (2, 4), tap1 (2, 4);
    // Channels outside an output's group get zero columns, so each tap is kept as a full 2 x 4
    // matrix.
    tap0 << 1, 3, 0, 0, //
        0, 0, 5, 7;
    tap1 << 2, 4, 0, 0, //
        0, 0, 6, 8;
    EXPECT_EQ (conv.getWeights()[0], tap0);
    EXPECT_EQ (conv.getWeights()[1], tap1);
    EXPECT_EQ (conv.getBias(), Eigen::Vector2f (9, 10));

    // Frame 0 meets only tap 1; frame 1 meets tap 1 and, through tap 0, frame 0.
    conv.setMaxBlockSize (2);
    Eigen::MatrixXf input (4, 2);
    input << 1, 0, //
        0, 0,      //
        0, 1,      //
        0, 0;
    conv.process (input, 2);
    Eigen::MatrixXf hand (2, 2);
    hand << 2 + 9, 1 + 9, // row 0: tap1 * x0(t) + tap0 * x0(t-1)
        10, 6 + 10;       // row 1: tap1 * x2(t)
    EXPECT_EQ (conv.getOutput(), hand);
}

TEST (Conv1D, OneChannelPerGroupKeepsWeightOrderAndResults)
{
    neural::Conv1D conv (2, 2, 2, false, 3, 2);
    const std::vector<float> weights { 1, 2, 3, 4 }; // channel 0 taps 0 and 1, then channel 1
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    ASSERT_TRUE (cursor.atExactEnd());
    conv.setMaxBlockSize (5);

    Eigen::MatrixXf input (2, 5);
    input << 1, 0, 0, 1, 0, //
        0, 1, 0, 0, 0;
    conv.process (input, 5);
    Eigen::MatrixXf hand (2, 5);
    hand << 2, 0, 0, 2 + 1, 0, // x(t) * 2 + x(t-3) * 1
        0, 4, 0, 0, 3;         // x(t) * 4 + x(t-3) * 3
    EXPECT_EQ (conv.getOutput(), hand);
}

// Fields follow the Conv1D constructor's argument order.
struct Shape
{
    int in, out, kernelSize;
    bool bias;
    int dilation, groups;
};

// 600 frames against a 16-frame maximum force the history to rewind. The whole-block run only has
// to match the double reference within 1e-5, but splits into single frames or uneven sizes must
// match it exactly.
TEST (Conv1D, BlockSizesDoNotChangeTheOutputAcrossRewinds)
{
    const int maxBlock = 16;
    const std::vector<Shape> shapes {
        { 3, 4, 3, true, 5, 1 },   // dense, dilated
        { 16, 16, 3, true, 8, 1 }, // the embedded layer width
        { 4, 4, 2, false, 7, 4 },  // one channel per group
        { 4, 6, 2, true, 3, 2 },   // two groups
        { 2, 3, 1, true, 1, 1 },   // no lookback at all
        { 5, 25, 2, true, 3, 1 },  // output rows in every kernel path: 16 + 8 + 1
    };
    for (const auto& s : shapes)
    {
        SCOPED_TRACE (::testing::Message()
                      << s.in << "->" << s.out << " k" << s.kernelSize << " d" << s.dilation << " g" << s.groups);
        neural::Conv1D conv (s.in, s.out, s.kernelSize, s.bias, s.dilation, s.groups);
        const auto weights = randomWeights (1000, 7);
        neural::WeightCursor cursor (weights);
        conv.setWeights (cursor);

        // Eigen's Random draws from std::rand, so seeding here makes the signal repeatable.
        std::srand (11);
        const Eigen::MatrixXf signal = Eigen::MatrixXf::Random (s.in, 600);
        const Eigen::MatrixXf reference = directConvolution (conv, signal);

        bool rewound = false;
        conv.setMaxBlockSize (maxBlock);
        const Eigen::MatrixXf whole = runInBlocks (conv, signal, { maxBlock }, rewound);
        // Without at least one rewind this comparison would not exercise the wrap-around.
        EXPECT_TRUE (rewound);
        ASSERT_EQ (whole.cols(), reference.cols());
        EXPECT_LT ((whole - reference).cwiseAbs().maxCoeff(), 1e-5f);

        for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 5, 16, 1, 9, 16, 2, 13 } })
        {
            conv.setMaxBlockSize (maxBlock); // forgets the past run
            const Eigen::MatrixXf split = runInBlocks (conv, signal, sizes, rewound);
            EXPECT_TRUE (rewound);
            ASSERT_EQ (split.cols(), whole.cols());
            EXPECT_EQ (split, whole) << "first block size " << sizes.front();
        }
    }
}

// With no lookback the history is just one maximum-sized block long.
TEST (Conv1D, KernelSizeOneHasNoLookbackAndRewindsToTheStart)
{
    neural::Conv1D conv (1, 1, 1, false, 4, 1);
    conv.setMaxBlockSize (8);
    const auto& history = conv.getHistory();
    EXPECT_EQ (history.getLookback(), 0);
    EXPECT_EQ (history.getLength(), 8);
    EXPECT_EQ (history.getWritePos(), 0);

    const Eigen::MatrixXf input = Eigen::MatrixXf::Ones (1, 8);
    conv.process (input, 8);
    EXPECT_EQ (history.getWritePos(), 8);
    conv.process (input, 3);
    // Eight frames filled the history, so the next block starts again at position 0 and ends at 3.
    EXPECT_EQ (history.getWritePos(), 3);
}

TEST (Conv1D, RestoredStateActsLikeTheCapturedFrameForever)
{
    neural::Conv1D conv (3, 2, 3, true, 2, 1);
    const auto weights = randomWeights (3 * 2 * 3 + 2, 3);
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    conv.setMaxBlockSize (8);

    std::srand (5);
    const Eigen::MatrixXf settle = Eigen::MatrixXf::Random (3, 8);
    // Eight frames fill every frame the taps can reach, since dilation 2 and kernel 3 reach back
    // only 4.
    conv.process (settle, 8);
    EXPECT_FALSE (conv.hasCapturedState());
    conv.captureState();
    EXPECT_TRUE (conv.hasCapturedState());

    const Eigen::MatrixXf noise = Eigen::MatrixXf::Random (3, 8);
    conv.process (noise, 8);
    conv.process (noise, 5);
    conv.restoreState();
    // After restoring, writing resumes just past the lookback region whatever the noise blocks
    // did.
    EXPECT_EQ (conv.getHistory().getWritePos(), conv.getHistory().getLookback());

    const Eigen::VectorXf frame = settle.col (7);
    const Eigen::MatrixXf steady = frame.replicate (1, 6);
    conv.process (steady, 6);

    // Every tap meets the same frame when the input never changes, so the steady output is the
    // bias plus each tap times that frame.
    Eigen::VectorXf forever = conv.getBias();
    for (const auto& tap : conv.getWeights())
        forever += tap * frame;
    for (int t = 0; t < 6; ++t)
        EXPECT_LT ((conv.getOutput().col (t) - forever).cwiseAbs().maxCoeff(), 1e-6f) << "frame " << t;

    neural::WeightCursor again (weights);
    // Loading weights again discards the captured state.
    conv.setWeights (again);
    EXPECT_FALSE (conv.hasCapturedState());
}

// Views of the leading columns (and of a taller matrix's rows) must reach the layers without copies.
TEST (Convolutions, ProcessAndRestoreDoNotAllocate)
{
    // Kernel 3 at dilation 512 reaches back 1024 frames; the depthwise layer has one channel per
    // group.
    neural::Conv1D dense (16, 16, 3, true, 512, 1), depthwise (8, 8, 3, true, 64, 8);
    // Conv1x1 arguments are in, out, bias, groups.
    neural::Conv1x1 pointwise (16, 8, true, 1), scaling (8, 8, true, 8);
    const auto weights = randomWeights (1000, 1);
    for (const auto& setUp : std::vector<std::function<void (neural::WeightCursor&)>> {
             [&] (neural::WeightCursor& c) { dense.setWeights (c); },
             [&] (neural::WeightCursor& c) { depthwise.setWeights (c); },
             [&] (neural::WeightCursor& c) { pointwise.setWeights (c); },
             [&] (neural::WeightCursor& c) { scaling.setWeights (c); } })
    {
        neural::WeightCursor cursor (weights);
        setUp (cursor);
    }
    dense.setMaxBlockSize (4096);
    depthwise.setMaxBlockSize (4096);
    pointwise.setMaxBlockSize (4096);
    scaling.setMaxBlockSize (4096);
    // 24 rows, so the 16-channel layers take the top rows and the 8-channel layers the bottom rows
    // of one matrix.
    const Eigen::MatrixXf input = Eigen::MatrixXf::Random (24, 4096);

    // Counting starts only after weights and block sizes are set, so only processing and state
    // calls are measured.
    const kerpow::test::AllocationCounter allocations;
    for (const int n : { 1, 3, 128, 2048, 4096, 4096, 17 })
    {
        dense.process (input.topRows (16), n);
        depthwise.process (input.bottomRows (8), n);
        pointwise.process (input.topRows (16), n);
        // This layer gets a view already narrowed to n columns; the others get full-width views
        // plus n.
        scaling.process (input.bottomRows (8).leftCols (n), n);
    }
    dense.captureState();
    dense.restoreState();
    EXPECT_EQ (allocations.count(), 0);
}
} // namespace
