// Every failure of the WaveNet layers, model and configuration parser, each produced by its case:
// one representative of each message, with its exception type.

#include "neural/ModelLoader.h"
#include "neural/wavenet/Layer.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using namespace neural::wavenet;
using neural::activations::ActivationConfig;
using nlohmann::json;

// Which exception type expectFailure expects a case to throw.
enum class Kind
{
    runtimeError,
    invalidArgument,
    jsonError, // the JSON library's own exception; its text only has to contain the message given
};

// One failure case: what labels the trace, run must throw, and message is compared in full for
// standard exceptions but only as a substring for JSON library errors.
struct Case
{
    const char* what;
    std::function<void()> run;
    Kind kind;
    std::string message;
};

// This array uses kernel_size 3, unlike the configuration tests. Its two dilations still make two
// layers.
json smallArray()
{
    return {
        { "input_size", 1 },       { "condition_size", 1 },  { "channels", 4 },  { "kernel_size", 3 },
        { "dilations", { 1, 2 } }, { "activation", "Tanh" }, { "head_size", 1 }, { "head_bias", true },
    };
}

// object is taken by value, so the caller's base stays untouched and each case gets its own copy
// with the keys merged in.
json withKeys (json object, const json& keys)
{
    object.update (keys);
    return object;
}

json withoutKey (json object, const char* key)
{
    object.erase (key);
    return object;
}

// The extra keys are merged last, so they can add top-level keys such as head, in_channels or
// condition_dsp.
json configOf (std::vector<json> arrays, const json& keys = json::object())
{
    return withKeys ({ { "layers", arrays }, { "head_scale", 0.5 } }, keys);
}

// A one-input, two-output model file used as a condition model: 21 weights.
json conditionModel (double sampleRate)
{
    // One layer with two channels, kernel size 1 and head_size 2 gives a model with one input and
    // two outputs. The wrong counts in the condition cases are set against these.
    const json array = withKeys (
        smallArray(),
        { { "channels", 2 }, { "kernel_size", 1 }, { "dilations", { 1 } }, { "head_size", 2 }, { "head_bias", false } });
    auto file = kerpow::test::waveNetModelFile (configOf ({ array }), kerpow::test::randomFloats (21, 1, 0.3f));
    // The parser compares this rate with the rate it is given, before it reads any array.
    file["sample_rate"] = sampleRate;
    return file;
}

// The configuration is captured by copy, so the closure can run later inside expectFailure. It
// only parses and never builds a model.
std::function<void()> parse (const json& config, double sampleRate = -1.0)
{
    return [=] { parseWaveNetConfig (config, sampleRate); };
}

// Far fewer weights than any shape here reads: a configuration's own fault must still be the one
// reported, ahead of the weight count.
const std::vector<float> fewWeights (1, 0.0f);

// Parses and builds the model.
std::function<void()> build (const json& config, double sampleRate = -1.0)
{
    return [=] { parseWaveNetConfig (config, sampleRate)->create (fewWeights, sampleRate); };
}

// The parser fills its records consistently; these build from records made by hand.
LayerArrayParams arrayParams (int inputSize, int channels, int headSize, std::vector<ActivationConfig> activations)
{
    // Builds the record directly with the constructor: two layers of kernel 3 at dilations 1 and
    // 2, no gating. Only the input size, channels, head size and activations vary between callers.
    return LayerArrayParams (inputSize, 1, headSize, 1, 1, channels, channels, { 3, 3 }, { 1, 2 },
                             std::move (activations), { GatingMode::NONE, GatingMode::NONE }, false, 1, 1, { true, 1 },
                             { false, channels, 1 }, { {}, {} }, {}, {}, {}, {}, {}, {}, {}, {});
}

LayerArrayParams twoLayers (int inputSize = 1, int channels = 4, int headSize = 1)
{
    // Two default activations, one per dilation, so the activation count is valid.
    return arrayParams (inputSize, channels, headSize, { ActivationConfig(), ActivationConfig() });
}

HeadParams headParams (int inChannels, std::vector<int> kernelSizes)
{
    return HeadParams { inChannels, 2, 1, std::move (kernelSizes), ActivationConfig() };
}

