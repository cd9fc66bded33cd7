// The kernels of every instruction set level this machine can run, each against a plain
// double-precision reference, and the models built on them at every level.

#include "neural/ModelLoader.h"
#include "neural/dispatch/Dispatch.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "tests/neural/wavenet/A2TestModels.h"
#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace kerpow::test;
using namespace neural::dispatch;

std::vector<IsaLevel> runnableLevels()
{
    std::vector<IsaLevel> levels;
    for (int level = 0; level <= static_cast<int> (highestRunnableLevel()); ++level)
        levels.push_back (static_cast<IsaLevel> (level));
    return levels;
}

// Makes every model use one level's kernels for the scope.
class ScopedLevel
{
public:
    explicit ScopedLevel (IsaLevel level) : previous (activeLevel()) { EXPECT_TRUE (setActiveLevel (level)); }
    ~ScopedLevel() { setActiveLevel (previous); }

private:
    IsaLevel previous;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

struct Function
{
    const char* name;
    std::function<void (const KernelTable&, float*, std::ptrdiff_t)> apply;
    std::function<double (double)> reference;
    double tolerance; // absolute
};

std::vector<Function> activationFunctions()
{
    using K = const KernelTable&;
    return {
        // The rational form is 2.3e-7 from tanh itself and rounds about a dozen times on the way:
        // near +-1, where its parts are largest, up to 4.9e-7 in all (8 float ulps there).
        { "tanh", [] (K k, float* x, std::ptrdiff_t n) { k.tanh (x, n); }, [] (double x) { return std::tanh (x); }, 6e-7 },
        { "sigmoid", [] (K k, float* x, std::ptrdiff_t n) { k.sigmoid (x, n); },
          [] (double x) { return 1.0 / (1.0 + std::exp (-x)); }, 2e-7 },
        { "silu", [] (K k, float* x, std::ptrdiff_t n) { k.silu (x, n); },
          [] (double x) { return x / (1.0 + std::exp (-x)); }, 2e-6 },
        { "fast tanh", [] (K k, float* x, std::ptrdiff_t n) { k.fastTanh (x, n); },
          [] (double x) {
              const double a = std::fabs (x);
              return x * (2.4555075 + 2.4555075 * a + (0.89322984 + 0.82122666 * a) * x * x)
                   / (2.4450665 + (2.4450665 + x * x) * std::fabs (x + 0.8146427 * x * a));
          },
          2e-6 },
        { "hard tanh", [] (K k, float* x, std::ptrdiff_t n) { k.hardTanh (x, n); },
          [] (double x) { return std::min (std::max (x, -1.0), 1.0); }, 0.0 },
        { "relu", [] (K k, float* x, std::ptrdiff_t n) { k.relu (x, n); }, [] (double x) { return x > 0 ? x : 0.0; },
          0.0 },
        { "leaky relu 0.2", [] (K k, float* x, std::ptrdiff_t n) { k.leakyRelu (x, n, 0.2f); },
          [] (double x) { return x > 0 ? x : x * 0.2; }, 1e-6 },
        { "hard swish", [] (K k, float* x, std::ptrdiff_t n) { k.hardSwish (x, n); },
          [] (double x) { return std::min (std::max (x + 3.0, 0.0), 6.0) * x / 6.0; }, 1e-5 },
        { "leaky hard tanh", [] (K k, float* x, std::ptrdiff_t n) { k.leakyHardTanh (x, n, -0.5f, 2.0f, 0.1f, 0.25f); },
          [] (double x) { return x < -0.5 ? (x + 0.5) * 0.1 - 0.5 : (x > 2.0 ? (x - 2.0) * 0.25 + 2.0 : x); }, 2e-6 },
        { "softsign", [] (K k, float* x, std::ptrdiff_t n) { k.softsign (x, n); },
          [] (double x) { return x / (1.0 + std::fabs (x)); }, 2e-7 },
    };
}

// Inputs across the whole useful range, the switch-over points of the approximations, the
// clamps of the exponential, and a count that leaves a tail after any vector width.
std::vector<float> activationInputs()
{
    std::vector<float> x;
    for (int i = -2400; i <= 2400; i += 7)
        x.push_back (static_cast<float> (i) / 100.0f);
    for (const float special : { 0.0f, -0.0f, 1e-30f, -1e-7f, 0.2499999f, 0.25f, 0.2500001f, 7.99f, 8.0f, 8.01f, 40.0f,
                                 -40.0f, 87.0f, -87.0f, 100.0f, -100.0f, 1e6f, -1e6f })
        x.push_back (special);
    if (x.size() % 16 == 0)
        x.push_back (0.125f);
    return x;
}

TEST (LevelKernels, ActivationsMatchTheirFormulasAndAFloatsResultDoesNotDependOnItsPosition)
{
    const auto inputs = activationInputs();
    for (const auto level : runnableLevels())
    {
        const KernelTable& kernels = *tableFor (level);
        for (const auto& function : activationFunctions())
        {
            SCOPED_TRACE (std::string (levelName (level)) + " " + function.name);
            auto block = inputs;
            function.apply (kernels, block.data(), static_cast<std::ptrdiff_t> (block.size()));
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                const double expected = function.reference (inputs[i]);
                EXPECT_NEAR (block[i], expected, function.tolerance * std::max (1.0, std::fabs (expected))) << inputs[i];

                // Alone, at the start of a vector, in the tail: the same bits.
                float alone = inputs[i];
                function.apply (kernels, &alone, 1);
                EXPECT_EQ (std::memcmp (&alone, &block[i], sizeof (float)), 0) << inputs[i];
            }
        }
    }
}

