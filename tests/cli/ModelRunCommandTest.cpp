/*
 * Tests the model-run command end to end: each case writes an input WAV into a scratch folder,
 * parses a word list with the command's own spec, runs it and reads the written file back. One
 * test checks that the output matches a fixture's reference samples at several block sizes. The
 * other checks exit codes: 1 when the model cannot be loaded, and 2 when the input, the output
 * path or the block option is refused.
 */
#include "cli/AudioFiles.h"
#include "cli/ModelRunCommand.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

using namespace kerpow::cli;

namespace
{
// Built from the compile-time data directory and ending in a slash, so fixture names can be
// appended directly.
const std::string fixtures = std::string (KERPOW_TEST_DATA_DIR) + "/../neural/fixtures/";

nlohmann::json readJson (const std::string& path)
{
    std::ifstream stream (path);
    return nlohmann::json::parse (stream);
}

// A scratch folder removed with the test.
struct ScratchFolder
{
    juce::TemporaryFile folder;
    ScratchFolder() { folder.getFile().createDirectory(); }
    ~ScratchFolder() { folder.getFile().deleteRecursively(); }
    std::string path (const char* name) const
    {
        return folder.getFile().getChildFile (name).getFullPathName().toStdString();
    }
};

// A parse failure records a failed expectation carrying the parser's message and returns -1, which
// no test expects, so the case fails instead of running with no arguments.
int runWith (std::vector<std::string> words)
{
    std::string error;
    const auto parsed = parseArguments (modelRunSpec(), words, error);
    EXPECT_TRUE (parsed.has_value()) << error;
    return parsed ? runModelRun (*parsed) : -1;
}

// The buffer is cleared first because only channel 0 receives the signal, so any extra channel is
// silent. ASSERT_TRUE here returns from this helper only, not from the calling test.
void writeSignal (const std::string& path, const std::vector<float>& signal, double rate, int channels = 1)
{
    juce::AudioBuffer<float> buffer (channels, static_cast<int> (signal.size()));
    buffer.clear();
    buffer.copyFrom (0, 0, signal.data(), buffer.getNumSamples());
    std::string error;
    ASSERT_TRUE (writeFloatWav (path, buffer, rate, error)) << error;
}
} // namespace

// The tool must compute exactly what the engine computes, whatever block size is asked for.
TEST (ModelRun, ReproducesTheReferenceOutputInAnyBlockSize)
{
    const auto expected = readJson (fixtures + "wavenet_gating_film.io.json");
    const auto input = expected.at ("input").get<std::vector<float>>();
    const auto output = expected.at ("output").get<std::vector<double>>();
    ASSERT_EQ (input.size(), output.size());
    ASSERT_GT (input.size(), 100u);

    // The tolerance below scales with the reference's largest magnitude: for a peak of 0.5, each
    // sample may differ by at most 5e-6.
    double peak = 0.0;
    for (const auto v : output)
        peak = std::max (peak, std::abs (v));

    ScratchFolder scratch;
    // Stereo input: only the first channel feeds the model.
    writeSignal (scratch.path ("in.wav"), input, 48000.0, 2);

    // A single sample, an odd size and a larger power of two put the block boundaries in different
    // places, so any state carried wrongly across blocks would show up.
    for (const char* block : { "1", "37", "512" })
    {
        ASSERT_EQ (runWith ({ fixtures + "wavenet_gating_film.json", scratch.path ("in.wav"), scratch.path ("out.wav"),
                              "--block", block }),
                   0);

        std::string error;
        const auto written = readAudioFile (scratch.path ("out.wav"), error);
        ASSERT_TRUE (written) << error;
        // The output is mono even though the input has two channels.
        ASSERT_EQ (written->samples.getNumChannels(), 1);
        ASSERT_EQ (written->samples.getNumSamples(), static_cast<int> (output.size()));
        EXPECT_EQ (written->sampleRate, 48000.0);
        for (size_t i = 0; i < output.size(); ++i)
            ASSERT_NEAR (written->samples.getSample (0, static_cast<int> (i)), output[i], 1e-5 * peak)
                << "block " << block << " sample " << i;
    }
}

TEST (ModelRun, ReportsFailuresWithTheDocumentedExitCodes)
{
    ScratchFolder scratch;
    writeSignal (scratch.path ("in.wav"), std::vector<float> (64, 0.1f), 44100.0);
    {
        std::ofstream broken (scratch.path ("broken.json"));
        broken << R"({"version": "0.5.0", "architecture": "NoSuchThing", "config": {}, "weights": []})";
    }
    const auto model = fixtures + "wavenet_no_layer1x1.json";

    // A model at another rate still runs (with a note on standard error).
    EXPECT_EQ (runWith ({ model, scratch.path ("in.wav"), scratch.path ("out.wav") }), 0);

    // A model file with an unknown architecture and a model file that does not exist both give 1.
    EXPECT_EQ (runWith ({ scratch.path ("broken.json"), scratch.path ("in.wav"), scratch.path ("o.wav") }), 1);
    EXPECT_EQ (runWith ({ scratch.path ("missing.json"), scratch.path ("in.wav"), scratch.path ("o.wav") }), 1);
    // Failures on the input, output or options side give 2: a missing input, a non-audio input, an
    // output folder that does not exist, and block sizes 0 and 8193.
    EXPECT_EQ (runWith ({ model, scratch.path ("missing.wav"), scratch.path ("o.wav") }), 2);
    EXPECT_EQ (runWith ({ model, scratch.path ("broken.json"), scratch.path ("o.wav") }), 2);
    EXPECT_EQ (runWith ({ model, scratch.path ("in.wav"), scratch.path ("no/such/folder/o.wav") }), 2);
    EXPECT_EQ (runWith ({ model, scratch.path ("in.wav"), scratch.path ("o.wav"), "--block", "0" }), 2);
    EXPECT_EQ (runWith ({ model, scratch.path ("in.wav"), scratch.path ("o.wav"), "--block", "8193" }), 2);
}
