/*
 * Tests the render command by writing an input WAV, rendering it with command-line options and
 * reading the stereo result back. The results are checked against an AmpEngine driven directly
 * with its latency removed, against renders with other options (defaults, stereo input, a learned
 * level), and against the player's model and cabinet files. The refusal cases must exit with 2,
 * leave no output file and, for bad files, print a single line naming the option.
 */
#include "cli/AudioFiles.h"
#include "cli/RenderCommand.h"
#include "engine/AmpEngine.h"
#include "tests/cli/ScratchFolder.h"
#include "tests/engine/AmpTestSupport.h"
#include "tests/engine/TestSignals.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace kerpow::cli;
using namespace kerpow::test;

namespace
{
// Same as the model-run helper: a parse failure is reported with its message and returns -1, which
// no test expects.
int render (std::vector<std::string> words)
{
    std::string error;
    const auto parsed = parseArguments (renderSpec(), words, error);
    EXPECT_TRUE (parsed.has_value()) << error;
    return parsed ? runRender (*parsed) : -1;
}

// Channel count comes from the vector and length from the first channel, so the list must not be
// empty and every channel must be at least as long as the first.
void writeChannels (const std::string& path, const std::vector<std::vector<float>>& channels, double rate)
{
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), buffer.getNumSamples());
    std::string error;
    ASSERT_TRUE (writeFloatWav (path, buffer, rate, error)) << error;
}

// On a read failure this returns an empty AudioFileData, so the caller's sample-count assertions
// fail rather than dereferencing an empty optional.
AudioFileData readBack (const std::string& path)
{
    std::string error;
    auto data = readAudioFile (path, error);
    EXPECT_TRUE (data.has_value()) << error;
    return data ? std::move (*data) : AudioFileData {};
}

// Copies one channel into a vector so that whole channels can be compared bit for bit with
// EXPECT_EQ.
std::vector<float> channel (const AudioFileData& data, int index)
{
    const auto* p = data.samples.getReadPointer (index);
    return { p, p + data.samples.getNumSamples() };
}
} // namespace

// A guitar-like input comes out as sound on both sides, as long as the input, at its own rate.
TEST (Render, WritesAStereoFileAsLongAsTheInputWithSoundOnBothSides)
{
    ScratchFolder scratch;
    for (const auto rate : { 44100.0, 48000.0 })
    {
        const auto notes = pluckedNotes (rate, 1.3);
        writeChannels (scratch.path ("in.wav"), { notes }, rate);
        for (const char* mode : { "heavy", "clean" })
        {
            ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--mode", mode }), 0);
            const auto out = readBack (scratch.path ("out.wav"));
            ASSERT_EQ (out.samples.getNumChannels(), 2) << mode;
            EXPECT_EQ (out.samples.getNumSamples(), (int) notes.size()) << mode << " " << rate;
            EXPECT_EQ (out.sampleRate, rate);
            for (int c = 0; c < 2; ++c)
                EXPECT_GT (rms (out.samples.getReadPointer (c), out.samples.getNumSamples()), 1.0e-2)
                    << mode << " " << rate << " channel " << c;
        }
    }
}

// The written file is the engine's output with its latency taken off the front: sample i of the
// output belongs to sample i of the input.
TEST (Render, RemovesTheLatencySoTheOutputLinesUpWithTheInput)
{
    ScratchFolder scratch;
    constexpr double rate = 44100.0;
    constexpr int block = 100;
    const auto notes = pluckedNotes (rate, 1.0);
    writeChannels (scratch.path ("in.wav"), { notes }, rate);
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("out.wav"), "--block", "100", "--drive", "7", "--tone",
                         "2.5", "--volume", "-3" }),
               0);
    const auto out = readBack (scratch.path ("out.wav"));
    ASSERT_EQ (out.samples.getNumSamples(), (int) notes.size());

    // Prepared with the same rate and block size as the render, so its latency is the one the
    // command removed.
    kerpow::AmpEngine engine;
    engine.prepare (rate, block);
    const auto latency = engine.latencySamples;
    ASSERT_GT (latency, 0) << "44.1 kHz resamples, so there is latency to remove";

    // Zeros are appended for the latency so the engine's delayed output covers the whole input:
    // with N input samples and latency L, N + L samples are processed, and output sample i + L
    // belongs to input sample i.
    auto padded = notes;
    padded.resize (notes.size() + (size_t) latency, 0.0f);
    std::vector<float> left (padded.size()), right (padded.size());
    // Fixed blocks of 100, with a shorter last block when the padded length is not a multiple of
    // 100.
    for (size_t start = 0; start < padded.size(); start += block)
    {
        const auto n = (int) std::min ((size_t) block, padded.size() - start);
        // These settings are meant to match the render's --drive 7, --tone 2.5 and --volume -3,
        // given in the engine's own terms.
        engine.process (padded.data() + start, left.data() + start, right.data() + start, n,
                        { kerpow::Channel::heavy, -3.0f, 0.4f, -0.5f });
    }

    // Knob values pass through the parameters' normalised ranges, which may round them by an ulp;
    // one sample of misalignment would differ by far more than this tolerance.
    const auto writtenLeft = channel (out, 0), writtenRight = channel (out, 1);
    // The tolerance is relative to the engine's peak. The assertion below keeps a silent engine
    // output from passing with a zero tolerance.
    const auto tolerance = 1.0e-4f * peakOf (left);
    ASSERT_GT (tolerance, 0.0f);
    for (size_t i = 0; i < notes.size(); ++i)
    {
        ASSERT_NEAR (writtenLeft[i], left[i + (size_t) latency], tolerance) << "sample " << i;
        ASSERT_NEAR (writtenRight[i], right[i + (size_t) latency], tolerance) << "sample " << i;
    }
    // Measures how far the written file is from the engine output one sample later. It must be
    // large, otherwise the alignment check above could not tell a one-sample shift apart.
    double shiftedError = 0.0;
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        shiftedError = std::max (shiftedError, (double) std::abs (writtenLeft[i] - left[i + 1 + (size_t) latency]));
    EXPECT_GT (shiftedError, 100.0 * tolerance) << "the check above would catch a one-sample shift";
}

