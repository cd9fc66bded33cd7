/*
 * Tests that UserModel::read turns JSON model text into a ModelHost, or refuses it with an error
 * naming the file. Three things are checked: the host runs the model at the rate the file states
 * whatever the host rate, a stated loudness is levelled to UserModel::builtInLoudnessDb, and bad
 * text is refused. shapeModel builds variants of the embedded shape model, and partials makes a
 * signal that sounds the same at every rate. runHost and runDirect both process it in 512-sample
 * blocks, through the host and straight through the model, so their outputs can be compared.
 */
#include "engine/SincResampler.h"
#include "engine/UserFileLimits.h"
#include "engine/UserModel.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/engine/TestSignals.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kerpow::ModelHost;
using kerpow::UserModel;
using namespace kerpow::test;

namespace
{
/** The embedded shape with random weights (tools/wavenet), with keys changed or added. */
std::string shapeModel (const nlohmann::json& changes)
{
    auto json = nlohmann::json::parse (embeddedShapeModelText (KERPOW_TEST_DATA_DIR));
    // A merge patch replaces or adds the keys given in `changes`, and a key whose value is null is
    // removed.
    json.merge_patch (changes);
    return json.dump();
}

std::unique_ptr<ModelHost> loaded (const std::string& text)
{
    // On failure `host` is null. The EXPECT records `result.error` as a test failure, and the null
    // pointer is still returned.
    auto result = UserModel::read (text.data(), text.size(), "amp.json");
    EXPECT_NE (result.host, nullptr) << result.error;
    return std::move (result.host);
}

std::vector<float> runHost (ModelHost& host, std::vector<float> signal, double rate)
{
    // The host is prepared for 512-sample blocks, and the loop below never passes more. A 1 s
    // signal at 44.1 kHz runs as 86 full blocks and a last block of 68 samples.
    host.prepare (rate, 512);
    for (size_t start = 0; start < signal.size(); start += 512)
        host.process (signal.data() + start, (int) std::min<size_t> (512, signal.size() - start));
    // `signal` is taken by value and processed in place, so the caller's vector is left unchanged.
    return signal;
}

/** What model-run does: the model straight over the signal at the model's own rate. */
std::vector<float> runDirect (const std::string& text, std::vector<float> signal)
{
    auto model = neural::loadModel (nlohmann::json::parse (text));
    // The model is reset at its own expected rate, so nothing is resampled. This is the reference
    // the host must reproduce.
    model->reset (model->getExpectedSampleRate(), 512);
    for (size_t start = 0; start < signal.size(); start += 512)
    {
        float* channel = signal.data() + start;
        // The model takes arrays of channel pointers. Passing the same pointer as input and output
        // runs one channel in place.
        model->process (&channel, &channel, (int) std::min<size_t> (512, signal.size() - start));
    }
    return signal;
}

/** A guitar-like test signal: a few partials below 2 kHz at moderate level, continuous in time,
    so every rate samples the same sound. */
std::vector<float> partials (double rate, double seconds)
{
    std::vector<float> x ((size_t) (rate * seconds));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto t = (double) i / rate;
        // The partials are at 196, 587 and 1318 Hz with amplitudes 0.1, 0.05 and 0.02, so the peak
        // is at most 0.17.
        x[i] = (float) (0.1 * std::sin (2 * 3.14159265358979 * 196 * t) + 0.05 * std::sin (2 * 3.14159265358979 * 587 * t)
                        + 0.02 * std::sin (2 * 3.14159265358979 * 1318 * t));
    }
    return x;
}
} // namespace

