/*
 * Checks that the WaveNet configuration parser turns model JSON into the records the model is
 * built from: defaults for absent keys, the older and newer spellings of the same setting, and
 * per-layer lists against single values. Most tests start from one small array, add, replace or
 * erase keys, and parse it alone with parseLayerArrayParams or wrapped in a whole configuration
 * with parseWaveNetConfig. The last tests follow a parsed configuration into create(), where the
 * condition model moves into the model, and check that registering the parser a second time is
 * refused.
 */
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/neural/wavenet/ReferenceFixtures.h"
#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace neural::wavenet;
using neural::activations::ActivationType;
using nlohmann::json;

// One array of two layers in the oldest form of the keys; tests add or replace keys.
json smallArray()
{
    // The length of dilations sets the layer count, two here. The single kernel_size and
    // activation are spread to every layer, which is why later tests expect per-layer vectors of
    // length 2.
    return {
        { "input_size", 1 },       { "condition_size", 1 },  { "channels", 4 },  { "kernel_size", 2 },
        { "dilations", { 1, 2 } }, { "activation", "Tanh" }, { "head_size", 1 }, { "head_bias", true },
    };
}

// Wraps one array as the only entry of "layers". No in_channels is given, so the parsed input
// count comes from the default of 1.
json configWith (const json& array)
{
    return { { "layers", json::array ({ array }) }, { "head_scale", 0.5 } };
}

// Index 0 is the array's position; the parser puts it in its messages as "Layer array 0".
LayerArrayParams parseArray (const json& array)
{
    return parseLayerArrayParams (array, 0);
}

// Keeps only the type of each activation so whole lists compare with one EXPECT_EQ; the configs
// also carry parameters such as negativeSlope.
std::vector<ActivationType> typesOf (const std::vector<neural::activations::ActivationConfig>& configs)
{
    std::vector<ActivationType> types;
    for (const auto& config : configs)
        types.push_back (config.type);
    return types;
}

TEST (WaveNetConfig, EmbeddedShapeParsesToTwoArraysOfTenLayers)
{
    const auto config = parseWaveNetConfig (kerpow::test::embeddedShapeConfig(), -1.0);
    EXPECT_EQ (config->in_channels, 1);
    EXPECT_FALSE (config->with_head);
    EXPECT_FALSE (config->head.has_value());
    // The embedded shape has no condition_dsp key, so no condition model is built.
    EXPECT_EQ (config->condition_dsp, nullptr);
    EXPECT_FLOAT_EQ (config->head_scale, 0.02f);
    ASSERT_EQ (config->layer_arrays.size(), 2u);

    const auto& first = config->layer_arrays[0];
    // The embedded shape gives one kernel size, and it is repeated once per dilation: ten
    // dilations give ten 3s.
    EXPECT_EQ (first.kernel_sizes, std::vector<int> (10, 3));
    EXPECT_EQ (first.dilations, (std::vector<int> { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 }));
    EXPECT_EQ (first.channels, 16);
    EXPECT_EQ (first.bottleneck, 16);
    EXPECT_EQ (first.head_size, 8);
    EXPECT_EQ (first.head_kernel_size, 1);
    EXPECT_EQ (first.head_dilation, 1);
    // The two arrays differ in head_bias, which shows each array is read from its own keys.
    EXPECT_FALSE (first.head_bias);
    EXPECT_TRUE (config->layer_arrays[1].head_bias);
    EXPECT_EQ (typesOf (first.activation_configs), std::vector<ActivationType> (10, ActivationType::Tanh));
    EXPECT_EQ (first.gating_modes, std::vector<GatingMode> (10, GatingMode::NONE));
}

TEST (WaveNetConfig, AbsentKeysTakeTheirDefaults)
{
    const auto p = parseArray (smallArray());
    EXPECT_EQ (p.groups_input, 1);
    EXPECT_EQ (p.groups_input_mixin, 1);
    // With no bottleneck key the bottleneck equals channels, 4 in smallArray.
    EXPECT_EQ (p.bottleneck, 4);
    EXPECT_TRUE (p.layer1x1.active);
    EXPECT_EQ (p.layer1x1.groups, 1);
    EXPECT_FALSE (p.head1x1.active);
    // head1x1 is inactive by default, yet its out_channels still defaults to channels (4).
    EXPECT_EQ (p.head1x1.out_channels, 4);
    EXPECT_EQ (p.head1x1.groups, 1);
    // All eight FiLM stages share the same default: inactive, no shift, one group.
    for (const auto& film : { p.conv_pre_film, p.conv_post_film, p.input_mixin_pre_film, p.input_mixin_post_film,
                              p.activation_pre_film, p.activation_post_film, p.layer1x1_post_film, p.head1x1_post_film })
    {
        EXPECT_FALSE (film.active);
        EXPECT_FALSE (film.shift);
        EXPECT_EQ (film.groups, 1);
    }
    EXPECT_EQ (p.gating_modes, std::vector<GatingMode> (2, GatingMode::NONE));

    const auto config = parseWaveNetConfig (configWith (smallArray()), -1.0);
    EXPECT_EQ (config->in_channels, 1);
    EXPECT_FLOAT_EQ (config->head_scale, 0.5f);
}