TEST (LevelKernels, TanhIsOddExactlyZeroAtZeroAndExactlyOneFromJustBelowEight)
{
    // The last four lie at or past the point where the clamp takes over.
    constexpr size_t firstSaturated = 4;
    for (const auto level : runnableLevels())
    {
        std::vector<float> x { 0.0f, 0.1f, 0.3f, 1.7f, 7.93f, 7.99f, 12.0f, std::numeric_limits<float>::infinity() };
        std::vector<float> negated;
        for (const float v : x)
            negated.push_back (-v);
        tableFor (level)->tanh (x.data(), static_cast<std::ptrdiff_t> (x.size()));
        tableFor (level)->tanh (negated.data(), static_cast<std::ptrdiff_t> (negated.size()));
        EXPECT_EQ (x[0], 0.0f);
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_EQ (negated[i], -x[i]) << levelName (level) << " at " << i;
        for (size_t i = firstSaturated; i < x.size(); ++i)
            EXPECT_EQ (x[i], 1.0f) << levelName (level) << " at " << i;
    }
}

// The fused form must give the model the bits of tanh followed by a separate sum, tail included.
TEST (LevelKernels, TanhAddingGivesTanhsBitsAndAddsEachToItsSum)
{
    const auto inputs = activationInputs();
    const auto count = static_cast<std::ptrdiff_t> (inputs.size());
    for (const auto level : runnableLevels())
    {
        SCOPED_TRACE (levelName (level));
        const KernelTable& kernels = *tableFor (level);
        auto expected = inputs;
        kernels.tanh (expected.data(), count);
        std::vector<float> sum;
        for (size_t i = 0; i < inputs.size(); ++i)
            sum.push_back (0.25f * static_cast<float> (i % 7) - 0.75f);
        const auto before = sum;

        auto activated = inputs;
        kernels.tanhAdding (activated.data(), count, sum.data());
        EXPECT_TRUE (sameBits (activated, expected));
        for (size_t i = 0; i < inputs.size(); ++i)
            EXPECT_EQ (sum[i], before[i] + expected[i]) << inputs[i];
    }
}

