/*
 * Runs the amp plug-in offline over a WAV file and writes the result. readSettings checks the
 * options first. runRender then reads the input and builds a KerpowAudioProcessor with a mono or
 * stereo input bus and a stereo output, sets its knobs and loads the player's files. It prepares
 * the processor at the file's rate and block size and feeds the file block by block, running on
 * past the end by the plug-in's latency and copying the delayed output back so it lines up with
 * the input. It writes a 32-bit float WAV and prints the learned input level and the output's peak
 * and RMS.
 */
#include "cli/RenderCommand.h"

#include "cli/AudioFiles.h"
#include "cli/UserFileOptions.h"
#include "engine/AmpEngine.h"
#include "engine/ModelHost.h"
#include "processor/KerpowAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <vector>

namespace kerpow::cli
{

namespace
{
// The length is compared in samples at the file's own rate; at 48000 Hz, only inputs longer than
// 240000 samples show progress.
constexpr double progressAfterSeconds = 5.0; // shorter files render without progress lines

// For option errors: the reason, then the usage line, with exit code 2.
int badArgument (const std::string& reason)
{
    std::cerr << "kerpow-cli render: " << reason << "\n"
              << "usage: " << renderSpec().usage() << "\n";
    return 2;
}

// For file or plug-in failures: the reason alone, also with exit code 2.
int badFile (const std::string& reason)
{
    std::cerr << "kerpow-cli render: " << reason << "\n";
    return 2;
}

/** The knob positions and options of one render, already checked. */
struct RenderSettings
{
    Channel channel = Channel::heavy;
    double drive = 5.0; // knob, 0..10
    double tone = 5.0;  // knob, 0..10
    // Checked to -60..12 dB by readSettings.
    double volumeDb = 0.0;
    // Empty unless --learned-db is given; when set, it is restored into the engine after
    // prepareToPlay.
    std::optional<double> learnedDb;
    // Samples per processBlock call, 1..8192; the last call of a render may get fewer.
    int block = 256;
};

/** Reads the options; on failure returns nothing and sets error to a one-line reason. */
std::optional<RenderSettings> readSettings (const ParsedArguments& arguments, std::string& error)
{
    RenderSettings settings;

    // An absent --mode keeps heavy; any other spelling, including a different case, is refused.
    if (const auto mode = arguments.option ("mode"))
    {
        if (*mode != "clean" && *mode != "heavy")
        {
            error = "--mode must be clean or heavy, got '" + *mode + "'";
            return std::nullopt;
        }
        settings.channel = *mode == "heavy" ? Channel::heavy : Channel::clean;
    }

    struct NumberOption
    {
        const char* name;
        double low, high;
        const char* description;
    };
    // Leaves value untouched when the option is absent, so the defaults in RenderSettings survive;
    // returns false and fills error when parseNumber rejects the text for low..high.
    const auto readNumber = [&] (const NumberOption& option, double& value) {
        if (const auto text = arguments.option (option.name))
        {
            const auto parsed = parseNumber (*text, option.low, option.high);
            if (! parsed)
            {
                error = std::string ("--") + option.name + " must be " + option.description + ", got '" + *text + "'";
                return false;
            }
            value = *parsed;
        }
        return true;
    };

    // The || chain stops at the first bad option, so only one reason is reported, in the order
    // drive, tone, volume.
    if (! readNumber ({ "drive", 0.0, 10.0, "a number from 0 to 10" }, settings.drive)
        || ! readNumber ({ "tone", 0.0, 10.0, "a number from 0 to 10" }, settings.tone)
        || ! readNumber ({ "volume", -60.0, 12.0, "a level from -60 to 12 dB" }, settings.volumeDb))
        return std::nullopt;

    // Read into a local so that settings.learnedDb stays empty when the option is absent, rather
    // than taking the local's 0.
    if (arguments.option ("learned-db"))
    {
        double learned = 0.0;
        if (! readNumber ({ "learned-db", -96.0, 4.0, "a level from -96 to 4 dBFS" }, learned))
            return std::nullopt;
        settings.learnedDb = learned;
    }

    if (const auto text = arguments.option ("block"))
    {
        const auto parsed = parseInt (*text, 1, 8192);
        if (! parsed)
        {
            error = "--block must be a whole number from 1 to 8192, got '" + *text + "'";
            return std::nullopt;
        }
        settings.block = *parsed;
    }
    return settings;
}

// Rounds 200 x log10 and divides by 10 to get dB to one decimal: gain 0.5 gives round(-60.2) =
// -60, printed -6.0. Adding 0.0 turns -0.0 into 0.0, so a gain just under 1 prints 0.0. A gain of
// zero or less prints -inf.
std::string decibels (double gain)
{
    std::ostringstream text;
    if (gain <= 0.0)
        text << "-inf";
    else
        text << std::fixed << std::setprecision (1) << std::round (200.0 * std::log10 (gain)) / 10.0 + 0.0;
    return text.str();
}
} // namespace

const CommandSpec& renderSpec()
{
    // Built on the first call and kept; the user-file options go after render's own, so usage
    // lists them last.
    static const CommandSpec spec = [] {
        CommandSpec s {
            "render",
            { "IN.wav", "OUT.wav" },
            { { "mode", "clean|heavy", "amp channel (default heavy)" },
              { "drive", "0..10", "Drive knob (default 5)" },
              { "tone", "0..10", "Tone knob (default 5)" },
              { "volume", "DB", "Output level, -60 (silence) to 12 dB (default 0)" },
              { "learned-db", "DB", "start from this learned input level, -96..4 dBFS, as a restored session does" },
              { "block", "N", "samples per processing call, 1..8192 (default 256)" } },
            "run the amp over a mono or stereo file and write a stereo 32-bit float WAV, aligned with the input"
        };
        const auto& files = UserFileOptions::specs();
        s.options.insert (s.options.end(), files.begin(), files.end());
        return s;
    }();
    return spec;
}

int runRender (const ParsedArguments& arguments)
{
    std::string error;
    const auto settings = readSettings (arguments, error);
    if (! settings)
        return badArgument (error);

    // The spec names two positionals, IN.wav then OUT.wav.
    const auto& inputPath = arguments.positionals[0];
    const auto& outputPath = arguments.positionals[1];

    // The destination is checked before the input is read, so a bad output path fails before any
    // work is done.
    if (! checkOutputPath (outputPath, error))
        return badFile (error);
    const auto input = readAudioFile (inputPath, error);
    if (! input)
        return badFile (error);
    // A warning from reading the file is printed and the render goes on.
    if (! input->warning.empty())
        std::cerr << "warning: " << input->warning << "\n";

    const auto rate = input->sampleRate;
    const auto length = input->samples.getNumSamples();
    // The plug-in reads at most two input channels: one is its mono input, two are averaged.
    const auto inputChannels = std::min (2, input->samples.getNumChannels());

    // The parameter tree needs JUCE's message machinery, as in any host.
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    KerpowAudioProcessor processor;

    // A one-channel file gets a mono input bus and anything wider gets stereo. The output is
    // always stereo, which the two-channel output and block buffers below assume.
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = inputChannels == 1 ? juce::AudioChannelSet::mono()
                                                            : juce::AudioChannelSet::stereo();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    if (! processor.setBusesLayout (layout))
        return badFile ("cannot render " + inputPath + ": the plug-in refused its channel layout");

    // Converts the plain value to the parameter's 0..1 range, so callers pass knob numbers, dB or
    // the channel's enum value as they are.
    const auto setParameter = [&processor] (const char* id, double value) {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) value));
    };
    setParameter (parameterIds::channel, (int) settings->channel);
    setParameter (parameterIds::drive, settings->drive);
    setParameter (parameterIds::tone, settings->tone);
    setParameter (parameterIds::volume, settings->volumeDb);

    // The players' files go in before preparing, so the latency taken off below is theirs.
    if (const auto refusal = UserFileOptions::load (arguments, processor.userFiles))
        return badFile (*refusal);

    // Both calls use the file's rate and the chosen block size, the same size the loop below hands
    // to processBlock.
    processor.setRateAndBufferSizeDetails (rate, settings->block);
    processor.prepareToPlay (rate, settings->block);
    if (settings->learnedDb)
        processor.engine.restoreLearnedInputDb ((float) *settings->learnedDb);

    // A channel whose model did not load passes its input through: say so, and why.
    for (const auto channel : { Channel::clean, Channel::heavy })
    {
        const auto& host = processor.engine.getModelHost (channel);
        if (! host.hasModel())
            std::cerr << "warning: the " << channelName (channel)
                      << " channel runs without its model: " << host.getLoadError() << "\n";
    }

    // Run on past the end by the latency, then drop that many samples from the front, so the
    // output lines up with the input sample for sample.
    const auto latency = processor.getLatencySamples();
    // Example: 1000 samples, latency 64 and block 256 give total 1064, blocks starting at 0, 256,
    // 512, 768 and 1024, the last with n = 40.
    const auto total = length + latency;
    // Only length samples are kept; the latency's worth taken off the front is never stored.
    juce::AudioBuffer<float> output (2, length);
    juce::AudioBuffer<float> block (2, settings->block);
    juce::MidiBuffer midi;

    const auto showProgress = length > progressAfterSeconds * rate;
    int shownPercent = -1;

    for (int start = 0; start < total; start += settings->block)
    {
        // With avoidReallocating set, shrinking the last block reuses its memory. Clearing it
        // leaves silence in any channel the file lacks and in the tail past the file's end.
        const auto n = std::min (settings->block, total - start);
        block.setSize (2, n, false, false, true);
        block.clear();
        for (int c = 0; c < inputChannels; ++c)
            if (start < length)
                block.copyFrom (c, 0, input->samples, c, start, std::min (n, length - start));

        processor.processBlock (block, midi);

        // Output sample i belongs to input sample i - latency.
        const auto from = std::max (start, latency);
        if (from < start + n)
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, from - latency, block, c, from - start, start + n - from);

        // Printed only when the tens digit changes; since -1 / 10 is 0 in C++, the first line
        // appears at 10%. The carriage return rewrites the same line, and the newline after the
        // loop ends it.
        const auto percent = (int) (100.0 * (start + n) / total);
        if (showProgress && percent / 10 != shownPercent / 10)
        {
            shownPercent = percent;
            std::cerr << "\rrendering " << percent << "%" << std::flush;
        }
    }
    if (showProgress)
        std::cerr << "\n";

    if (! writeFloatWav (outputPath, output, rate, error))
        return badFile (error);

    // Peak and RMS pool both channels, summing the squares in double over 2 x length samples; an
    // empty input gives RMS 0, printed as -inf.
    double sum = 0.0;
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            const auto v = output.getSample (c, i);
            peak = std::max (peak, std::abs (v));
            sum += (double) v * v;
        }
    const auto outputRms = length > 0 ? std::sqrt (sum / (2.0 * length)) : 0.0;
    // Read after the whole file has run, so it is the level the engine ended on; the input gain
    // printed next is derived from it.
    const auto learned = processor.engine.getLearnedInputDb();

    std::cout << "rendered " << length << " samples at " << rate << " Hz through the plug-in, "
              << channelName (settings->channel) << " channel, latency " << latency << " samples removed\n"
              << "input level learned: " << std::fixed << std::setprecision (2) << learned << " dBFS (input gain "
              << decibels (InputLevelLearner::gainForEstimate (learned)) << " dB)\n"
              << "output peak: " << decibels (peak) << " dBFS, RMS: " << decibels (outputRms) << " dBFS\n";
    return 0;
}

} // namespace kerpow::cli
