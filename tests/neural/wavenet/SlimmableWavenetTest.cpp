/*
 * Checks the slimmable WaveNet against plain WaveNets built from sliced configurations. The
 * expected weight lists are computed independently by walking a hand-written shape table over the
 * full list. Models built through the loader become SlimmableWavenet; general builds directly from
 * the parsed configuration as a reference. The tests cover ratio-to-selection mapping,
 * sample-exact equality at reduced and full widths, staging and swapping at the next block, reset
 * propagation, validation messages, and how configurations are recognised as slimmable.
 */
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/slimmable/ChannelSlicing.h"
#include "neural/wavenet/slimmable/SlimmableWavenet.h"
#include "neural/wavenet/slimmable/SlimmableWavenetConfig.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/neural/wavenet/A2TestModels.h"
#include "tests/neural/wavenet/SlimmableTestModels.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace kerpow::test;
using neural::slimmable_wavenet::sliceLayerArrays;
using neural::slimmable_wavenet::sliceWeights;
using neural::slimmable_wavenet::SlimmableWavenet;
using nlohmann::json;
using Selection = std::vector<std::int32_t>;

// Goes through the model loader, so a configuration carrying slimmable objects yields a
// SlimmableWavenet. EXPECT is used instead of ASSERT because this helper returns a value.
std::unique_ptr<neural::DSP> load (const json& config, const std::vector<float>& weights)
{
    EXPECT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    return neural::loadModel (waveNetModelFile (config, weights));
}

// Throws instead of asserting, so the helper can be used inside expressions and other non-void
// helpers.
SlimmableWavenet& asSlimmable (const std::unique_ptr<neural::DSP>& model)
{
    auto* slimmable = dynamic_cast<SlimmableWavenet*> (model.get());
    if (slimmable == nullptr)
        throw std::runtime_error ("the loader built another model type");
    return *slimmable;
}

// Builds straight from the parsed configuration, without the loader; the tests use it as the
// reference model and to check that a weight list fits a configuration.
std::unique_ptr<neural::DSP> general (const json& config, const std::vector<float>& weights)
{
    return neural::wavenet::parseWaveNetConfig (config, -1.0)->create (weights, -1.0);
}

// Gives the per-array parameters that sliceLayerArrays and sliceWeights take as input.
std::vector<neural::wavenet::LayerArrayParams> arraysOf (const json& config)
{
    return neural::wavenet::parseWaveNetConfig (config, -1.0)->layer_arrays;
}

// Keeps the leading block of each convolution of a hand-written list of full shapes, walking the
// full list in file order (output, input, tap, then the bias).
class TableWalker
{
public:
    // Holds a reference only, so the full weight list must outlive the walker.
    explicit TableWalker (const std::vector<float>& weights) : full (weights) {}

    // Weights are kept only where both the output and the input index fall below the new counts.
    // Example with out 2, in 2, taps 1 and newOut 1, newIn 1: of the order o0i0, o0i1, o1i0, o1i1,
    // only o0i0 is kept.
    void conv (int out, int in, int taps, bool bias, int newOut, int newIn)
    {
        for (int o = 0; o < out; ++o)
            for (int i = 0; i < in; ++i)
                for (int k = 0; k < taps; ++k)
                    take (o < newOut && i < newIn);
        // The bias follows all the weights of the convolution and keeps only its first newOut
        // entries.
        if (bias)
            for (int c = 0; c < out; ++c)
                take (c < newOut);
    }

    // A FiLM stage on dim rows, conditioned on the single input channel.
    void film (bool shift, int dim, int newDim)
    {
        // With shift, the rows double and the leading rows are kept in the same way. For example,
        // dim 8 and newDim 4 give 16 rows, of which the first 8 are kept.
        const int stacked = shift ? 2 : 1;
        conv (stacked * dim, 1, 1, true, stacked * newDim, 1);
    }

    // at throws if the table asks for more weights than the list holds, so an overlong table fails
    // loudly.
    void take (bool keep)
    {
        const float weight = full.at (position++);
        if (keep)
            kept.push_back (weight);
    }

