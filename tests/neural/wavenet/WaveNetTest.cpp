#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/wavenet/A2TestModels.h"
#include "tests/neural/wavenet/ReferenceFixtures.h"
#include "tests/neural/wavenet/WaveNetTestModels.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace kerpow::test;
using neural::wavenet::WaveNet;
using nlohmann::json;

// Counts the blocks it processes, so a test can see whether a warm-up ran silence or restored.
class CountingWaveNet : public WaveNet
{
public:
    using WaveNet::WaveNet;

    void process (const float* const* input, float* const* output, int numFrames) noexcept override
    {
        ++calls;
        WaveNet::process (input, output, numFrames);
    }

    int calls = 0;
};

std::unique_ptr<CountingWaveNet> makeCounting (const json& file)
{
    const double rate = file.value ("sample_rate", -1.0);
    auto parsed = neural::wavenet::parseWaveNetConfig (file.at ("config"), rate);
    return std::make_unique<CountingWaveNet> (
        parsed->in_channels, parsed->layer_arrays, parsed->head_scale, parsed->with_head, parsed->head,
        file.at ("weights").get<std::vector<float>>(), std::move (parsed->condition_dsp), rate);
}

json embeddedShapeFile (unsigned seed = 1)
{
    return waveNetModelFile (embeddedShapeConfig(), embeddedShapeWeights (seed));
}

std::unique_ptr<neural::DSP> load (const json& file)
{
    EXPECT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    return neural::loadModel (file);
}

// The embedded shape and the reference fixtures that carry state in the most ways: gating and
// FiLM, a nested condition model, three arrays with a post-stack head.
std::vector<std::pair<std::string, json>> statefulModels()
{
    return {
        { "embedded shape", embeddedShapeFile() },
        { "gating and FiLM", fixtureModel ("wavenet_gating_film") },
        { "condition model", fixtureModel ("wavenet_condition_model") },
        { "three arrays and head", fixtureModel ("wavenet_three_arrays_head") },
    };
}

TEST (WaveNet, EmbeddedShapeTakes13802WeightsAndWarmsUpFor4093Samples)
{
    const auto model = load (embeddedShapeFile());
    ASSERT_NE (model, nullptr);
    EXPECT_EQ (model->warmUpSampleCount(), embeddedWarmUpSamples);
    EXPECT_EQ (model->getNumInputChannels(), 1);
    EXPECT_EQ (model->getNumOutputChannels(), 1);
    EXPECT_EQ (model->getExpectedSampleRate(), -1.0);

    const auto& waveNet = dynamic_cast<const WaveNet&> (*model);
    ASSERT_EQ (waveNet.getLayerArrays().size(), 2u);
    for (const auto& array : waveNet.getLayerArrays())
    {
        EXPECT_EQ (array.getLayers().size(), 10u);
        EXPECT_EQ (array.getReceptiveExtent(), 2046);
    }
    EXPECT_FALSE (waveNet.hasHead());
    EXPECT_FALSE (waveNet.hasConditionDSP());
    // The last weight is the output scale.
    EXPECT_EQ (waveNet.getHeadScale(), 1.0f);
}

TEST (WaveNet, EmbeddedAmpModelsHaveTheEmbeddedShape)
{
    const auto resources = fixtureFolder().parent_path().parent_path().parent_path() / "resources";
    const auto input = testSignal (2048, 13);
    for (const char* name : { "heavy_amp.json", "clean_amp.json" })
    {
        SCOPED_TRACE (name);
        const auto file = readJsonFile (resources / name);
        ASSERT_EQ (file.at ("weights").size(), static_cast<size_t> (embeddedWeightCount));
        const auto model = load (file);
        EXPECT_EQ (model->warmUpSampleCount(), embeddedWarmUpSamples);
        model->reset (48000.0, 256);
        const auto output = runInBlocks (*model, input, 256);
        ASSERT_EQ (output.size(), input.size());
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float v) { return std::isfinite (v); }));
        EXPECT_GT (peakOf (output), 1e-3f);
    }
}