TEST (WaveNetConfig, HeadObjectAndLegacyHeadKeys)
{
    auto modern = smallArray();
    // A head object supplies the head size through out_channels, plus kernel_size, bias and
    // head_dilation.
    modern["head"] = { { "out_channels", 3 }, { "kernel_size", 2 }, { "bias", false }, { "head_dilation", 4 } };
    modern["head_size"] = 99; // ignored next to a head object
    const auto p = parseArray (modern);
    EXPECT_EQ (p.head_size, 3);
    EXPECT_EQ (p.head_kernel_size, 2);
    EXPECT_EQ (p.head_dilation, 4);
    EXPECT_FALSE (p.head_bias);

    auto legacy = smallArray();
    // A null head counts as absent, so the legacy head_size and head_bias are read, and kernel
    // size and dilation fall back to 1.
    legacy["head"] = nullptr;
    legacy["head_size"] = 2;
    const auto q = parseArray (legacy);
    EXPECT_EQ (q.head_size, 2);
    EXPECT_EQ (q.head_kernel_size, 1);
    EXPECT_EQ (q.head_dilation, 1);
    EXPECT_TRUE (q.head_bias);
}

TEST (WaveNetConfig, PerLayerKernelSizesAndActivations)
{
    auto array = smallArray();
    // kernel_size has to go, because giving both kernel_size and kernel_sizes is refused even when
    // they agree.
    array.erase ("kernel_size");
    array["kernel_sizes"] = { 3, 5 };
    // A per-layer activation list may mix a bare name with an object carrying parameters.
    array["activation"] = { "ReLU", { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } } };
    const auto p = parseArray (array);
    EXPECT_EQ (p.kernel_sizes, (std::vector<int> { 3, 5 }));
    EXPECT_EQ (typesOf (p.activation_configs),
               (std::vector<ActivationType> { ActivationType::ReLU, ActivationType::LeakyReLU }));
    EXPECT_FLOAT_EQ (p.activation_configs[1].negativeSlope.value(), 0.2f);
}