TEST (LevelKernels, ColumnProductMatchesADoubleReferenceForEveryRowAndFrameSplit)
{
    // Row counts that exercise every chunk of every level (32, 16, 8 and single rows), strided
    // inputs and outputs, and frame counts around each level's frames per step. With three terms a
    // strided addend is added too, which must give the bits of adding it afterwards.
    for (const auto level : runnableLevels())
        for (const int rows : { 1, 3, 8, 13, 16, 24, 32, 40, 56 })
            for (const int numTerms : { 1, 3 })
            {
                SCOPED_TRACE (std::string (levelName (level)) + " rows " + std::to_string (rows) + " terms "
                              + std::to_string (numTerms));
                const int cols = 5 + rows % 7;
                const int inStride = cols + 2, outStride = rows + 1, frames = 37;
                const auto weights = randomFloats (static_cast<size_t> (numTerms * rows * cols), 3, 1.0f);
                const auto inputs = randomFloats (static_cast<size_t> (numTerms * inStride * frames), 4, 1.0f);
                const auto bias = randomFloats (static_cast<size_t> (rows), 5, 1.0f);
                const int addendStride = rows + 3;
                const auto addendValues = randomFloats (static_cast<size_t> (addendStride * frames), 6, 1.0f);
                const float* addend = numTerms == 3 ? addendValues.data() : nullptr;
                std::vector<ColumnTerm> terms;
                for (int k = 0; k < numTerms; ++k)
                    terms.push_back (
                        { weights.data() + k * rows * cols, cols, inputs.data() + k * inStride * frames, inStride });

                std::vector<float> whole (static_cast<size_t> (outStride * frames), 0.0f);
                tableFor (level)->multiplyColumns (terms.data(), numTerms, rows, bias.data(), addend, addendStride,
                                                   whole.data(), outStride, frames);

                for (int t = 0; t < frames; ++t)
                    for (int r = 0; r < rows; ++r)
                    {
                        double expected = bias[static_cast<size_t> (r)];
                        if (addend != nullptr)
                            expected += addend[t * addendStride + r];
                        for (const auto& term : terms)
                            for (int i = 0; i < cols; ++i)
                                expected += static_cast<double> (term.weight[i * rows + r]) * term.in[t * inStride + i];
                        ASSERT_NEAR (whole[static_cast<size_t> (t * outStride + r)], expected, 1e-5)
                            << "frame " << t << " row " << r;
                    }

                // The same frames one call at a time, and in uneven calls: the same bits.
                std::vector<float> split (whole.size(), 0.0f);
                for (int t = 0, call = 1; t < frames; t += call, call = call % 11 + 2)
                {
                    const int n = std::min (call, frames - t);
                    std::vector<ColumnTerm> shifted = terms;
                    for (auto& term : shifted)
                        term.in += t * inStride;
                    tableFor (level)->multiplyColumns (shifted.data(), numTerms, rows, bias.data(),
                                                       addend != nullptr ? addend + t * addendStride : nullptr,
                                                       addendStride, split.data() + t * outStride, outStride, n);
                }
                EXPECT_TRUE (sameBits (split, whole));

                if (addend != nullptr)
                {
                    std::vector<float> after (whole.size(), 0.0f);
                    tableFor (level)->multiplyColumns (terms.data(), numTerms, rows, bias.data(), nullptr, 0,
                                                       after.data(), outStride, frames);
                    for (int t = 0; t < frames; ++t)
                        for (int r = 0; r < rows; ++r)
                            after[static_cast<size_t> (t * outStride + r)] += addend[t * addendStride + r];
                    EXPECT_TRUE (sameBits (after, whole));
                }

                // Padding rows between output columns are never written.
                for (int t = 0; t < frames; ++t)
                    EXPECT_EQ (whole[static_cast<size_t> (t * outStride + rows)], 0.0f);
            }
}

