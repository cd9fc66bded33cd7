/*
 * Checks that is_a2_shape accepts exactly the A2-shaped WaveNet configurations. Each case starts
 * from a freshly built width-3 A2 config, applies one edit and states whether the shape should
 * survive. Further tests check that the width out-parameter is written only on success, that a
 * present key of the wrong JSON type throws json::type_error, and that an integer key holding no
 * exact integer just fails the check. The last tests check that create_a2_fast_config,
 * A2FastConfig::create and neural::loadModel build A2FastModel<3> or A2FastModel<8> only for that
 * shape, and that weight lists one value short or one value long are rejected.
 */
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "neural/wavenet/a2_fast/A2FastConfig.h"
#include "neural/wavenet/a2_fast/A2FastModel.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/neural/wavenet/A2TestModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace kerpow::test;
using neural::wavenet::a2_fast::A2FastConfig;
using neural::wavenet::a2_fast::A2FastModel;
using neural::wavenet::a2_fast::is_a2_shape;
using nlohmann::json;

// Returns a reference, so each edit changes the config in place; every case touches only the first
// layer array except the top-level ones.
json& layerOf (json& config)
{
    return config["layers"][0];
}

// One row of the table: a name that labels failures, an edit applied to a fresh A2 config, and the
// expected is_a2_shape verdict.
struct ShapeCase
{
    const char* name;
    std::function<void (json&)> edit;
    bool isA2;
};

