#include "engine/PartitionedConvolution.h"
#include "tests/engine/TestSignals.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

using namespace kerpow;
using namespace kerpow::test;

namespace
{
// Relative to the output's peak. Single-precision transforms: the largest error seen is 8.4e-7
// (partition 256, response of 255 samples).
constexpr double tolerance = 2.0e-6;

// A cabinet-like response: decaying noise.
std::vector<float> decayingNoise (int length)
{
    auto response = noise (length, 1.0f, 777u);
    for (int i = 0; i < length; ++i)
        response[(size_t) i] *= (float) std::exp (-4.0 * i / std::max (length, 1));
    return response;
}

std::vector<double> directConvolution (const std::vector<float>& input, const std::vector<float>& response)
{
    std::vector<double> output (input.size(), 0.0);
    for (size_t n = 0; n < input.size(); ++n)
        for (size_t k = 0; k < response.size() && k <= n; ++k)
            output[n] += (double) response[k] * input[n - k];
    return output;
}

// Processes `signal` in place in blocks of blockSize samples.
std::vector<float> convolveInBlocks (PartitionedConvolution& convolution, std::vector<float> signal, int blockSize)
{
    for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
    {
        const auto count = std::min ((size_t) blockSize, signal.size() - start);
        convolution.process (signal.data() + start, signal.data() + start, (int) count);
    }
    return signal;
}

double maxErrorRelativeToPeak (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs (actual[i] - expected[i]));
    }
    return error / peak;
}
} // namespace

// Output starts with the input (no latency) and equals the direct convolution, for responses
// shorter than, as long as and much longer than a partition, whatever the blocks; and since the
// frequency-domain work runs at fixed points of the stream, every block size gives the same bits.
TEST (PartitionedConvolution, MatchesDirectConvolutionForEveryLengthAndBlockSize)
{
    const auto input = noise (9000, 0.5f);

    for (const auto partition : { 64, 256 })
    {
        for (const auto length : { 1, partition - 1, partition, partition + 1, 7200 })
        {
            const auto response = decayingNoise (length);
            const auto expected = directConvolution (input, response);

            // Loaded before prepare: prepare keeps the response.
            PartitionedConvolution convolution;
            convolution.loadImpulse (response.data(), length);
            convolution.prepare (512, partition);
            ASSERT_EQ (convolution.getPartitionSize(), partition);

            const auto sampleBySample = convolveInBlocks (convolution, input, 1);
            ASSERT_EQ (sampleBySample.size(), expected.size());
            EXPECT_LT (maxErrorRelativeToPeak (sampleBySample, expected), tolerance)
                << "partition " << partition << ", response of " << length;

            for (const auto blockSize : { 16, 64, 100, 512, 777 })
            {
                convolution.reset();
                EXPECT_EQ (convolveInBlocks (convolution, input, blockSize), sampleBySample)
                    << "partition " << partition << ", response of " << length << ", blocks of " << blockSize;
            }
        }
    }
}

// Two streams that differ up to a point and agree after it give the very same output bits from
// getReach() - 1 samples after that point, and not much sooner: the reach is what any check of bit
// equality after a change of input must wait for. Longer than the response once partitions run in
// the frequency domain; the response alone when the direct part holds it all. (A last partition of a
// single tap rounds almost nothing of the inputs further back into the output, so there the reach
// is only a bound.)
TEST (PartitionedConvolution, OutputsAgreeToTheBitOnceTheirInputsHaveAgreedForTheReach)
{
    struct Case
    {
        int length, partition, expectedReach;
        bool tight;
    };
    for (const auto c : { Case { 100, 128, 100, true }, Case { 128, 128, 128, true }, Case { 129, 128, 3 * 128, false },
                          Case { 7200, 128, 58 * 128, true }, Case { 7200, 256, 30 * 256, true } })
    {
        const auto response = decayingNoise (c.length);
        PartitionedConvolution convolution;
        convolution.prepare (64, c.partition);
        convolution.loadImpulse (response.data(), c.length);
        ASSERT_EQ (convolution.getReach(), c.expectedReach) << c.length;

        for (const auto agreeFrom : { 3000, 3000 + c.partition / 2 - 1 })
        {
            auto first = noise (20000, 0.5f, 1u), second = noise (20000, 0.5f, 2u);
            std::copy (first.begin() + agreeFrom, first.end(), second.begin() + agreeFrom);
            for (const auto block : { 1, 64, 100 })
            {
                convolution.reset();
                const auto a = convolveInBlocks (convolution, first, block);
                convolution.reset();
                const auto b = convolveInBlocks (convolution, second, block);

                auto lastDifference = 0;
                for (int i = 0; i < (int) a.size(); ++i)
                    if (a[(size_t) i] != b[(size_t) i])
                        lastDifference = i;
                const auto sameFrom = agreeFrom + convolution.getReach() - 1;
                EXPECT_LT (lastDifference, sameFrom) << c.length << " / " << c.partition << ", block " << block;
                if (c.tight)
                {
                    EXPECT_GE (lastDifference, sameFrom - c.partition) << c.length << " / " << c.partition;
                }
            }
        }
    }
}

