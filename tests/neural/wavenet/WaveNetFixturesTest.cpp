// The engine against the independent reference forward pass: every fixture in fixtures/ is a
// model file with a test signal and the reference output after reset (warm-up on silence).

#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNet.h"
#include "neural/wavenet/WaveNetConfig.h"

#include "tests/neural/wavenet/ReferenceFixtures.h"
#include "tests/neural/wavenet/WaveNetTestModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using kerpow::test::readJsonFile;

std::vector<fs::path> fixtureModels()
{
    const fs::path folder = kerpow::test::fixtureFolder();
    std::vector<fs::path> models;
    for (const auto& entry : fs::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();
        const std::string suffix = ".io.json";
        if (name.size() > suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
            models.push_back (folder / (name.substr (0, name.size() - suffix.size()) + ".json"));
    }
    std::sort (models.begin(), models.end());
    return models;
}

TEST (WaveNetFixtures, EveryFixtureMatchesTheReference)
{
    ASSERT_TRUE (neural::wavenet::ensureWaveNetParserRegistered());
    const auto models = fixtureModels();
    // The reference covers gating, blending, FiLM, head1x1, groups, per-layer kernels and
    // activations, a post-stack head, a condition model, three arrays and the embedded shape.
    ASSERT_GE (models.size(), 6u);

    for (const auto& modelPath : models)
    {
        SCOPED_TRACE (modelPath.filename().string());
        auto ioPath = modelPath;
        ioPath.replace_extension (".io.json");
        const auto file = readJsonFile (modelPath);
        const auto io = readJsonFile (ioPath);
        const auto input = io.at ("input").get<std::vector<float>>();
        const auto expected = io.at ("output").get<std::vector<double>>();
        const double tolerance = io.at ("tolerance_rel").get<double>();
        ASSERT_FALSE (input.empty());
        ASSERT_EQ (expected.size(), input.size());
        ASSERT_GT (tolerance, 0.0);
        ASSERT_EQ (file.at ("weights").size(), io.at ("weight_count").get<size_t>());

        const auto model = neural::loadModel (file);
        ASSERT_NE (model, nullptr);
        EXPECT_EQ (model->warmUpSampleCount(), io.at ("warm_up_sample_count").get<int>());

        // A block that does not divide the signal, so the last call is a short one.
        const int block = 96;
        model->reset (48000.0, block);
        const auto output = kerpow::test::runInBlocks (*model, input, block);
        ASSERT_EQ (output.size(), expected.size());

        double peak = 0.0;
        for (const double value : expected)
            peak = std::max (peak, std::fabs (value));
        ASSERT_GT (peak, 0.0);

        double worst = 0.0;
        size_t worstIndex = 0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            const double error = std::fabs (static_cast<double> (output[i]) - expected[i]);
            if (error > worst)
            {
                worst = error;
                worstIndex = i;
            }
        }
        EXPECT_LE (worst / peak, tolerance) << "worst sample " << worstIndex << ": engine " << output[worstIndex]
                                            << ", reference " << expected[worstIndex] << ", peak " << peak;
    }
}

} // namespace
