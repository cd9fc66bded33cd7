// Model files are outside input: small hostile files that once exhausted memory or the stack, or
// reached undefined behaviour in integer conversions, must be refused quickly with a message that
// names what is wrong. The small forms are also in the loader's fuzz corpus; the big ones are
// generated here.

#include "neural/ModelLimits.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/ThrownMessage.h"
#include "tests/neural/wavenet/ReferenceFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using kerpow::test::thrownMessage;
using nlohmann::json;
namespace fs = std::filesystem;

fs::path corpusFolder()
{
    return fs::path (KERPOW_TEST_DATA_DIR) / "fuzz-corpus" / "model-loader";
}

json corpusFile (const char* name)
{
    return kerpow::test::readJsonFile (corpusFolder() / name);
}

// The corpus's small gated model (107 weights) with its single layer array changed.
json smallModelWith (const json& keys)
{
    auto file = corpusFile ("small-gated.json");
    file["config"]["layers"][0].update (keys);
    return file;
}

json nestedArrays (int depth)
{
    return json::parse (std::string (static_cast<size_t> (depth), '[') + std::string (static_cast<size_t> (depth), ']'));
}

// Each level's config holds the next model as its condition model.
json nestedConditionModels (int depth)
{
    auto level = corpusFile ("small-gated.json");
    level["weights"] = { 0.5 };
    json model = level;
    for (int i = 0; i < depth; ++i)
    {
        auto outer = level;
        outer["config"]["condition_dsp"] = std::move (model);
        model = std::move (outer);
    }
    return model;
}

struct Case
{
    const char* what;
    std::function<json()> file;
    std::string message;
};

const std::string tooDeep = "Model file nests arrays and objects more than 64 levels deep";

std::vector<Case> hostileFiles()
{
    return {
        // Sizes that once allocated per-tap or per-channel matrices before the weights were counted.
        { "a kernel of 3483648 taps", [] { return corpusFile ("kernel-size-3483648.json"); },
          "'kernel_size' must be an integer from 0 to 1048577, not 3483648" },
        { "a kernel of 1048577 taps",
          [] {
              return smallModelWith ({ { "kernel_size", 1048577 }, { "dilations", { 0, 0 } } });
          },
          "Weight mismatch: provided 107 weights, but the model expects 28311605." },
        { "20000 channels and bottleneck", [] { return corpusFile ("channels-20000.json"); },
          "Weight mismatch: provided 10 weights, but the model expects 3600160002." },
        { "20000 channels with a kernel reaching back past the limit",
          [] {
              return smallModelWith ({ { "channels", 20000 }, { "bottleneck", 20000 }, { "dilations", { 1, 1048576 } } });
          },
          "WaveNet: a convolution reaches back 2097152 frames, more than the supported 1048576" },
        { "a grouped layer whose full matrices exceed the ceiling",
          [] {
              // 4096 channels in 4096 groups read 69634 weights, but each tap is kept as a full
              // 4096-column matrix: 10^8 floats.
              auto file = smallModelWith ({ { "channels", 4096 }, { "bottleneck", 4096 }, { "groups_input", 4096 } });
              file["weights"] = std::vector<float> (69634, 0.0f);
              return file;
          },
          "WaveNet: with layers[0] the model needs more than the supported 67108864 floats of weights and history (from its channels, bottleneck, kernel sizes and dilations)" },
        { "a slimmable layer of 2e9 channels", [] { return corpusFile ("slimmable-channels-2e9.json"); },
          "'channels' must be an integer from 1 to 65536, not 2000000000" },
        { "a gated bottleneck of 2^30", [] { return corpusFile ("gated-bottleneck-2-30.json"); },
          "'bottleneck' must be an integer from 0 to 65536, not 1073741824" },

        // Numbers the JSON library would convert with undefined behaviour or silent truncation.
        { "a dilation of 1e92", [] { return corpusFile ("dilation-1e92.json"); },
          "'dilations[1]' must be an integer from 0 to 2147483647, not 1e+92" },
        { "4.4e85 channels", [] { return corpusFile ("channels-4.4e85.json"); },
          "'channels' must be an integer from 1 to 65536, not 4.4e+85" },
        { "4.4e85 channels in the fast model's shape", [] { return corpusFile ("a2-channels-4.4e85.json"); },
          "'channels' must be an integer from 1 to 65536, not 4.4e+85" },
        { "4294967299 channels, once read as 3", [] { return corpusFile ("channels-4294967299.json"); },
          "'channels' must be an integer from 1 to 65536, not 4294967299" },
        { "a layer of no channels, once written through a null history",
          [] { return corpusFile ("zero-channels.json"); }, "'channels' must be an integer from 1 to 65536, not 0" },
        { "a fractional kernel size",
          [] {
              return smallModelWith ({ { "kernel_size", 2.5 } });
          },
          "'kernel_size' must be an integer from 0 to 1048577, not 2.5" },
        { "a negative head size",
          [] {
              return smallModelWith ({ { "head_size", -1 } });
          },
          "'head_size' must be an integer from 0 to 65536, not -1" },
        { "a text group count",
          [] {
              return smallModelWith ({ { "groups_input", "1" } });
          },
          "'groups_input' must be an integer from 0 to 65536, not \"1\"" },

        // Nesting and lengths that once overflowed the stack or took gigabytes of copies.
        { "config nested 75,000 arrays deep",
          [] {
              auto file = corpusFile ("small-gated.json");
              file["config"] = nestedArrays (75000);
              return file;
          },
          tooDeep },
        { "metadata nested 75,000 arrays deep",
          [] {
              auto file = corpusFile ("small-gated.json");
              file["metadata"] = nestedArrays (75000);
              return file;
          },
          tooDeep },
        { "an activation nested 100 deep", [] { return corpusFile ("nested-100-arrays.json"); }, tooDeep },
        { "condition models nested 40 deep", [] { return corpusFile ("condition-dsp-40-deep.json"); }, tooDeep },
        { "condition models nested 2,000 deep", [] { return nestedConditionModels (2000); }, tooDeep },
        { "condition models nested 4,000 deep", [] { return nestedConditionModels (4000); }, tooDeep },
        { "a version of 60,000 digits",
          [] {
              auto file = corpusFile ("small-gated.json");
              file["version"] = "0.5." + std::string (60000, '7');
              return file;
          },
          "Model config is an unsupported version 0.5.7777777777777777777777777777... (60004 characters)." },
        { "a version of 100 digits", [] { return corpusFile ("version-100-digits.json"); },
          "Model config is an unsupported version 0.5.1111111111111111111111111111... (104 characters)." },
    };
}