    const std::vector<float>& full;
    std::size_t position = 0;
    std::vector<float> kept;
};

// The reduced weight list of `slimmableConfig` at widths n0 and n1, row by row from the slicing
// table: array 0 (F 8, B 4, H 5) then array 1 (F 6, B 6), then the output scale.
std::vector<float> expectedSlice (const std::vector<float>& full, int n0, int n1)
{
    // For example, n0 of 2, 4 or 8 gives a b0 of 1, 2 or 4; the max keeps it from falling to zero.
    // Array 1's bottleneck equals its channels, so b1 follows n1 directly.
    const int b0 = std::max (1, n0 * 4 / 8);
    const int b1 = n1;
    TableWalker walk (full);

    walk.conv (8, 1, 1, false, n0, 1); // rechannel
    for (int layer = 0; layer < 3; ++layer)
    {
        // Gated and blended layers double the conv rows, and the g * b0 kept rows follow the same
        // doubling.
        const int g = layer == 0 ? 1 : 2;          // none, gated, blended
        walk.conv (g * 4, 8, 3, true, g * b0, n0); // conv
        walk.conv (g * 4, 1, 1, false, g * b0, 1); // input_mixin
        walk.conv (8, 4, 1, true, n0, b0);         // layer1x1
        // head1x1 keeps all 5 output rows; only its inputs shrink with the bottleneck.
        walk.conv (5, 4, 1, true, 5, b0);          // head1x1
        walk.film (true, 8, n0);                   // conv_pre_film
        walk.film (false, g * 4, g * b0);          // conv_post_film
        walk.film (true, 1, 1);                    // input_mixin_pre_film: all copied
        walk.film (true, 4, b0);                   // activation_post_film
        walk.film (false, 5, 5);                   // head1x1_post_film: all copied
    }
    // Array 0's head output feeds array 1, so its 6 rows shrink to array 1's width n1, while its 5
    // inputs are the head1x1 rows and stay whole.
    walk.conv (6, 5, 1, false, n1, 5); // head_rechannel: R = H stays

    // Array 1's input is array 0's width, so both its input and its output are sliced.
    walk.conv (6, 8, 1, false, n1, n0); // rechannel
    for (const int k : { 2, 3 })
    {
        walk.conv (6, 6, k, true, b1, n1); // conv
        walk.conv (6, 1, 1, false, b1, 1); // input_mixin
        walk.conv (6, 6, 1, true, n1, b1); // layer1x1
        walk.film (true, 6, b1);           // input_mixin_post_film
        walk.film (false, 6, b1);          // activation_pre_film
        walk.film (true, 6, n1);           // layer1x1_post_film
    }
    walk.conv (1, 6, 1, true, 1, b1); // head_rechannel

    // This is the final weight, which slimmableWeights sets to 1.
    walk.take (true); // head_scale
    // A position equal to the size proves that the table consumed every weight of the list.
    EXPECT_EQ (walk.position, full.size());
    return walk.kept;
}

// `slimmableConfig` rewritten as a plain WaveNet of widths n0 and n1.
json reducedConfig (int n0, int n1)
{
    // Mirrors the slicing rules: the same bottleneck formula as expectedSlice, array 0's head
    // sized to n1, and array 1's input sized to n0. Erasing slimmable leaves a plain WaveNet
    // configuration.
    auto config = slimmableConfig();
    auto& first = config["layers"][0];
    first["channels"] = n0;
    first["bottleneck"] = std::max (1, n0 * 4 / 8);
    first["head"]["out_channels"] = n1;
    first.erase ("slimmable");
    auto& second = config["layers"][1];
    second["input_size"] = n0;
    second["channels"] = n1;
    second["bottleneck"] = n1;
    second.erase ("slimmable");
    return config;
}

