/*
 * Tests the grouped pointwise convolution and the checks on channel splits that it shares with
 * Conv1D. Weights read through a WeightCursor form a block-diagonal matrix, group by group and row
 * by row, followed by the bias. Results are compared exactly against hand-worked sums.
 */
#include "neural/Conv1D.h"
#include "neural/Conv1x1.h"

#include "tests/neural/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <vector>

namespace
{
using kerpow::test::thrownMessage;

// Values 1, 2, 3, ... so that each weight's reading position can be seen in the built matrix.
std::vector<float> countingFrom1 (int count)
{
    std::vector<float> values (static_cast<size_t> (count));
    std::iota (values.begin(), values.end(), 1.0f);
    return values;
}

// Both convolutions check the channel split the same way, input side first.
TEST (ConvolutionGroups, RejectsChannelCountsThatDoNotSplit)
{
    using Make = std::function<void (int in, int out, int groups)>;
    // Each maker builds a layer and throws it away; only the exception matters.
    const std::vector<std::pair<const char*, Make>> makers {
        { "Conv1x1", [] (int in, int out, int groups) { neural::Conv1x1 (in, out, true, groups); } },
        { "Conv1D", [] (int in, int out, int groups) { neural::Conv1D (in, out, 3, true, 2, groups); } },
    };
    for (const auto& [name, make] : makers)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { make (6, 4, 3); }),
                   "out_channels (4) must be divisible by numGroups (3)");
        // Here both 5 and 4 fail to split into 3, and the input-side message is the one raised.
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { make (5, 4, 3); }),
                   "in_channels (5) must be divisible by numGroups (3)");
        // A group count below 1 throws a different exception type from a channel mismatch.
        EXPECT_EQ (thrownMessage<std::invalid_argument> ([&] { make (4, 4, 0); }), "numGroups (0) must be at least 1");
        EXPECT_EQ (thrownMessage<std::invalid_argument> ([&] { make (4, 4, -2); }), "numGroups (-2) must be at least 1");
    }
}

TEST (Conv1x1, ReadsGroupBlocksRowByRowThenTheBias)
{
    // Two groups of 2 x 2 read 8 weights, then 4 biases, so 12 of the 13 values are consumed.
    neural::Conv1x1 conv (4, 4, true, 2);
    const auto weights = countingFrom1 (13);
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    EXPECT_EQ (cursor.consumed(), 12u);

    Eigen::MatrixXf expected (4, 4);
    expected << 1, 2, 0, 0, //
        3, 4, 0, 0,         //
        0, 0, 5, 6,         //
        0, 0, 7, 8;
    EXPECT_EQ (conv.getWeight(), expected);
    EXPECT_EQ (conv.getBias(), Eigen::Vector4f (9, 10, 11, 12));

    conv.setMaxBlockSize (4);
    Eigen::MatrixXf input (4, 4);
    input << 1, 0, 2, 9, //
        0, 1, 1, 9,      //
        1, 0, -1, 9,     //
        0, 2, 1, 9;
    // Only two frames are processed; columns 2 and 3 lie beyond n and stay out of the compared
    // result.
    conv.process (input, 2);
    Eigen::MatrixXf result = conv.getOutput().leftCols (2);
    Eigen::MatrixXf hand (4, 2);
    hand << 1 + 9, 2 + 9, // row 0: 1*x0 + 2*x1 + 9
        3 + 10, 4 + 10,   // row 1: 3*x0 + 4*x1 + 10
        5 + 11, 12 + 11,  // row 2: 5*x2 + 6*x3 + 11
        7 + 12, 16 + 12;  // row 3: 7*x2 + 8*x3 + 12
    EXPECT_EQ (result, hand);
}

TEST (Conv1x1, UngroupedReadsOutputMajorWithoutBias)
{
    // Without bias only the 3 x 2 matrix is read, row by row: (1, 2), (3, 4), (5, 6).
    neural::Conv1x1 conv (2, 3, false, 1);
    const auto weights = countingFrom1 (6);
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    EXPECT_TRUE (cursor.atExactEnd());
    EXPECT_EQ (conv.getBias().size(), 0);

    conv.setMaxBlockSize (3);
    Eigen::MatrixXf input (2, 3);
    input << 1, 0, 2, //
        0, 1, -1;
    conv.process (input, 3);
    Eigen::MatrixXf hand (3, 3);
    // The third column is input (2, -1): 1*2 - 2 = 0, 3*2 - 4 = 2, 5*2 - 6 = 4.
    hand << 1, 2, 0, //
        3, 4, 2,     //
        5, 6, 4;
    EXPECT_EQ (conv.getOutput(), hand);
}

TEST (Conv1x1, OneChannelPerGroupScalesEachChannel)
{
    // With one channel per group each output reads a single weight, so the file holds 3 scales and
    // then 3 biases.
    neural::Conv1x1 conv (3, 3, true, 3);
    const std::vector<float> weights { 2, -1, 0.5f, 10, 20, 30 };
    neural::WeightCursor cursor (weights);
    conv.setWeights (cursor);
    EXPECT_TRUE (cursor.atExactEnd());

    conv.setMaxBlockSize (2);
    Eigen::MatrixXf input (3, 2);
    input << 1, 2, //
        3, 4,      //
        8, -2;
    conv.process (input, 2);
    Eigen::MatrixXf hand (3, 2);
    // Row 2, for example, is 0.5 * 8 + 30 = 34, then 0.5 * -2 + 30 = 29.
    hand << 12, 14, //
        17, 16,     //
        34, 29;
    EXPECT_EQ (conv.getOutput(), hand);
}
} // namespace