TEST (HostileModelFiles, AreRefusedWithAMessageNamingTheCause)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    for (const auto& c : hostileFiles())
    {
        SCOPED_TRACE (c.what);
        const auto file = c.file();
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { neural::loadModel (file); }), c.message);
    }
}

TEST (HostileModelFiles, NestingWithinTheLimitStillLoads)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    auto file = corpusFile ("small-gated.json");
    file["metadata"] = { { "notes", nestedArrays (neural::limits::maxNestingDepth - 2) } };
    EXPECT_NO_THROW (neural::loadModel (file));
    EXPECT_NO_THROW (neural::createModelFromData (neural::parseModelFile (file)));

    // Integers written as floats without a fraction are still integers.
    EXPECT_NO_THROW (neural::loadModel (smallModelWith ({ { "channels", 3.0 }, { "kernel_size", 3.0 } })));
}

// The weights a configuration needs are counted before anything is built; the count must agree
// with what the layers then read, on every shape the reference fixtures cover.
TEST (HostileModelFiles, TheCountedWeightsAreExactlyWhatEveryFixtureReads)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    int checked = 0;
    for (const auto& entry : fs::directory_iterator (kerpow::test::fixtureFolder()))
    {
        const auto name = entry.path().filename().string();
        if (name.find (".io.json") != std::string::npos)
            continue;
        SCOPED_TRACE (name);
        auto file = kerpow::test::readJsonFile (entry.path());
        const auto count = file["weights"].size();
        EXPECT_NO_THROW (neural::loadModel (file));

        file["weights"].erase (file["weights"].size() - 1);
        EXPECT_EQ (thrownMessage<std::runtime_error> ([&] { neural::loadModel (file); }),
                   "Weight mismatch: provided " + std::to_string (count - 1) + " weights, but the model expects "
                       + std::to_string (count) + ".");
        ++checked;
    }
    EXPECT_GE (checked, 7);
}

} // namespace