// Edits of a width-3 A2 configuration and whether the result keeps the A2 shape.
const std::vector<ShapeCase> shapeCases {
    { "unchanged", [] (json&) {}, true },
    { "kernel_size instead of kernel_sizes",
      [] (json& c) {
          // The single kernel_size form is rejected even though the per-layer list it replaces
          // would not be checked against it.
          layerOf (c).erase ("kernel_sizes");
          layerOf (c)["kernel_size"] = 6;
      },
      false },
    { "one kernel size off", [] (json& c) { layerOf (c)["kernel_sizes"][14] = 6; }, false },
    { "kernel sizes as floats", [] (json& c) { layerOf (c)["kernel_sizes"][0] = 6.0; }, false },
    { "one dilation off", [] (json& c) { layerOf (c)["dilations"][22] = 240; }, false },
    { "22 dilations", [] (json& c) { layerOf (c)["dilations"].erase (22); }, false },
    { "activation as a string", [] (json& c) { layerOf (c)["activation"] = "LeakyReLU"; }, false },
    { "one activation Tanh",
      [] (json& c) {
          // Only the fourth layer's activation changes; the other 22 stay LeakyReLU, and this one
          // mismatch is expected to reject the whole config.
          layerOf (c)["activation"][3] = { { "type", "Tanh" } };
      },
      false },
    { "negative_slope 0.02", [] (json& c) { layerOf (c)["activation"][0]["negative_slope"] = 0.02; }, false },
    { "negative_slope absent (reads 0 here)", [] (json& c) { layerOf (c)["activation"][0].erase ("negative_slope"); },
      false },
    { "negative_slope within 1e-7", [] (json& c) { layerOf (c)["activation"][0]["negative_slope"] = 0.01000005; }, true },
    { "gating_mode as one string", [] (json& c) { layerOf (c)["gating_mode"] = "none"; }, false },
    { "gating_mode absent", [] (json& c) { layerOf (c).erase ("gating_mode"); }, true },
    { "one layer gated", [] (json& c) { layerOf (c)["gating_mode"][5] = "gated"; }, false },
    { "legacy gated true", [] (json& c) { layerOf (c)["gated"] = true; }, false },
    { "legacy gated false", [] (json& c) { layerOf (c)["gated"] = false; }, true },
    { "secondary_activation 23 nulls",
      [] (json& c) { layerOf (c)["secondary_activation"] = std::vector<json> (23, nullptr); }, true },
    { "secondary_activation Sigmoid", [] (json& c) { layerOf (c)["secondary_activation"] = "Sigmoid"; }, false },
    { "legacy head_size",
      [] (json& c) {
          // The legacy head_size and head_bias keys stand in for the head object, and this form is
          // expected to fail the check.
          layerOf (c).erase ("head");
          layerOf (c)["head_size"] = 1;
          layerOf (c)["head_bias"] = true;
      },
      false },
    { "head kernel 15", [] (json& c) { layerOf (c)["head"]["kernel_size"] = 15; }, false },
    { "head without bias", [] (json& c) { layerOf (c)["head"]["bias"] = false; }, false },
    { "head dilation 2", [] (json& c) { layerOf (c)["head"]["head_dilation"] = 2; }, false },
    { "bottleneck absent", [] (json& c) { layerOf (c).erase ("bottleneck"); }, false },
    { "width 4",
      [] (json& c) {
          // Channels and bottleneck change together, so only the width decides; 4 is expected to
          // fail and 8, in the next case, to pass.
          layerOf (c)["channels"] = 4;
          layerOf (c)["bottleneck"] = 4;
      },
      false },
    { "width 8",
      [] (json& c) {
          layerOf (c)["channels"] = 8;
          layerOf (c)["bottleneck"] = 8;
      },
      true },
    { "layer1x1 absent", [] (json& c) { layerOf (c).erase ("layer1x1"); }, false },
    { "layer1x1 grouped", [] (json& c) { layerOf (c)["layer1x1"]["groups"] = 3; }, false },
    { "head1x1 active", [] (json& c) { layerOf (c)["head1x1"]["active"] = true; }, false },
    { "conv_pre_film {} (an active stage)", [] (json& c) { layerOf (c)["conv_pre_film"] = json::object(); }, false },
    { "head1x1_post_film with shift only",
      [] (json& c) {
          // A FiLM object counts as an active stage even when it holds only a shift flag.
          layerOf (c)["head1x1_post_film"] = { { "shift", false } };
      },
      false },
    { "conv_post_film active false",
      [] (json& c) {
          // An object with active set to false is expected to keep the A2 shape.
          layerOf (c)["conv_post_film"] = { { "active", false } };
      },
      true },
    { "every FiLM false or null",
      [] (json& c) {
          // False on the conv and input-mixin stages and null on the others are all read as an
          // absent FiLM stage.
          for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film" })
              layerOf (c)[key] = false;
          for (const char* key :
               { "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
              layerOf (c)[key] = nullptr;
      },
      true },
    { "FiLM true", [] (json& c) { layerOf (c)["activation_post_film"] = true; }, false },
    { "groups_input 3", [] (json& c) { layerOf (c)["groups_input"] = 3; }, false },
    { "groups_input_mixin 1", [] (json& c) { layerOf (c)["groups_input_mixin"] = 1; }, true },
    { "slimmable object",
      [] (json& c) {
          // Any slimmable object rejects the config, while a null value in the next case is
          // accepted.
          layerOf (c)["slimmable"] = { { "method", "slice_channels_uniform" } };
      },
      false },
    { "slimmable null", [] (json& c) { layerOf (c)["slimmable"] = nullptr; }, true },
    { "input_size 2", [] (json& c) { layerOf (c)["input_size"] = 2; }, false },
    { "condition_size absent", [] (json& c) { layerOf (c).erase ("condition_size"); }, false },
    { "two layer arrays", [] (json& c) { c["layers"].push_back (layerOf (c)); }, false },
    { "post-stack head",
      [] (json& c) {
          // a2Config writes a null post-stack head, so any head object here is expected to fail
          // the check.
          c["head"] = { { "channels", 2 } };
      },
      false },
    { "condition model", [] (json& c) { c["condition_dsp"] = json::object(); }, false },
    { "head_scale absent", [] (json& c) { c.erase ("head_scale"); }, false },
    { "head_scale a string", [] (json& c) { c["head_scale"] = "0.02"; }, false },
    { "head_scale an integer", [] (json& c) { c["head_scale"] = 1; }, true },
    { "in_channels 2", [] (json& c) { c["in_channels"] = 2; }, false },
    { "in_channels 1", [] (json& c) { c["in_channels"] = 1; }, true },
};

// Each case gets a fresh config, so the edits never build on one another.
TEST (A2FastShape, ClaimsExactlyTheA2Configurations)
{
    // Without this guard an empty table would make the test pass without checking anything.
    ASSERT_FALSE (shapeCases.empty());
    for (const auto& shapeCase : shapeCases)
    {
        auto config = a2Config (3);
        shapeCase.edit (config);
        // -1 is a sentinel: on success it must become the layer's channel count, and on failure it
        // must stay -1.
        std::int32_t width = -1;
        EXPECT_EQ (is_a2_shape (config, width), shapeCase.isA2) << shapeCase.name;
        if (shapeCase.isA2)
            EXPECT_EQ (width, layerOf (config)["channels"].get<int>()) << shapeCase.name;
        else
            EXPECT_EQ (width, -1) << shapeCase.name << ": the width is written only on success";
    }
}

// A key that is present with the wrong JSON type throws json::type_error instead of just failing
// the shape check.
TEST (A2FastShape, WrongTypesReadWithADefaultAreTypeErrors)
{
    const std::vector<std::pair<const char*, std::function<void (json&)>>> edits {
        { "type a number", [] (json& c) { layerOf (c)["activation"][0]["type"] = 4; } },
        { "negative_slope a string", [] (json& c) { layerOf (c)["activation"][0]["negative_slope"] = "0.01"; } },
    };
    for (const auto& [name, edit] : edits)
    {
        auto config = a2Config (8);
        edit (config);
        std::int32_t width = 0;
        EXPECT_THROW (is_a2_shape (config, width), json::type_error) << name;
    }
}

// Integer keys are probed without conversion: a value that is no exact integer is simply not the
// shape (the general parser then names it), never a cast with undefined behaviour or truncation.
TEST (A2FastShape, IntegerKeysHoldingNoIntegerAreNotTheShape)
{
    // Each edit holds a value that a lossy integer read could misjudge: a string, a float too
    // large for any int, an unsigned number wider than 32 bits, a fraction and a null.
    const std::vector<std::pair<const char*, std::function<void (json&)>>> edits {
        { "layer1x1 groups a string", [] (json& c) { layerOf (c)["layer1x1"]["groups"] = "1"; } },
        { "channels 4.4e85",
          [] (json& c) {
              layerOf (c)["channels"] = 4.4e85;
              layerOf (c)["bottleneck"] = 4.4e85;
          } },
        { "channels 2^32 + 3, once read as 3",
          [] (json& c) {
              // 4294967299 is 2^32 + 3; cut to 32 bits it reads as 3, a supported width, so the
              // config must be rejected rather than truncated.
              layerOf (c)["channels"] = 4294967299u;
              layerOf (c)["bottleneck"] = 4294967299u;
          } },
        { "input size 1.5", [] (json& c) { layerOf (c)["input_size"] = 1.5; } },
        { "head kernel size null", [] (json& c) { layerOf (c)["head"]["kernel_size"] = nullptr; } },
    };
    for (const auto& [name, edit] : edits)
    {
        auto config = a2Config (3);
        edit (config);
        std::int32_t width = -1;
        EXPECT_FALSE (is_a2_shape (config, width)) << name;
        EXPECT_EQ (width, -1) << name;
    }
}

// Changing dilation 0 from its A2 value to 2 is enough for create_a2_fast_config to throw with its
// fixed message.
TEST (A2FastShape, ConfigAndCreateRejectWhatTheyCannotBuild)
{
    EXPECT_EQ (thrownMessage<std::runtime_error> ([] {
                   auto config = a2Config (3);
                   layerOf (config)["dilations"][0] = 2;
                   neural::wavenet::a2_fast::create_a2_fast_config (config, 48000.0);
               }),
               "create_a2_fast_config: config does not match A2 shape");

    // A sample rate of -1 does not stop the config from being built, and channels comes from the
    // layer's channel count, here 8.
    EXPECT_EQ (neural::wavenet::a2_fast::create_a2_fast_config (a2Config (8), -1.0)->channels, 8);

    // The channel count is checked before the 10-value weight list, so the message names width 5
    // and not the length.
    EXPECT_EQ (thrownMessage<std::runtime_error> ([] { A2FastConfig (5).create (std::vector<float> (10), 48000.0); }),
               "A2FastConfig: unsupported channel count 5");
}

TEST (A2FastShape, LoaderBuildsTheFastModelOnlyForTheA2Shape)
{
    // The WaveNet parser must be registered before loadModel can read a WaveNet file.
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());

    for (const int width : { 3, 8 })
    {
        auto file = waveNetModelFile (a2Config (width), a2Weights (width, 7));
        // The file's sample_rate is what getExpectedSampleRate reports below.
        file["sample_rate"] = 48000;
        const auto model = neural::loadModel (file);
        if (width == 3)
            EXPECT_NE (dynamic_cast<A2FastModel<3>*> (model.get()), nullptr);
        else
            EXPECT_NE (dynamic_cast<A2FastModel<8>*> (model.get()), nullptr);
        EXPECT_EQ (model->getExpectedSampleRate(), 48000.0);
        // The fast model reports the same warm-up length, 6347 samples, for both widths.
        EXPECT_EQ (model->warmUpSampleCount(), 6347);
    }

    // The same network written with a single kernel size is not claimed.
    auto config = a2Config (3);
    // Writing the activation as one string instead of 23 objects fails the shape check, so the
    // loader falls back to the general WaveNet.
    layerOf (config)["activation"] = "LeakyReLU";
    const auto general = neural::loadModel (waveNetModelFile (config, a2Weights (3, 7)));
    EXPECT_NE (dynamic_cast<neural::wavenet::WaveNet*> (general.get()), nullptr);
}

TEST (A2FastShape, AnEmptyFiLMObjectIsAnActiveStageAndRunsOnTheGeneralWaveNet)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    constexpr int width = 3;
    auto config = a2Config (width);
    layerOf (config)["conv_pre_film"] = json::object();

    // Each layer gains the stage's 1x1 convolution: condition (1) to scale and shift (2 x 3), with bias.
    const int filmWeights = 23 * (2 * width + 2 * width);
    // For width 3 the FiLM stage adds 23 × (6 + 6) = 276 weights to a2WeightCount(3) = 1871,
    // giving 2147 in all.
    auto weights = randomFloats (static_cast<std::size_t> (a2WeightCount (width) + filmWeights), 3, 0.2f);
    const auto model = neural::loadModel (waveNetModelFile (config, weights));
    const auto* waveNet = dynamic_cast<neural::wavenet::WaveNet*> (model.get());
    ASSERT_NE (waveNet, nullptr);
    // The general network keeps all 23 layers in its single layer array.
    EXPECT_EQ (waveNet->getLayerArrays().front().getLayers().size(), 23u);

    // Read as the fast model, the same file has the wrong number of weights for its layers.
    EXPECT_THROW (A2FastModel<width> (weights, -1.0), std::runtime_error);
}

TEST (A2FastShape, WeightListsOfTheWrongLengthFail)
{
    for (const int width : { 3, 8 })
    {
        SCOPED_TRACE (width);
        auto weights = a2Weights (width, 11);
        // Both counts follow a2WeightCount: for width 3, 3 + 9 × 156 + 18 × 23 + 50 = 1871, where
        // 156 is the sum of the kernel sizes.
        ASSERT_EQ (weights.size(), width == 3 ? 1871u : 12146u);

        // The exact list builds without error, even with a sample rate of -1.
        EXPECT_NO_THROW (A2FastConfig (width).create (weights, -1.0));

        // Dropping the last value runs the weight cursor dry before the output scale is read.
        auto shortList = weights;
        shortList.pop_back();
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { A2FastConfig (width).create (shortList, -1.0); }),
                   "A2FastModel: weight stream exhausted");

        // One extra value is left over after the last weight, and the message reports it with the
        // count 1.
        auto longList = weights;
        longList.push_back (0.5f);
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { A2FastConfig (width).create (longList, -1.0); }),
                   "A2FastModel: weight stream has 1 trailing bytes");
    }
}

} // namespace