TEST (UserModel, AModelRunsAtTheRateItsFileStatesWhateverTheHostRate)
{
    const auto text = shapeModel ({ { "sample_rate", 44100 } });
    // Registers the WaveNet parser before runDirect parses the text with neural::loadModel.
    neural::wavenet::ensureWaveNetParserRegistered();
    const auto reference = runDirect (text, partials (44100, 1.0));

    // At the model's own rate nothing is resampled: the host is the model, bit for bit.
    EXPECT_EQ (runHost (*loaded (text), partials (44100, 1.0), 44100), reference);

    // Elsewhere the host's interpolators bring the signal to 44.1 kHz and back; the result, brought
    // to 44.1 kHz again and lined up by the reported latency, matches within the resampling error.
    for (const auto rate : { 48000.0, 96000.0 })
    {
        auto host = loaded (text);
        auto output = runHost (*host, partials (rate, 1.0), rate);
        EXPECT_EQ (host->getModelRate(), 44100.0);
        // Dropping the first `latency` samples lines the output up with the input.
        output.erase (output.begin(), output.begin() + host->latency);
        const auto back = kerpow::SincResampler::convert (output, rate, 44100).samples;

        // The first 4410 samples (0.1 s) and the last 2000 are skipped, leaving out the
        // resamplers' start-up and end effects. At 1 s the span is 4410 up to 42100.
        const size_t from = 4410, to = std::min (back.size(), reference.size()) - 2000;
        ASSERT_GT (to, from + 20000) << rate;
        double error = 0, energy = 0;
        for (size_t i = from; i < to; ++i)
        {
            error += std::pow ((double) back[i] - reference[i], 2);
            energy += std::pow ((double) reference[i], 2);
        }
        // Error energy over reference energy, in dB. At -40 dB the error power is one
        // ten-thousandth of the signal's.
        const auto residualDb = 10 * std::log10 (error / energy);
        // Stores the measured value in the test report.
        RecordProperty ("residual_db_at_" + std::to_string ((int) rate), std::to_string (residualDb));
        EXPECT_LT (residualDb, -40.0) << rate; // -51 dB measured at both rates
    }
}

TEST (UserModel, StatedLoudnessBringsTheModelToTheBuiltInLevel)
{
    const auto plain = shapeModel (nlohmann::json::object());
    const auto loud = shapeModel ({ { "metadata", { { "loudness", UserModel::builtInLoudnessDb + 12.0 } } } });

    auto plainResult = UserModel::read (plain.data(), plain.size(), "plain.json");
    auto loudResult = UserModel::read (loud.data(), loud.size(), "loud.json");
    ASSERT_NE (plainResult.host, nullptr);
    ASSERT_NE (loudResult.host, nullptr);
    EXPECT_NE (plainResult.note.find ("no loudness"), std::string::npos) << plainResult.note;
    EXPECT_EQ (loudResult.note, "");

    const auto a = runHost (*plainResult.host, partials (48000, 0.2), 48000);
    const auto b = runHost (*loudResult.host, partials (48000, 0.2), 48000);
    // The file stated 12 dB above the built-in level, so the host turns it down by 12 dB. The RMS
    // ratio is then about 0.251.
    EXPECT_NEAR (rms (b.data(), (int) b.size()) / rms (a.data(), (int) a.size()), dbToGain (-12.0), 1e-4);
}

TEST (UserModel, RefusalsNameTheFileAndTheReason)
{
    struct Case
    {
        std::string text, reason;
    };
    const std::vector<Case> cases {
        { "not json at all", "parse error" },
        { R"({"version": "0.5.0", "architecture": "WaveNet", "config": {}})", "missing weights" },
        { shapeModel ({ { "architecture", "Transformer" } }),
          "No config parser registered for architecture: Transformer" },
        { shapeModel ({ { "sample_rate", 1 } }), "sample_rate 1 Hz is outside" },
        { std::string (kerpow::UserFileLimits::maxFileBytes + 1, ' '), "files up to 16 MB" },
    };
    for (const auto& c : cases)
    {
        const auto result = UserModel::read (c.text.data(), c.text.size(), "mine.json");
        EXPECT_EQ (result.host, nullptr) << c.reason;
        // rfind with position 0 only matches at the start, so the error must begin with the file
        // name.
        EXPECT_EQ (result.error.rfind ("mine.json: ", 0), 0u) << result.error;
        EXPECT_NE (result.error.find (c.reason), std::string::npos) << result.error;
    }
}