TEST (SlimmableWavenet, FixtureWeightCountIsTheFullModels)
{
    // At full widths the table keeps every weight, and the general build accepts the list, so
    // slimmableWeightCount matches the configuration.
    const auto weights = slimmableWeights (1);
    EXPECT_EQ (expectedSlice (weights, 8, 6), weights);
    EXPECT_NO_THROW (general (slimmableConfig(), weights));
}

TEST (SlimmableWavenet, ReducedWidthEqualsAWaveNetBuiltFromTheSlicedConfiguration)
{
    struct Case
    {
        double ratio;
        int n0, n1;
    };
    // 0.7: array 0 stays at full width but its head shrinks with array 1.
    const std::vector<Case> cases { { 0.0, 2, 1 }, { 0.5, 4, 4 }, { 0.7, 8, 5 } };
    const auto weights = slimmableWeights (42);
    const auto input = testSignal (3000, 8);
    // Varying block sizes exercise the model at block lengths other than the maximum.
    const auto blocks = irregularBlocks (input.size(), 128);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        const auto model = load (slimmableConfig(), weights);
        auto& slim = asSlimmable (model);
        // ASSERT stops this case before an output comparison that would be meaningless with the
        // wrong selection.
        ASSERT_EQ (slim.selectionForRatio (c.ratio), (Selection { c.n0, c.n1 }));

        const auto reducedWeights = expectedSlice (weights, c.n0, c.n1);
        // Checks the library's sliceWeights against the hand-written table.
        EXPECT_EQ (sliceWeights (arraysOf (slimmableConfig()), { c.n0, c.n1 }, weights), reducedWeights);

        // The staged model is taken over at the first block, so the whole run comes from the
        // reduced model and can be compared exactly, not within a tolerance.
        slim.reset (48000.0, 128);
        slim.setWidthRatio (c.ratio);
        const auto actual = runBlocks (slim, input, blocks);
        EXPECT_EQ (slim.getCurrentSelection(), (Selection { c.n0, c.n1 }));

        const auto reduced = general (reducedConfig (c.n0, c.n1), reducedWeights);
        reduced->reset (48000.0, 128);
        const auto expected = runBlocks (*reduced, input, blocks);
        ASSERT_EQ (actual.size(), expected.size());
        // Without a non-trivial peak, two silent outputs would compare equal and prove nothing.
        ASSERT_GT (peakOf (expected), 1e-3f);
        EXPECT_EQ (actual, expected);
    }
}

TEST (SlimmableWavenet, FullWidthUsesTheWeightsUnchanged)
{
    const auto weights = slimmableWeights (5);
    // The full-width slice returns the list unchanged.
    EXPECT_EQ (sliceWeights (arraysOf (slimmableConfig()), { 8, 6 }, weights), weights);

    const auto input = testSignal (2000, 3);
    const auto full = general (slimmableConfig(), weights);
    full->reset (48000.0, 100);
    const auto expected = runInBlocks (*full, input, 100);
    ASSERT_GT (peakOf (expected), 1e-3f);

    const auto model = load (slimmableConfig(), weights);
    auto& slim = asSlimmable (model);
    // Array 1's head has a single output, and that is the model's only output.
    EXPECT_EQ (slim.getNumOutputChannels(), 1);
    slim.reset (48000.0, 100);
    EXPECT_EQ (runInBlocks (slim, input, 100), expected);

    // Down and back up: the full width is rebuilt from the same weights and warmed up the same way.
    slim.setWidthRatio (0.0);
    // The output is discarded; this run only completes the switch to the smallest width.
    runInBlocks (slim, input, 100);
    slim.setWidthRatio (1.0);
    EXPECT_EQ (runInBlocks (slim, input, 100), expected);
    EXPECT_EQ (slim.getCurrentSelection(), (Selection { 8, 6 }));
}