std::function<void()> waveNet (std::vector<LayerArrayParams> arrays, bool withHead, std::optional<HeadParams> head)
{
    // Constructs the model directly, without the parser. Checks the parser would stop first, such
    // as an empty array list or a head without with_head, are reached in the model's own wording.
    return [=] { WaveNet (1, arrays, 1.0f, withHead, head, fewWeights, nullptr, -1.0); };
}

std::function<void()> loadEmbeddedShapeWith (size_t weightCount)
{
    return [=] {
        // The embedded shape needs 13802 weights. resize either pads with 0.5 or cuts the list,
        // giving one weight too many (13803) or one too few (13801).
        auto weights = kerpow::test::embeddedShapeWeights (1);
        weights.resize (weightCount, 0.5f);
        neural::loadModel (kerpow::test::waveNetModelFile (kerpow::test::embeddedShapeConfig(), weights));
    };
}

std::vector<Case> layerCases()
{
    const auto A = ActivationConfig();
    // Some cases go through a parsed configuration and some call constructors directly, because
    // the parser rejects those shapes first with its own messages. In "no dilations" the single
    // kernel_size is spread over zero dilations, so the complaint is about empty kernel_sizes.
    return {
        { "head kernel below 1",
          [] {
              // The fifth argument is 0 where arrayParams passes 1; the expected message names
              // head_kernel_size.
              LayerArrayParams (1, 1, 1, 1, 0, 4, 4, { 3 }, { 1 }, { {} }, { GatingMode::NONE }, false, 1, 1, {}, {},
                                { {} }, {}, {}, {}, {}, {}, {}, {}, {});
          },
          Kind::invalidArgument, "LayerArrayParams: head_kernel_size must be >= 1" },
        { "no dilations", build (configOf ({ withKeys (smallArray(), { { "dilations", json::array() } }) })),
          Kind::invalidArgument, "LayerArrayParams: kernel_sizes must not be empty" },
        { "kernel sizes count",
          [] {
              // One kernel size against two dilations.
              LayerArrayParams (1, 1, 1, 1, 1, 4, 4, { 3 }, { 1, 2 }, { {}, {} }, { GatingMode::NONE, GatingMode::NONE },
                                false, 1, 1, {}, {}, { {}, {} }, {}, {}, {}, {}, {}, {}, {}, {});
          },
          Kind::invalidArgument, "LayerArrayParams: dilations size (2) must match kernel_sizes size (1)" },
        { "activation count", [A] { arrayParams (1, 4, 1, { A }); }, Kind::invalidArgument,
          "LayerArrayParams: dilations size (2) must match activation_configs size (1)" },
        { "secondary activation count",
          [] {
              // Three secondary activations for two layers.
              LayerArrayParams (1, 1, 1, 1, 1, 4, 4, { 3, 3 }, { 1, 2 }, { {}, {} },
                                { GatingMode::NONE, GatingMode::NONE }, false, 1, 1, {}, {}, { {}, {}, {} }, {}, {}, {},
                                {}, {}, {}, {}, {});
          },
          Kind::invalidArgument, "LayerArrayParams: dilations size (2) must match secondary_activation_configs size (3)" },
        { "bottleneck without layer1x1",
          build (configOf ({ withKeys (
              smallArray(), { { "bottleneck", 2 }, { "layer1x1", { { "active", false }, { "groups", 1 } } } }) })),
          Kind::invalidArgument, "When layer1x1.active is false, bottleneck (2) must equal channels (4)" },
        { "layer1x1 FiLM without layer1x1",
          [] {
              // channels and bottleneck are set equal, so only the active layer1x1 FiLM without an
              // active layer1x1 is at fault. films is indexed by the FiLMStage value.
              LayerParams p;
              p.channels = p.bottleneck = 2;
              p.layer1x1.active = false;
              p.films[static_cast<size_t> (FiLMStage::layer1x1Post)].active = true;
              Layer layer (p);
          },
          Kind::invalidArgument, "layer1x1_post_film cannot be active when layer1x1 is not active" },
        { "head1x1 FiLM without head1x1",
          build (configOf ({ withKeys (smallArray(), { { "head1x1_post_film", json::object() } }) })),
          Kind::invalidArgument, "Do not use post-head 1x1 FiLM if there is no head 1x1" },
        { "gated layer of no channels",
          build (configOf ({ withKeys (smallArray(), { { "bottleneck", 0 }, { "gating_mode", "gated" } }) })),
          Kind::invalidArgument, "GatingActivation: number of input channels must be positive" },
        { "uneven groups", build (configOf ({ withKeys (smallArray(), { { "bottleneck", 3 }, { "groups_input", 2 } }) })),
          Kind::runtimeError, "out_channels (3) must be divisible by numGroups (2)" },
    };
}