TEST (WaveNetConfig, GatingModesAndTheirSecondaryActivations)
{
    struct Case
    {
        const char* name;
        json keys;
        std::vector<GatingMode> modes;
        std::vector<ActivationType> secondaries; // only compared where the mode is not NONE
    };
    // Short names keep the table rows readable.
    const auto N = GatingMode::NONE, G = GatingMode::GATED, B = GatingMode::BLENDED;
    const auto sigmoid = ActivationType::Sigmoid;
    // The rows show the rules. Legacy gated true gives GATED on every layer with a Sigmoid
    // secondary, ignoring secondary_activation. gating_mode wins over gated. A single secondary
    // applies to every gated layer. A layer with no secondary given falls back to Sigmoid.
    const std::vector<Case> cases {
        { "legacy gated ignores a secondary",
          { { "gated", true }, { "secondary_activation", "ReLU" } },
          { G, G },
          { sigmoid, sigmoid } },
        { "legacy not gated", { { "gated", false } }, { N, N }, {} },
        { "blended without secondary", { { "gating_mode", "blended" } }, { B, B }, { sigmoid, sigmoid } },
        { "gated with one secondary",
          { { "gating_mode", "gated" }, { "secondary_activation", "SiLU" } },
          { G, G },
          { ActivationType::SiLU, ActivationType::SiLU } },
        { "gating_mode wins over gated", { { "gating_mode", "none" }, { "gated", true } }, { N, N }, {} },
        { "per layer with a secondary per layer",
          { { "gating_mode", { "blended", "gated" } }, { "secondary_activation", { "Hardtanh", "Softsign" } } },
          { B, G },
          { ActivationType::HardTanh, ActivationType::Softsign } },
        { "per layer with one secondary",
          { { "gating_mode", { "none", "gated" } }, { "secondary_activation", "ReLU" } },
          { N, G },
          { sigmoid, ActivationType::ReLU } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto array = smallArray();
        // update() merges the row's keys over the base, replacing any key already there.
        array.update (c.keys);
        const auto p = parseArray (array);
        EXPECT_EQ (p.gating_modes, c.modes);
        // There is one secondary entry per layer, even on layers that do not gate.
        ASSERT_EQ (p.secondary_activation_configs.size(), 2u);
        for (size_t k = 0; k < c.secondaries.size(); ++k)
        {
            // Secondaries on NONE layers are not compared, since the rows leave them unspecified.
            if (c.modes[k] != N)
            {
                EXPECT_EQ (p.secondary_activation_configs[k].type, c.secondaries[k]) << "layer " << k;
            }
        }
    }
}

TEST (WaveNetConfig, FiLMForms)
{
    auto array = smallArray();
    // An empty object means active with shift on and one group. false means inactive. An object
    // without "active" is active and takes the fields it gives. A bare true is refused by the JSON
    // library.
    array["conv_pre_film"] = json::object();
    array["conv_post_film"] = false;
    array["input_mixin_pre_film"] = { { "active", false } };
    array["activation_post_film"] = { { "shift", false }, { "groups", 2 } };
    // head1x1 is made active because head1x1_post_film is refused without it.
    array["head1x1"] = { { "active", true }, { "out_channels", 2 }, { "groups", 1 } };
    array["head1x1_post_film"] = { { "active", true }, { "shift", true } };
    const auto p = parseArray (array);
    EXPECT_TRUE (p.conv_pre_film.active);
    EXPECT_TRUE (p.conv_pre_film.shift);
    EXPECT_EQ (p.conv_pre_film.groups, 1);
    EXPECT_FALSE (p.conv_post_film.active);
    EXPECT_FALSE (p.input_mixin_pre_film.active);
    EXPECT_TRUE (p.activation_post_film.active);
    EXPECT_FALSE (p.activation_post_film.shift);
    EXPECT_EQ (p.activation_post_film.groups, 2);
    EXPECT_TRUE (p.head1x1.active);
    EXPECT_EQ (p.head1x1.out_channels, 2);
    EXPECT_TRUE (p.head1x1_post_film.active);
}

TEST (WaveNetConfig, PostStackHeadTakesItsInputCountFromTheLastArray)
{
    auto config = configWith (smallArray());
    // A top-level head object is a head after the stack. Its in_channels must equal the last
    // array's head_size, 1 here.
    config["head"] = { { "in_channels", 1 },
                       { "channels", 3 },
                       { "out_channels", 2 },
                       { "kernel_sizes", { 3, 1 } },
                       { "activation", "Softsign" } };
    config["in_channels"] = 1;
    const auto parsed = parseWaveNetConfig (config, 48000.0);
    // with_head is set from the presence of the top-level head object.
    ASSERT_TRUE (parsed->with_head);
    ASSERT_TRUE (parsed->head.has_value());
    EXPECT_EQ (parsed->head->in_channels, 1);
    EXPECT_EQ (parsed->head->channels, 3);
    EXPECT_EQ (parsed->head->out_channels, 2);
    EXPECT_EQ (parsed->head->kernel_sizes, (std::vector<int> { 3, 1 }));
    EXPECT_EQ (parsed->head->activation.type, ActivationType::Softsign);
}

TEST (WaveNetConfig, ConditionModelIsBuiltAndHandedToTheModel)
{
    const auto file = kerpow::test::fixtureModel ("wavenet_condition_model");
    ASSERT_TRUE (file.at ("config").contains ("condition_dsp"));
    // Parsing already builds the condition model at the rate passed in, before any weights are
    // seen.
    auto parsed = parseWaveNetConfig (file.at ("config"), 48000.0);
    ASSERT_NE (parsed->condition_dsp, nullptr);
    EXPECT_EQ (parsed->condition_dsp->getExpectedSampleRate(), 48000.0);

    const auto model = parsed->create (file.at ("weights").get<std::vector<float>>(), 48000.0);
    // create() takes the condition model out of the parsed record, leaving it null, so one parsed
    // record can hand it to only one model.
    EXPECT_EQ (parsed->condition_dsp, nullptr);
    EXPECT_TRUE (dynamic_cast<const WaveNet&> (*model).hasConditionDSP());
    EXPECT_EQ (model->getExpectedSampleRate(), 48000.0);
}

TEST (WaveNetConfig, RegistrationIsIdempotent)
{
    // ensureWaveNetParserRegistered reports success on every call. A direct second
    // registerConfigParser under the same name throws instead.
    EXPECT_TRUE (ensureWaveNetParserRegistered());
    EXPECT_TRUE (ensureWaveNetParserRegistered());
    EXPECT_TRUE (neural::ConfigParserRegistry::instance().contains ("WaveNet"));
    EXPECT_EQ (kerpow::test::thrownMessage<std::runtime_error> (
                   [] { neural::registerConfigParser ("WaveNet", &waveNetConfigParser); }),
               "Config parser already registered for: WaveNet");

    // loadModel picks the parser through the registry, so a WaveNet coming back shows the
    // registration is in effect.
    const auto model = neural::loadModel (
        kerpow::test::waveNetModelFile (kerpow::test::embeddedShapeConfig(), kerpow::test::embeddedShapeWeights (2)));
    EXPECT_NE (dynamic_cast<const WaveNet*> (model.get()), nullptr);
}

} // namespace
