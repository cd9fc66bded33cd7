/*
 * Runs the model-run command: it checks the block option and the output path, reads the input
 * file, loads a model from JSON, runs the input's first channel through it block by block and
 * writes the first output channel as a float WAV. Argument errors return 2 with the usage line,
 * file errors return 2 without it, and any failure while loading the model returns 1.
 */
#include "cli/ModelRunCommand.h"

#include "cli/AudioFiles.h"
#include "neural/ChannelBlock.h"
#include "neural/ModelLoader.h"
#include "neural/wavenet/WaveNetConfig.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <vector>

namespace kerpow::cli
{

namespace
{
constexpr double modelRunRate = 48000.0;

int fail (const std::string& reason)
{
    std::cerr << "kerpow-cli model-run: " << reason << "\n"
              << "usage: " << modelRunSpec().usage() << "\n";
    return 2;
}

/** A file that cannot be read or written: one line, the usage would not help. */
int badFile (const std::string& reason)
{
    std::cerr << "kerpow-cli model-run: " << reason << "\n";
    return 2;
}
} // namespace

const CommandSpec& modelRunSpec()
{
    static const CommandSpec spec { "model-run",
                                    { "MODEL", "IN.wav", "OUT.wav" },
                                    { { "block", "N", "frames per process call, 1..8192 (default 512)" } },
                                    "run a model file over the first channel of a WAV file" };
    return spec;
}

int runModelRun (const ParsedArguments& arguments)
{
    // Indexing three positionals relies on parseArguments having checked their count against
    // modelRunSpec.
    const auto& modelPath = arguments.positionals[0];
    const auto& inputPath = arguments.positionals[1];
    const auto& outputPath = arguments.positionals[2];

    int block = 512;
    if (const auto text = arguments.option ("block"))
    {
        const auto parsed = parseInt (*text, 1, 8192);
        if (! parsed)
            return fail ("--block must be a whole number from 1 to 8192, got '" + *text + "'");
        block = *parsed;
    }

    std::string error;
    if (! checkOutputPath (outputPath, error))
        return badFile (error);
    auto input = readAudioFile (inputPath, error);
    if (! input)
        return badFile (error);
    if (! input->warning.empty())
        std::cerr << "warning: " << input->warning << "\n";

    // Loading failures of every kind, unreadable model files included, are the model's.
    std::unique_ptr<neural::DSP> model;
    try
    {
        std::ifstream stream (modelPath, std::ios::binary);
        if (! stream)
            throw std::runtime_error ("cannot open model file " + modelPath);
        const auto json = nlohmann::json::parse (stream);
        // Registered before loadModel so that a WaveNet file can be recognised.
        neural::wavenet::ensureWaveNetParserRegistered();
        model = neural::loadModel (json);
        // Prepared for 48 kHz and for calls of at most block frames, whatever the input file's
        // rate.
        model->reset (modelRunRate, block);
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    // A model that reports no rate (zero or less) is taken to run at 48 kHz.
    const auto modelRate = model->getExpectedSampleRate() > 0.0 ? model->getExpectedSampleRate() : modelRunRate;
    if (input->sampleRate != modelRate)
        std::cerr << "note: the input is at " << input->sampleRate << " Hz but the model runs at " << modelRate
                  << " Hz; the signal is not resampled\n";
    if (input->samples.getNumChannels() > 1)
        std::cerr << "note: using the first of " << input->samples.getNumChannels() << " input channels\n";
    if (model->getNumInputChannels() > 1 || model->getNumOutputChannels() > 1)
        std::cerr << "note: the model has " << model->getNumInputChannels() << " inputs and "
                  << model->getNumOutputChannels()
                  << " outputs; the signal feeds input 1 (the others are silent) and output 1 is written\n";

    const int length = input->samples.getNumSamples();
    // The output is mono and as long as the input; model outputs after the first are dropped.
    juce::AudioBuffer<float> output (1, length);

    // Each holds block frames for every channel the model has; only channel 0 of the inputs is
    // filled in the loop.
    neural::ChannelBlock inputs (model->getNumInputChannels(), block);
    neural::ChannelBlock outputs (model->getNumOutputChannels(), block);

    const float* source = input->samples.getReadPointer (0);
    for (int start = 0; start < length; start += block)
    {
        // The last call is short when the length is not a multiple of block: 1000 frames at block
        // 512 run as 512 and then 488.
        const int frames = std::min (block, length - start);
        std::copy (source + start, source + start + frames, inputs.channel (0));
        model->process (inputs.read(), outputs.write(), frames);
        output.copyFrom (0, start, outputs.channel (0), frames);
    }

    // Written at the input's rate, not the model's, so the output keeps the input's rate.
    if (! writeFloatWav (outputPath, output, input->sampleRate, error))
        return badFile (error);
    return 0;
}

} // namespace kerpow::cli