TEST (SlimmableWavenet, StagingBuildsOnceCancelsAndSwapsAtTheNextBlock)
{
    const auto model = load (slimmableConfig(), slimmableWeights (9));
    auto& slim = asSlimmable (model);
    slim.reset (48000.0, 64);
    // Model pointers are compared by identity to tell which model is running or staged.
    const auto* fullModel = slim.getCurrentModel();
    EXPECT_EQ (slim.peekStagedModel(), nullptr);

    slim.setWidthRatio (0.5);
    const auto* half = slim.peekStagedModel();
    ASSERT_NE (half, nullptr);
    EXPECT_EQ (half->getMaxBlockSize(), 64) << "a staged model is reset with the stored block size";
    slim.setWidthRatio (0.5);
    EXPECT_EQ (slim.peekStagedModel(), half) << "the same selection is not built twice";

    slim.setWidthRatio (1.0);
    EXPECT_EQ (slim.peekStagedModel(), nullptr) << "the running selection cancels a pending one";
    EXPECT_EQ (slim.getCurrentModel(), fullModel);

    slim.setWidthRatio (0.0);
    const auto* smallest = slim.peekStagedModel();
    ASSERT_NE (smallest, nullptr);
    const auto input = testSignal (64, 1);
    std::vector<float> output (64);
    const float* in[] = { input.data() };
    float* out[] = { output.data() };
    {
        // The counter sees allocations made within its scope, so the check covers the takeover
        // inside process.
        const AllocationCounter allocations;
        slim.process (in, out, 64);
        EXPECT_EQ (allocations.count(), 0) << "taking a model over allocates nothing";
    }
    EXPECT_EQ (slim.getCurrentModel(), smallest);
    // The first entry of each allowed list gives the smallest selection, {2, 1}.
    EXPECT_EQ (slim.getCurrentSelection(), (Selection { 2, 1 }));
    EXPECT_EQ (slim.peekStagedModel(), nullptr);

    slim.setWidthRatio (0.0);
    EXPECT_EQ (slim.peekStagedModel(), nullptr) << "the running selection is not staged again";
    slim.setWidthRatio (1.0);
    EXPECT_NE (slim.peekStagedModel(), nullptr);
}

TEST (SlimmableWavenet, ResetAndWarmUpFlagReachTheStagedModel)
{
    const auto model = load (slimmableConfig(), slimmableWeights (10));
    auto& slim = asSlimmable (model);
    slim.setWarmUpOnReset (false);
    // No reset has happened yet, so the staged model reports a max block size of 0 until the reset
    // at the next line.
    slim.setWidthRatio (0.5); // before any reset: built, not reset
    const auto* staged = slim.peekStagedModel();
    ASSERT_NE (staged, nullptr);
    EXPECT_EQ (staged->getMaxBlockSize(), 0);
    EXPECT_FALSE (staged->getWarmUpOnReset());

    // The reset reaches both the staged and the current model, with the same rate and block size.
    slim.reset (44100.0, 32);
    EXPECT_EQ (staged->getMaxBlockSize(), 32);
    EXPECT_EQ (staged->getSampleRate(), 44100.0);
    EXPECT_EQ (slim.getCurrentModel()->getMaxBlockSize(), 32);
    EXPECT_EQ (slim.getMaxBlockSize(), 32);
}