TEST (WaveNet, BlockSizeDoesNotChangeTheOutput)
{
    const auto input = testSignal (3000, 7);
    for (const auto& [name, file] : statefulModels())
    {
        SCOPED_TRACE (name);
        const auto reference = load (file);
        reference->reset (48000.0, 512);
        const auto expected = runInBlocks (*reference, input, 512);
        const float peak = peakOf (expected);
        ASSERT_EQ (expected.size(), input.size());
        ASSERT_GT (peak, 1e-3f);

        // Every frame's products are summed in the same order whatever the block, so the embedded
        // shape (whose activations run over whole vectors of 8 floats) gives identical bits. Elsewhere
        // an activation's vector tail may round a last bit differently; a history fault would be of
        // the order of the signal.
        const float tolerance = name == "embedded shape" ? 0.0f : 1e-5f * peak;
        for (const int block : { 1, 7, 64 })
        {
            SCOPED_TRACE ("block " + std::to_string (block));
            const auto model = load (file);
            model->reset (48000.0, block);
            EXPECT_LE (maxAbsDifference (runInBlocks (*model, input, block), expected), tolerance);
        }

        // Irregular calls below the prepared maximum, across many history rewinds.
        const auto model = load (file);
        model->reset (48000.0, 64);
        std::vector<float> output (input.size());
        const auto sizes = randomFloats (input.size(), 3, 1.0f);
        for (size_t start = 0, call = 0; start < input.size(); ++call)
        {
            const int frames = std::min (1 + static_cast<int> (std::fabs (sizes[call]) * 63.0f),
                                         static_cast<int> (input.size() - start));
            const float* in[] = { input.data() + start };
            float* out[] = { output.data() + start };
            model->process (in, out, frames);
            start += static_cast<size_t> (frames);
        }
        EXPECT_LE (maxAbsDifference (output, expected), tolerance);
    }
}

TEST (WaveNet, CapturedWarmUpEqualsAFullWarmUp)
{
    const auto input = testSignal (2000, 11);
    const auto model = makeCounting (embeddedShapeFile (5));

    // The first reset runs the silence in full blocks: ceil(4093 / 64) calls, then captures.
    model->reset (48000.0, 64);
    EXPECT_EQ (model->calls, 64);
    model->calls = 0;
    const auto afterFullWarmUp = runInBlocks (*model, input, 64);

    // A later reset (another block size, so every history is rebuilt) restores without processing.
    model->calls = 0;
    model->reset (48000.0, 128);
    EXPECT_EQ (model->calls, 0);
    const auto afterRestore = runInBlocks (*model, input, 128);

    // And a model that never ran anything before its one full warm-up.
    const auto fresh = makeCounting (embeddedShapeFile (5));
    fresh->reset (48000.0, 128);
    const auto expected = runInBlocks (*fresh, input, 128);

    // Silence settles every history to one repeated frame, so restoring it is exact.
    ASSERT_EQ (afterRestore.size(), expected.size());
    ASSERT_GT (peakOf (expected), 1e-3f);
    EXPECT_EQ (maxAbsDifference (afterFullWarmUp, expected), 0.0f);
    EXPECT_EQ (maxAbsDifference (afterRestore, expected), 0.0f);

    // A second warm-up right after the first leaves the same settled histories.
    const auto histories = [] (const WaveNet& waveNet) {
        std::vector<Eigen::MatrixXf> windows;
        for (const auto& array : waveNet.getLayerArrays())
            for (const auto& layer : array.getLayers())
            {
                const auto& history = layer.getConv().getHistory();
                const int lookback = history.getLookback();
                windows.push_back (history.getData().middleCols (history.getWritePos() - lookback, lookback));
            }
        return windows;
    };
    fresh->reset (48000.0, 128);
    const auto settled = histories (*fresh);
    fresh->calls = 0;
    fresh->warmUp();
    EXPECT_EQ (fresh->calls, 0);
    const auto restored = histories (*fresh);
    ASSERT_EQ (restored.size(), settled.size());
    for (size_t i = 0; i < settled.size(); ++i)
        EXPECT_EQ ((restored[i] - settled[i]).cwiseAbs().maxCoeff(), 0.0f) << "layer convolution " << i;
}