std::vector<Case> modelCases()
{
    // The first array's head_size of 4 matches the second array's channels of 4, so only the key
    // each case changes is wrong.
    const auto arrays = [] (const json& second) {
        return configOf ({ withKeys (smallArray(), { { "head_size", 4 } }), second });
    };
    // input_size 4 matches the first array's channels.
    const json secondArray = withKeys (smallArray(), { { "input_size", 4 } });
    // The condition model has one input and two outputs. "condition model inputs" sets in_channels
    // 2 against its one input, and "condition model outputs" gives layer 1 a condition_size of 1
    // against its two outputs. The weight cases take the expected count of 13802 from the embedded
    // shape.
    return {
        { "no arrays", waveNet ({}, false, std::nullopt), Kind::runtimeError,
          "WaveNet requires at least one layer array" },
        { "condition model inputs",
          build (configOf ({ smallArray() }, { { "in_channels", 2 }, { "condition_dsp", conditionModel (-1.0) } })),
          Kind::runtimeError, "input channels of WaveNet (2) don't match input channels of condition DSP (1!\n" },
        { "head flag without head", waveNet ({ twoLayers() }, true, std::nullopt), Kind::runtimeError,
          "WaveNet: with_head is true but head configuration is missing" },
        { "head inputs", waveNet ({ twoLayers() }, true, headParams (2, { 1 })), Kind::runtimeError,
          "WaveNet head in_channels (2) must match last layer array head_size (1)" },
        { "head without kernels", waveNet ({ twoLayers() }, true, headParams (1, {})), Kind::runtimeError,
          "WaveNet Head: kernel_sizes must be non-empty" },
        { "head kernel below 1",
          build (configOf (
              { smallArray() },
              { { "head",
                  { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 2, 0 } }, { "activation", "Tanh" } } } })),
          Kind::runtimeError, "WaveNet Head: kernel_sizes entries must be >= 1" },
        { "head without head flag", waveNet ({ twoLayers() }, false, headParams (1, { 1 })), Kind::runtimeError,
          "WaveNet: head configuration provided but with_head is false" },
        { "condition model outputs",
          build (configOf ({ withKeys (smallArray(), { { "condition_size", 2 }, { "head_size", 4 } }),
                             withKeys (secondArray, { { "condition_size", 1 } }) },
                           { { "condition_dsp", conditionModel (-1.0) } })),
          Kind::runtimeError, "condition_size of layer 1 (1) doesn't match output channels of condition DSP (2!\n" },
        { "channels after head size", build (configOf ({ smallArray(), secondArray })), Kind::runtimeError,
          "channels of layer 1 (4) doesn't match head_size of preceding layer (1!\n" },
        { "one weight too many", loadEmbeddedShapeWith (13803), Kind::runtimeError,
          "Weight mismatch: assigned 13802 weights, but 13803 were provided." },
        { "one weight too few", loadEmbeddedShapeWith (13801), Kind::runtimeError,
          "Weight mismatch: provided 13801 weights, but the model expects 13802." },

        // Shapes that would make one array read rows another does not have.
        { "condition is the input", build (configOf ({ withKeys (smallArray(), { { "condition_size", 2 } }) })),
          Kind::runtimeError, "condition_size of layer 0 (2) doesn't match input channels of WaveNet (1)" },
        { "first input size", build (configOf ({ withKeys (smallArray(), { { "input_size", 2 } }) })),
          Kind::runtimeError, "input_size of layer 0 (2) doesn't match input channels of WaveNet (1)" },
        { "later input size", build (arrays (withKeys (secondArray, { { "input_size", 3 } }))), Kind::runtimeError,
          "input_size of layer 1 (3) doesn't match channels of preceding layer (4)" },
        { "head sum rows", build (arrays (withKeys (secondArray, { { "bottleneck", 2 } }))), Kind::runtimeError,
          "head input channels of layer 1 (2) don't match head_size of preceding layer (4)" },
        { "absurd dilation",
          [] {
              // 4 + 2 x 76 + 5 + 1 weights: the shape is complete, only the reach is refused.
              const auto config = configOf ({ withKeys (smallArray(), { { "dilations", { 1, 1073741824 } } }) });
              // With kernel size 3 the second layer reaches back (3 - 1) x 1073741824 = 2147483648
              // frames, above the limit of 1048576, so build stops on the reach and not on the
              // weights.
              parseWaveNetConfig (config, -1.0)->create (std::vector<float> (162, 0.1f), -1.0);
          },
          Kind::runtimeError, "WaveNet: a convolution reaches back 2147483648 frames, more than the supported 1048576" },
    };
}