// The whole-layer kernel against the layer's separate steps through the same level's kernels:
// the same bits for both widths it takes, with and without biases, one or two condition rows, and
// in uneven calls. Frames lie `channels` floats apart, as in a layer's blocks.
TEST (LevelKernels, TanhLayerGivesTheBitsOfTheLayersSeparateSteps)
{
    struct Case
    {
        int channels, taps, conditionRows;
        bool biases;
    };
    const std::vector<Case> cases { { 16, 3, 1, true }, { 8, 3, 1, true }, { 16, 2, 2, false }, { 8, 1, 2, false } };
    const int frames = 45, conditionStride = 3;
    for (const auto level : runnableLevels())
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (levelName (level)) + " channels " + std::to_string (c.channels) + " taps "
                          + std::to_string (c.taps));
            const KernelTable& k = *tableFor (level);
            const int rows = c.channels;
            const auto block = static_cast<size_t> (rows * frames);
            // Inputs up to 3 in size, so Tanh works across its range, not only near zero.
            const auto convWeights = randomFloats (static_cast<size_t> (c.taps * rows * rows), 41, 0.5f);
            const auto history = randomFloats (block * static_cast<size_t> (c.taps), 42, 1.0f);
            const auto condition = randomFloats (static_cast<size_t> (conditionStride * frames), 43, 1.0f);
            const auto mixWeights = randomFloats (static_cast<size_t> (rows * c.conditionRows), 44, 1.0f);
            const auto projection = randomFloats (static_cast<size_t> (rows * rows), 45, 0.5f);
            const auto convBias = randomFloats (static_cast<size_t> (rows), 46, 1.0f);
            const auto projectionBias = randomFloats (static_cast<size_t> (rows), 47, 1.0f);
            const auto input = randomFloats (block, 48, 1.0f);
            const auto headStart = randomFloats (block, 49, 1.0f);
            std::vector<ColumnTerm> taps;
            for (int tap = 0; tap < c.taps; ++tap)
                taps.push_back ({ convWeights.data() + tap * rows * rows, rows,
                                  history.data() + static_cast<size_t> (tap) * block, rows });
            const ColumnTerm mix { mixWeights.data(), c.conditionRows, condition.data(), conditionStride };

            // The separate steps, as the general layer takes them.
            std::vector<float> mixed (block), activated (block), expectedOutput (block);
            auto expectedHead = headStart;
            k.multiplyColumns (&mix, 1, rows, nullptr, nullptr, 0, mixed.data(), rows, frames);
            k.multiplyColumns (taps.data(), c.taps, rows, c.biases ? convBias.data() : nullptr, mixed.data(), rows,
                               activated.data(), rows, frames);
            k.tanhAdding (activated.data(), static_cast<std::ptrdiff_t> (block), expectedHead.data());
            const ColumnTerm project { projection.data(), rows, activated.data(), rows };
            k.multiplyColumns (&project, 1, rows, c.biases ? projectionBias.data() : nullptr, input.data(), rows,
                               expectedOutput.data(), rows, frames);
            ASSERT_GT (*std::max_element (activated.begin(), activated.end()), 0.9f);

            // The kernel, in uneven calls: the first long enough for several tiles in flight at
            // once, the others shorter than a tile or a few tiles and a rest.
            std::vector<float> output (block, 0.0f);
            auto head = headStart;
            for (int t = 0, call = 30; t < frames; t += call, call = call % 13 + 3)
            {
                const int n = std::min (call, frames - t);
                std::vector<ColumnTerm> shifted = taps;
                for (auto& term : shifted)
                    term.in += t * rows;
                TanhLayerBlock layer;
                layer.taps = shifted.data();
                layer.numTaps = c.taps;
                layer.convBias = c.biases ? convBias.data() : nullptr;
                layer.condition = { mix.weight, mix.cols, mix.in + t * conditionStride, conditionStride };
                layer.projection = projection.data();
                layer.projectionBias = c.biases ? projectionBias.data() : nullptr;
                layer.input = input.data() + t * rows;
                layer.output = output.data() + t * rows;
                layer.headSum = head.data() + t * rows;
                layer.channels = rows;
                k.tanhLayer (layer, n);
            }
            EXPECT_TRUE (sameBits (output, expectedOutput));
            EXPECT_TRUE (sameBits (head, expectedHead));
        }
}

// A model at every level: identical bits whatever the blocks within a level, and within 1e-5 of
// the peak of the highest level's output across levels.
void checkEveryLevel (const std::function<std::unique_ptr<neural::DSP>()>& make, const std::vector<float>& input)
{
    std::vector<float> top;
    for (const auto level : runnableLevels())
    {
        SCOPED_TRACE (std::string (levelName (level)));
        ScopedLevel scoped (level);
        const auto reference = make();
        reference->reset (48000.0, 512);
        const auto expected = runInBlocks (*reference, input, 512);
        ASSERT_GT (peakOf (expected), 1e-3f);
        for (const int block : { 1, 7, 128 })
        {
            const auto model = make();
            model->reset (48000.0, block);
            EXPECT_TRUE (sameBits (runInBlocks (*model, input, block), expected)) << "block " << block;
        }
        const auto model = make();
        model->reset (48000.0, 512);
        EXPECT_TRUE (sameBits (runBlocks (*model, input, irregularBlocks (input.size(), 512)), expected)) << "irregular";

        if (top.empty())
            top = expected;
        EXPECT_LE (maxAbsDifference (expected, top), 1e-5f * peakOf (top))
            << "against " << levelName (runnableLevels().front());
    }
}

TEST (LevelKernels, EmbeddedShapeAtEveryLevel)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    const auto file = waveNetModelFile (embeddedShapeConfig(), embeddedShapeWeights (21));
    checkEveryLevel ([&file] { return neural::loadModel (file); }, testSignal (4000, 2));
}

TEST (LevelKernels, FastA2ModelsAtEveryLevel)
{
    using neural::wavenet::a2_fast::A2FastModel;
    const auto input = testSignal (6000, 3);
    const auto narrow = a2Weights (3, 31);
    const auto wide = a2Weights (8, 32);
    checkEveryLevel ([&narrow] { return std::make_unique<A2FastModel<3>> (narrow, 48000.0); }, input);
    checkEveryLevel ([&wide] { return std::make_unique<A2FastModel<8>> (wide, 48000.0); }, input);
}

} // namespace