TEST (WaveNet, ModelWithAConditionModelAlwaysRunsTheFullWarmUp)
{
    const auto model = makeCounting (fixtureModel ("wavenet_condition_model"));
    ASSERT_TRUE (model->hasConditionDSP());
    model->reset (48000.0, 16);
    const int firstCalls = model->calls;
    EXPECT_GT (firstCalls, 0);
    model->reset (48000.0, 16);
    EXPECT_EQ (model->calls, 2 * firstCalls);
}

TEST (WaveNet, HeadScaleScalesTheOutputWithoutAHeadAndTheHeadInputWithOne)
{
    // One small array (41 weights) ending in one output row.
    json config = {
        { "layers", json::array ({ {
                        { "input_size", 1 },
                        { "condition_size", 1 },
                        { "channels", 2 },
                        { "kernel_size", 2 },
                        { "dilations", { 1, 2 } },
                        { "activation", "Tanh" },
                        { "head_size", 1 },
                        { "head_bias", true },
                    } }) },
        { "head_scale", 1.0 },
    };
    const auto arrayWeights = randomFloats (41, 21, 0.6f);
    const auto input = testSignal (500, 4);

    const auto withScale = [&] (float scale) {
        auto weights = arrayWeights;
        weights.push_back (scale);
        const auto model = load (waveNetModelFile (config, weights));
        model->reset (48000.0, 32);
        return runInBlocks (*model, input, 32);
    };
    const auto stackOutput = withScale (1.0f);
    const auto halved = withScale (0.5f);
    ASSERT_EQ (halved.size(), stackOutput.size());
    ASSERT_GT (peakOf (stackOutput), 1e-2f);
    for (size_t t = 0; t < stackOutput.size(); ++t)
        ASSERT_EQ (halved[t], 0.5f * stackOutput[t]) << "frame " << t;

    // A post-stack head of one 1x1 convolution after ReLU: out = w * relu(scale * H) + b.
    config["head"] = { { "channels", 3 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "ReLU" } };
    const float w = -1.5f, b = 0.25f, scale = 0.75f;
    auto weights = arrayWeights;
    weights.insert (weights.end(), { w, b, scale });
    const auto model = load (waveNetModelFile (config, weights));
    EXPECT_EQ (model->warmUpSampleCount(), 1 + 1 + 2);
    model->reset (48000.0, 32);
    const auto headed = runInBlocks (*model, input, 32);
    ASSERT_EQ (headed.size(), stackOutput.size());
    for (size_t t = 0; t < headed.size(); ++t)
        ASSERT_NEAR (headed[t], w * std::max (0.0f, scale * stackOutput[t]) + b, 1e-6f) << "frame " << t;
}

// Every model form the audio thread runs: the general WaveNet in its stateful shapes and the fast
// A2 kernels of both widths. The last block is a short one.
TEST (WaveNet, ProcessNeitherAllocatesNorMindsSharedInputAndOutput)
{
    std::vector<std::pair<std::string, std::unique_ptr<neural::DSP>>> models;
    for (const auto& [name, file] : statefulModels())
        models.emplace_back (name, load (file));
    models.emplace_back ("fast A2, width 3", fastA2 (3, a2Weights (3, 31)));
    models.emplace_back ("fast A2, width 8", fastA2 (8, a2Weights (8, 31)));

    const auto input = testSignal (700, 9);
    for (const auto& [name, model] : models)
    {
        SCOPED_TRACE (name);
        model->reset (48000.0, 128);
        const auto expected = runInBlocks (*model, input, 128);

        model->reset (48000.0, 128);
        auto buffer = input; // processed in place: the output overwrites its own input
        {
            const AllocationCounter allocations;
            for (size_t start = 0; start < buffer.size(); start += 128)
            {
                float* channel[] = { buffer.data() + start };
                model->process (channel, channel, static_cast<int> (std::min<size_t> (128, buffer.size() - start)));
            }
            EXPECT_EQ (allocations.count(), 0);
        }
        EXPECT_EQ (buffer, expected);
    }
}

} // namespace