std::vector<Case> parserCases()
{
    // A single array with the keys merged over smallArray.
    const auto one = [] (const json& keys) { return parse (configOf ({ withKeys (smallArray(), keys) })); };
    // The key is erased first and the extra keys are merged after, so a case can swap one spelling
    // for another.
    const auto oneWithout = [] (const char* key, const json& keys = json::object()) {
        return parse (configOf ({ withKeys (withoutKey (smallArray(), key), keys) }));
    };
    // A minimal top-level head without in_channels; cases add or replace keys.
    const json head = { { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" } };
    // The first case gives "layers" as a string, so the rate mismatch has to be found before the
    // arrays are read. Gating mode and activation names are matched case-sensitively, so "Gated"
    // and "tanh" are refused. A secondary list must reach the index of each gated layer: the
    // second layer is gated, so one entry is too few.
    return {
        { "condition model rate, before any array",
          parse ({ { "layers", "not read" }, { "head_scale", 1 }, { "condition_dsp", conditionModel (44100.0) } }, 48000.0),
          Kind::runtimeError,
          "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000!\n" },
        { "head not an object", one ({ { "head", 3 } }), Kind::runtimeError,
          "Layer array 0: 'head' must be a JSON object" },
        { "head kernel below 1",
          parse (configOf (
              { smallArray(),
                withKeys (smallArray(),
                          { { "head", { { "out_channels", 1 }, { "kernel_size", 0 }, { "bias", true } } } }) })),
          Kind::runtimeError, "Layer array 1: head.kernel_size must be >= 1" },
        { "no head at all", oneWithout ("head_size", { { "head", nullptr } }), Kind::runtimeError,
          "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and 'head_bias'" },
        { "both kernel keys, even agreeing", one ({ { "kernel_sizes", { 3, 3 } } }), Kind::runtimeError,
          "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "no kernel key", oneWithout ("kernel_size"), Kind::runtimeError,
          "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided" },
        { "kernel sizes not an array", oneWithout ("kernel_size", { { "kernel_sizes", 3 } }), Kind::runtimeError,
          "Layer array 0: kernel_sizes must be an array" },
        { "kernel sizes count", oneWithout ("kernel_size", { { "kernel_sizes", { 3, 3, 3 } } }), Kind::runtimeError,
          "Layer array 0: kernel_sizes array size (3) must match dilations size (2)" },
        { "activation count", one ({ { "activation", { "Tanh" } } }), Kind::runtimeError,
          "Layer array 0: activation array size (1) must match dilations size (2)" },
        { "gating mode name", one ({ { "gating_mode", "Gated" } }), Kind::runtimeError, "Invalid gating_mode: Gated" },
        { "secondary for a later gated layer",
          one ({ { "gating_mode", { "none", "gated" } }, { "secondary_activation", { "Tanh" } } }), Kind::runtimeError,
          "Layer array 0: secondary_activation array size must be at least 2" },
        { "gating mode count", one ({ { "gating_mode", { "none", "none", "none" } } }), Kind::runtimeError,
          "Layer array 0: gating_mode array size (3) must match dilations size (2)" },
        { "secondary count",
          one ({ { "gating_mode", { "gated", "none" } }, { "secondary_activation", { "Tanh", "Tanh", "Tanh" } } }),
          Kind::runtimeError, "Layer array 0: secondary_activation array size (3) must match dilations size (2)" },
        { "layer1x1 FiLM without layer1x1",
          one ({ { "layer1x1", { { "active", false }, { "groups", 1 } } }, { "layer1x1_post_film", json::object() } }),
          Kind::runtimeError, "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false" },
        { "empty layers", parse ({ { "layers", json::array() }, { "head_scale", 1 } }), Kind::runtimeError,
          "WaveNet config requires at least one layer array" },
        { "null layers", parse ({ { "layers", nullptr }, { "head_scale", 1 } }), Kind::runtimeError,
          "WaveNet config requires at least one layer array" },
        { "head inputs", parse (configOf ({ smallArray() }, { { "head", withKeys (head, { { "in_channels", 2 } }) } })),
          Kind::runtimeError, "WaveNet config: head.in_channels (2) must equal last layer's head_size (1)" },
        { "head without kernels",
          parse (configOf ({ smallArray() }, { { "head", withKeys (head, { { "kernel_sizes", json::array() } }) } })),
          Kind::runtimeError, "WaveNet config: head.kernel_sizes must be non-empty" },
        { "unknown activation", one ({ { "activation", "tanh" } }), Kind::runtimeError, "Unknown activation type: tanh" },

        // The JSON library's errors pass through unchanged.
        { "FiLM true", one ({ { "conv_post_film", true } }), Kind::jsonError, "cannot use value() with boolean" },
        { "missing channels", oneWithout ("channels"), Kind::jsonError, "key 'channels' not found" },
        { "missing layer1x1 groups", one ({ { "layer1x1", { { "active", true } } } }), Kind::jsonError,
          "key 'groups' not found" },
        { "missing layers", parse ({ { "head_scale", 1 } }), Kind::jsonError, "key 'layers' not found" },
        { "missing head_bias", oneWithout ("head_bias"), Kind::jsonError, "key 'head_bias' not found" },
    };
}

// The JSON library's exception is caught first and matched by substring, since the library adds
// its own prefix to the text. Any other exception type escapes the case and fails the test.
void expectFailure (const Case& c)
{
    SCOPED_TRACE (c.what);
    try
    {
        c.run();
        // Reached only if the case threw nothing.
        ADD_FAILURE() << "nothing was thrown";
    }
    catch (const nlohmann::json::exception& error)
    {
        // The text is streamed so a wrong kind still shows what was thrown.
        EXPECT_EQ (c.kind, Kind::jsonError) << error.what();
        EXPECT_NE (std::string (error.what()).find (c.message), std::string::npos) << error.what();
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_EQ (c.kind, Kind::invalidArgument);
        // The messages of standard exceptions must match character for character.
        EXPECT_EQ (error.what(), c.message);
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ (c.kind, Kind::runtimeError);
        EXPECT_EQ (error.what(), c.message);
    }
}

TEST (WaveNetMessages, LayersAndLayerArrays)
{
    // Registration comes first, because some cases load model files through neural::loadModel.
    ASSERT_TRUE (ensureWaveNetParserRegistered());
    for (const auto& c : layerCases())
        expectFailure (c);
}

TEST (WaveNetMessages, Model)
{
    ASSERT_TRUE (ensureWaveNetParserRegistered());
    for (const auto& c : modelCases())
        expectFailure (c);
}

TEST (WaveNetMessages, ConfigurationParser)
{
    ASSERT_TRUE (ensureWaveNetParserRegistered());
    for (const auto& c : parserCases())
        expectFailure (c);
}

} // namespace