// Stereo input is mixed to mono as (left + right) / 2, as the plug-in does.
TEST (Render, MixesStereoInputToMono)
{
    ScratchFolder scratch;
    const auto notes = pluckedNotes (48000.0, 0.5);
    // Left holds twice the notes and right is silent, so (2x + 0) / 2 gives back exactly the mono
    // input; both renders must then match to the bit.
    auto doubled = notes;
    for (auto& v : doubled)
        v *= 2.0f;
    writeChannels (scratch.path ("mono.wav"), { notes }, 48000.0);
    writeChannels (scratch.path ("stereo.wav"), { doubled, std::vector<float> (notes.size(), 0.0f) }, 48000.0);

    ASSERT_EQ (render ({ scratch.path ("mono.wav"), scratch.path ("a.wav"), "--mode", "clean" }), 0);
    ASSERT_EQ (render ({ scratch.path ("stereo.wav"), scratch.path ("b.wav"), "--mode", "clean" }), 0);
    const auto a = readBack (scratch.path ("a.wav")), b = readBack (scratch.path ("b.wav"));
    ASSERT_EQ (a.samples.getNumSamples(), (int) notes.size());
    EXPECT_EQ (channel (a, 0), channel (b, 0));
    EXPECT_EQ (channel (a, 1), channel (b, 1));
}

// Leaving an option out is the same as giving the parameter's default.
TEST (Render, DefaultsAreTheParameterDefaults)
{
    ScratchFolder scratch;
    writeChannels (scratch.path ("in.wav"), { pluckedNotes (48000.0, 0.5) }, 48000.0);
    // The explicit values in the second render are the parameter defaults (heavy mode, drive 5,
    // tone 5, volume 0, block 256), so both outputs must be identical.
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("a.wav") }), 0);
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("b.wav"), "--mode", "heavy", "--drive", "5", "--tone",
                         "5", "--volume", "0", "--block", "256" }),
               0);
    const auto a = readBack (scratch.path ("a.wav")), b = readBack (scratch.path ("b.wav"));
    ASSERT_GT (a.samples.getNumSamples(), 0);
    EXPECT_EQ (channel (a, 0), channel (b, 0));
    EXPECT_EQ (channel (a, 1), channel (b, 1));
}

// A restored learned level sets the input gain from the first sample instead of the default +2 dB.
TEST (Render, StartsFromAGivenLearnedLevel)
{
    ScratchFolder scratch;
    constexpr double rate = 48000.0;
    writeChannels (scratch.path ("in.wav"), { pluckedNotes (rate, 0.3, 0.02f) }, rate);
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("default.wav"), "--mode", "clean" }), 0);
    ASSERT_EQ (
        render ({ scratch.path ("in.wav"), scratch.path ("restored.wav"), "--mode", "clean", "--learned-db", "-40" }), 0);
    const auto plain = readBack (scratch.path ("default.wav")), restored = readBack (scratch.path ("restored.wav"));
    // At 48 kHz this span is 2400 samples.
    const auto span = (int) (0.05 * rate); // before the learner has heard enough to move
    const auto plainLevel = rms (plain.samples.getReadPointer (0), span);
    const auto restoredLevel = rms (restored.samples.getReadPointer (0), span);
    ASSERT_GT (plainLevel, 0.0);
    // The level ratio of the first 2400 samples, in dB, must exceed 10.
    EXPECT_GT (gainToDb (restoredLevel / plainLevel), 10.0) << "+27.75 dB of input gain against +2 dB";
}