// After reset nothing of the previous sound rings on: an impulse then gives back the response
// alone, and silence stays silent.
TEST (PartitionedConvolution, ResetClearsTheTail)
{
    const auto response = decayingNoise (7200);
    PartitionedConvolution convolution;
    convolution.prepare (64);
    convolution.loadImpulse (response.data(), (int) response.size());
    ASSERT_EQ (convolution.getPartitionSize(), 128); // planned again for the response's length

    convolveInBlocks (convolution, noise (5000, 0.8f), 64);
    convolution.reset();
    std::vector<float> impulse (8000, 0.0f);
    impulse[0] = 1.0f;
    const auto output = convolveInBlocks (convolution, impulse, 64);

    std::vector<float> padded = response;
    padded.resize (output.size(), 0.0f);
    EXPECT_LT (maxErrorRelativeToPeak (output, std::vector<double> (padded.begin(), padded.end())), tolerance);

    convolution.reset();
    const auto silence = convolveInBlocks (convolution, std::vector<float> (8000, 0.0f), 64);
    EXPECT_TRUE (std::all_of (silence.begin(), silence.end(), [] (float s) { return s == 0.0f; }));
}

TEST (PartitionedConvolution, ProcessAndResetNeverAllocate)
{
    const auto response = decayingNoise (7200);
    PartitionedConvolution convolution;
    convolution.prepare (512);
    convolution.loadImpulse (response.data(), (int) response.size());
    auto signal = noise (4096, 0.5f);
    std::vector<float> output (signal.size());

    AllocationCounter counter;
    for (size_t start = 0, step = 0; start + 512 <= signal.size(); start += 512, ++step)
    {
        // Changing block sizes, separate and shared buffers, and a reset between.
        const int blocks[] = { 1, 16, 100, 512 };
        const auto blockSize = blocks[step % 4];
        convolution.process (signal.data() + start, output.data() + start, blockSize);
        convolution.process (signal.data() + start, signal.data() + start, blockSize);
        if (step == 3)
            convolution.reset();
    }
    EXPECT_EQ (counter.count(), 0);
}

// Bad sizes are refused with a clear error; an empty response or an unprepared convolution gives
// silence rather than stale or undefined samples.
TEST (PartitionedConvolution, RefusesBadSizesAndSilencesWithoutAResponse)
{
    PartitionedConvolution convolution;
    EXPECT_THROW (convolution.prepare (0), std::invalid_argument);
    for (const auto partition : { 8, 100, 8192 })
        EXPECT_THROW (convolution.prepare (64, partition), std::invalid_argument) << partition;
    EXPECT_THROW (convolution.loadImpulse (nullptr, 4), std::invalid_argument);
    EXPECT_THROW (convolution.loadImpulse (nullptr, -1), std::invalid_argument);

    std::vector<float> signal (300, 0.5f);
    convolution.process (signal.data(), signal.data(), (int) signal.size());
    EXPECT_TRUE (std::all_of (signal.begin(), signal.end(), [] (float s) { return s == 0.0f; }));

    convolution.prepare (64);
    convolution.loadImpulse (nullptr, 0);
    std::fill (signal.begin(), signal.end(), 0.5f);
    convolution.process (signal.data(), signal.data(), (int) signal.size());
    EXPECT_TRUE (std::all_of (signal.begin(), signal.end(), [] (float s) { return s == 0.0f; }));
}