TEST (SlimmableWavenet, SelectionFollowsTheRatio)
{
    const auto config = json {
        { "layers",
          { { { "input_size", 1 },
              { "condition_size", 1 },
              { "channels", 16 },
              { "kernel_size", 2 },
              { "dilations", { 1 } },
              { "activation", "Tanh" },
              { "head_size", 1 },
              { "head_bias", true },
              { "slimmable",
                { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", { 4, 8, 16 } } } } } } } } },
        { "head_scale", 1.0 },
    };
    // Sums as follows: 16 rechannel weights, one layer made of a two-tap 16×16 conv, a 16 bias, a
    // 16 input_mixin, and a 16×16 layer1x1 with a 16 bias, then a 16-to-1 head with its bias, then
    // the head scale.
    const int weightCount = 16 + (16 * 16 * 2 + 16 + 16 + 16 * 16 + 16) + 17 + 1;
    const auto model = load (config, randomFloats (weightCount, 4, 0.2f));
    const auto& slim = asSlimmable (model);
    ASSERT_EQ (slim.getAllowedChannels(), (std::vector<Selection> { { 4, 8, 16 } }));

    // Ratios of 1 or above give the full count, and negative and NaN ratios give the smallest; the
    // step from 4 to 8 channels lies between 0.33 and 0.34.
    const std::vector<std::pair<double, int>> cases {
        { 0.0, 4 },  { 0.33, 4 }, { 0.34, 8 }, { 0.99, 16 },
        { 1.0, 16 }, { 7.0, 16 }, { -0.5, 4 }, { std::numeric_limits<double>::quiet_NaN(), 4 },
    };
    for (const auto& [ratio, channels] : cases)
        EXPECT_EQ (slim.selectionForRatio (ratio), Selection { channels }) << ratio;
}

TEST (SlimmableWavenet, AnArrayWithoutKwargsAllowsEveryCountAndOneWithoutSlimmableNone)
{
    auto config = slimmableConfig();
    const auto model = load (config, slimmableWeights (2));
    // Array 1 has no kwargs, so every count from 1 up to its 6 channels is allowed.
    EXPECT_EQ (asSlimmable (model).getAllowedChannels(), (std::vector<Selection> { { 2, 4, 8 }, { 1, 2, 3, 4, 5, 6 } }));

    config["layers"][1].erase ("slimmable");
    const auto partly = load (config, slimmableWeights (2));
    auto& slim = asSlimmable (partly);
    // An array without slimmable has an empty list and stays at its full 6 channels even at ratio
    // 0.
    EXPECT_EQ (slim.getAllowedChannels(), (std::vector<Selection> { { 2, 4, 8 }, {} }));
    EXPECT_EQ (slim.selectionForRatio (0.0), (Selection { 2, 6 }));
}

// One array of two layers, with head kernel 1 and slimmable without kwargs, so every channel count
// is allowed.
json singleArray (int channels, int bottleneck)
{
    return json {
        { "layers",
          { { { "input_size", 1 },
              { "condition_size", 1 },
              { "channels", channels },
              { "bottleneck", bottleneck },
              { "kernel_size", 2 },
              { "dilations", { 1, 2 } },
              { "activation", "Tanh" },
              { "head", { { "out_channels", 1 }, { "kernel_size", 1 }, { "bias", true } } },
              { "slimmable", { { "method", "slice_channels_uniform" } } } } } },
        { "head_scale", 1.0 },
    };
}

// Weights of `singleArray` after edits: groups divide their convolutions' weights.
int singleArrayWeights (const json& config)
{
    // Counts the rechannel, then per layer a two-tap conv, its bias, the input_mixin, layer1x1
    // with its bias and an optional head1x1, then the head and the head scale. Groups divide the
    // weights of their convolutions. For example, singleArray (8, 8) unedited gives a perLayer of
    // 216 and 450 in all.
    const auto& a = config["layers"][0];
    const int c = a["channels"], b = a["bottleneck"];
    const int gi = a.value ("groups_input", 1);
    const int gl = a.contains ("layer1x1") ? a["layer1x1"]["groups"].get<int>() : 1;
    const bool head1x1 = a.contains ("head1x1") && a["head1x1"]["active"].get<bool>();
    const int h = head1x1 ? a["head1x1"]["out_channels"].get<int>() : 0;
    const int gh = head1x1 ? a["head1x1"]["groups"].get<int>() : 1;
    const int headTaps = a["head"]["kernel_size"];
    const int perLayer = (b * c / gi) * 2 + b + b + (c * b / gl) + c + (head1x1 ? h * b / gh + h : 0);
    const int r = head1x1 ? h : b;
    return c + 2 * perLayer + r * headTaps + 1 + 1;
}

TEST (SlimmableWavenet, SlicingLimitsAreCheckedOnlyWhenAReducedWidthIsBuilt)
{
    // Each edit touches array 0 only, and the weight count is taken after the edit, so loading
    // succeeds and only slicing fails.
    const std::vector<std::tuple<const char*, std::function<void (json&)>, std::string>> cases {
        { "head kernel 3", [] (json& a) { a["head"]["kernel_size"] = 3; },
          "SlimmableWavenet: head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is not implemented)" },
        { "grouped input", [] (json& a) { a["groups_input"] = 2; }, "SlimmableWavenet: groups_input > 1 not supported" },
        { "grouped layer1x1",
          [] (json& a) {
              a["layer1x1"] = { { "active", true }, { "groups", 2 } };
          },
          "SlimmableWavenet: layer1x1 groups > 1 not supported" },
        { "grouped head1x1",
          [] (json& a) {
              a["head1x1"] = { { "active", true }, { "out_channels", 4 }, { "groups", 2 } };
          },
          "SlimmableWavenet: head1x1 groups > 1 not supported" },
    };
    for (const auto& [name, edit, message] : cases)
    {
        SCOPED_TRACE (name);
        auto config = singleArray (8, 8);
        edit (config["layers"][0]);
        const auto model = load (config, randomFloats (static_cast<std::size_t> (singleArrayWeights (config)), 6, 0.2f));
        auto& slim = asSlimmable (model);
        slim.reset (48000.0, 32);

        // Full width needs no slicing, so it does not throw. A reduced width throws and leaves
        // nothing staged and the full selection running.
        EXPECT_NO_THROW (slim.setWidthRatio (1.0));
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&slim] { slim.setWidthRatio (0.0); }), message);
        EXPECT_EQ (slim.peekStagedModel(), nullptr);
        EXPECT_EQ (slim.getCurrentSelection(), Selection { 8 });
    }
}

TEST (SlimmableWavenet, BottleneckScalesWithTheChannelsAndNeverReachesZero)
{
    auto halfOf16 = arraysOf (singleArray (16, 16));
    // 16 channels with bottleneck 16 sliced to 8 halve the bottleneck to 8.
    EXPECT_EQ (sliceLayerArrays (halfOf16, { 8 }).front().bottleneck, 8);

    auto narrow = arraysOf (singleArray (16, 4));
    // 2 * 4 / 16 is 0 and is raised to 1, while 12 * 4 / 16 gives 3.
    EXPECT_EQ (sliceLayerArrays (narrow, { 2 }).front().bottleneck, 1);
    EXPECT_EQ (sliceLayerArrays (narrow, { 12 }).front().bottleneck, 3);

    auto without1x1 = singleArray (6, 6);
    without1x1["layers"][0]["layer1x1"] = { { "active", false }, { "groups", 1 } };
    // With layer1x1 inactive, the bottleneck still follows the width, here 2 of 6.
    EXPECT_EQ (sliceLayerArrays (arraysOf (without1x1), { 2 }).front().bottleneck, 2);

    // Array 0's head_size follows array 1's width of 3 while head1x1 keeps its 5 rows, and array
    // 1's input follows array 0's width of 4.
    const auto chained = sliceLayerArrays (arraysOf (slimmableConfig()), { 4, 3 });
    ASSERT_EQ (chained.size(), 2u);
    EXPECT_EQ (chained[0].input_size, 1);
    EXPECT_EQ (chained[0].head_size, 3);
    EXPECT_EQ (chained[0].head1x1.out_channels, 5);
    EXPECT_EQ (chained[1].input_size, 4);
    EXPECT_EQ (chained[1].head_size, 1);
}

TEST (SlimmableWavenet, AllowedListsAreCheckedAtConstruction)
{
    const auto config = singleArray (16, 16);
    const auto weights = randomFloats (static_cast<std::size_t> (singleArrayWeights (config)), 1, 0.1f);
    // The object is discarded; only whether construction throws matters. withHead asks for a
    // post-stack head.
    const auto build = [&] (std::vector<Selection> lists, bool withHead = false) {
        SlimmableWavenet (arraysOf (config), std::move (lists), 1, 1.0f, withHead, json(), weights, -1.0);
    };

    // Each list breaks one rule: order, a duplicate, a last entry other than the full 16, an entry
    // below 1, no array being slimmable, or a count of lists that does not match the one array.
    const std::vector<std::pair<std::vector<Selection>, std::string>> cases {
        { { { 8, 4, 16 } }, "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { { { 4, 4, 16 } }, "SlimmableWavenet: allowed_channels must be sorted ascending" },
        { { { 4, 8 } }, "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array" },
        { { { 0, 8, 16 } }, "SlimmableWavenet: allowed_channels entries must be >= 1" },
        { { { -2, 16 } }, "SlimmableWavenet: allowed_channels entries must be >= 1" },
        { { {} }, "SlimmableWavenet: at least one layer array must have allowed_channels" },
        { { { 16 }, { 16 } }, "SlimmableWavenet: per_array_allowed_channels size must match number of layer arrays" },
    };
    for (const auto& [lists, message] : cases)
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { build (lists); }), message);

    // A single entry equal to the full count is accepted.
    EXPECT_NO_THROW (build ({ { 16 } }));
    EXPECT_EQ (thrownMessage<std::runtime_error> ([&] {
                   // A post-stack head is rejected even when the allowed lists are valid.
                   build ({ { 8, 16 } }, true);
               }),
               "SlimmableWavenet: post-stack head is not supported");
}

TEST (SlimmableWavenet, ConfigurationIsClaimedByItsMethod)
{
    using neural::slimmable_wavenet::is_slimmable_config;
    auto config = slimmableConfig();
    EXPECT_TRUE (is_slimmable_config (config));
    EXPECT_FALSE (is_slimmable_config (embeddedShapeConfig()));
    EXPECT_FALSE (is_slimmable_config (json { { "layers", nullptr } }));
    EXPECT_FALSE (is_slimmable_config (json::object()));

    // An empty method passes the array over; the next array decides.
    config["layers"][0]["slimmable"] = json::object();
    EXPECT_TRUE (is_slimmable_config (config));
    // An empty method on the last array leaves no array to claim the configuration.
    config["layers"][1]["slimmable"] = { { "method", "" } };
    EXPECT_FALSE (is_slimmable_config (config));

    // An unknown method throws instead of returning false.
    config["layers"][1]["slimmable"] = { { "method", "prune_heads" } };
    EXPECT_EQ (thrownMessage<std::runtime_error> ([&config] { is_slimmable_config (config); }),
               "SlimmableWavenet: unsupported slimmable method 'prune_heads'");

    // Loading checks every slimmable object, a missing method included.
    auto mixed = slimmableConfig();
    // This object has kwargs but no method, and it is reported with an empty method name.
    mixed["layers"][0]["slimmable"] = { { "kwargs", json::object() } };
    EXPECT_EQ (thrownMessage<std::runtime_error> ([&mixed] { load (mixed, slimmableWeights (1)); }),
               "SlimmableWavenet: unsupported slimmable method ''");
}

TEST (SlimmableWavenet, ALoadedFileMayWrapItsConfigurationInModel)
{
    // The top-level layers holds one array, but the loaded model has the two arrays of model, so
    // the wrapped configuration is the one used.
    const json wrapped {
        { "layers", { { { "slimmable", { { "method", "slice_channels_uniform" } } } } } },
        { "model", slimmableConfig() },
    };
    const auto model = load (wrapped, slimmableWeights (3));
    EXPECT_EQ (asSlimmable (model).getAllowedChannels().size(), 2u);
}

TEST (SlimmableWavenet, PostStackHeadFailsToLoad)
{
    auto config = slimmableConfig();
    // Any head object here makes loading fail with the post-stack message.
    config["head"] = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
    EXPECT_EQ (thrownMessage<std::runtime_error> ([&config] { load (config, slimmableWeights (1)); }),
               "SlimmableWavenet: post-stack head is not supported");
}

} // namespace