TEST (Render, RefusesBadValuesAndFilesWithExitCodeTwo)
{
    ScratchFolder scratch;
    writeChannels (scratch.path ("in.wav"), { std::vector<float> (480, 0.1f) }, 48000.0);
    {
        std::ofstream text (scratch.path ("notes.txt"));
        text << "not audio";
    }
    const auto in = scratch.path ("in.wav"), out = scratch.path ("out.wav");

    // Each case breaks exactly one thing. The mode names are case-sensitive ("Heavy" is refused).
    // Each value sits just outside its accepted range (drive 0..10, tone 0..10, volume -60..12,
    // learned-db -96..4, block 1..8192 whole numbers) or is not a number.
    const std::vector<std::vector<std::string>> refused {
        { in, out, "--mode", "crunch" },     { in, out, "--mode", "Heavy" },
        { in, out, "--drive", "10.5" },      { in, out, "--drive", "-0.1" },
        { in, out, "--tone", "11" },         { in, out, "--tone", "five" },
        { in, out, "--volume", "12.5" },     { in, out, "--volume", "-61" },
        { in, out, "--learned-db", "5" },    { in, out, "--learned-db", "nan" },
        { in, out, "--block", "0" },         { in, out, "--block", "8193" },
        { in, out, "--block", "2.5" },       { scratch.path ("missing.wav"), out },
        { scratch.path ("notes.txt"), out }, { in, scratch.path ("no/such/folder/out.wav") },
    };
    // The message names the option when the case has one. For the two-word file cases, 2 < 2 is
    // false, so it prints words[0], the input path.
    for (const auto& words : refused)
        EXPECT_EQ (render (words), 2) << words[2 < words.size() ? 2 : 0] << " " << words.back();
    // Not one of the refused renders may leave an output file behind.
    EXPECT_FALSE (juce::File (out).exists());

    // The edges of every range are accepted.
    EXPECT_EQ (render ({ in, out, "--mode", "clean", "--drive", "0", "--tone", "10", "--volume", "-60", "--learned-db",
                         "-96", "--block", "1" }),
               0);
    // The opposite edge of every range.
    EXPECT_EQ (
        render ({ in, out, "--drive", "10", "--tone", "0", "--volume", "12", "--learned-db", "4", "--block", "8192" }),
        0);
}

// The players' files: the built-in models' own files give the built-in sound to the bit, another
// file changes it, and a file that cannot be used stops the render with exit 2 and a one-line
// reason naming the option.
TEST (Render, PlayersFilesLoadIntoTheirSlotsOrStopTheRenderWithAReason)
{
    ScratchFolder scratch;
    const auto resources = std::string (KERPOW_TEST_DATA_DIR) + "/../../resources/";
    writeChannels (scratch.path ("in.wav"), { pluckedNotes (44100, 0.5) }, 44100);

    // Files naming the built-in resources must reproduce the plain render's left channel exactly.
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("plain.wav") }), 0);
    ASSERT_EQ (render ({ scratch.path ("in.wav"), scratch.path ("files.wav"), "--heavy-model",
                         resources + "heavy_amp.json", "--clean-model", resources + "clean_amp.json" }),
               0);
    EXPECT_EQ (channel (readBack (scratch.path ("files.wav")), 0), channel (readBack (scratch.path ("plain.wav")), 0));
    // Replacing only the heavy channel's cabinet changes the output, because heavy is the default
    // mode.
    ASSERT_EQ (
        render ({ scratch.path ("in.wav"), scratch.path ("other.wav"), "--heavy-ir", resources + "clean_cab.wav" }), 0);
    EXPECT_NE (channel (readBack (scratch.path ("other.wav")), 0), channel (readBack (scratch.path ("plain.wav")), 0));

    // Each temporary stream is closed at the end of its statement, so the file is complete before
    // it is used.
    std::ofstream (scratch.path ("notes.txt")) << "not a model";
    std::ofstream (scratch.path ("notes.json")) << R"({"version": "0.5.0", "architecture": "WaveNet"})";
    struct Case
    {
        const char* option;
        std::string path, reason;
    };
    // Each reason is the expected start of what is written to standard error, after the command's
    // prefix.
    const std::vector<Case> cases {
        { "--heavy-model", scratch.path ("missing.json"), "--heavy-model missing.json: cannot open the file" },
        { "--clean-model", scratch.path ("notes.txt"),
          "--clean-model notes.txt: [json.exception.parse_error.101] parse error at line 1" },
        { "--clean-model", scratch.path ("notes.json"),
          "--clean-model notes.json: Model file is missing the required key \"config\"" },
        { "--heavy-ir", resources + "heavy_amp.json", "--heavy-ir cannot read heavy_amp.json: not an audio file" },
    };
    for (const auto& c : cases)
    {
        std::ostringstream captured;
        // Standard error is sent into a local stream and restored right after the render. Leaving
        // it redirected would point std::cerr at a stream that is destroyed at the end of the
        // iteration.
        auto* const previous = std::cerr.rdbuf (captured.rdbuf());
        const auto code = render ({ scratch.path ("in.wav"), scratch.path ("refused.wav"), c.option, c.path });
        std::cerr.rdbuf (previous);
        const auto said = captured.str();
        EXPECT_EQ (code, 2) << c.option;
        // rfind with position 0 returns 0 only when the captured text starts with the expected
        // line.
        EXPECT_EQ (said.rfind ("kerpow-cli render: " + c.reason, 0), 0u) << said;
        // Exactly one newline means the reason took one line.
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_FALSE (juce::File (scratch.path ("refused.wav")).exists());
    }
}
