#include "cli/AudioFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <limits>

namespace kerpow::cli
{

std::optional<AudioFileData> readAudioFile (const std::string& path, std::string& error)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    if (! file.existsAsFile())
    {
        error = "cannot read " + path + ": no such file";
        return std::nullopt;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "cannot read " + path + ": not an audio file this tool reads (WAV or AIFF)";
        return std::nullopt;
    }
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
    {
        error = "cannot read " + path + ": unsupported channel count, rate or length";
        return std::nullopt;
    }

    AudioFileData data;
    data.sampleRate = reader->sampleRate;
    const auto length = static_cast<int> (reader->lengthInSamples);
    data.samples.setSize (static_cast<int> (reader->numChannels), length);
    if (! reader->read (&data.samples, 0, length, 0, true, true))
    {
        error = "cannot read " + path + ": the audio data is damaged";
        return std::nullopt;
    }
    return data;
}

bool writeFloatWav (const std::string& path, const juce::AudioBuffer<float>& samples,
                    double sampleRate, std::string& error)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    // Written beside the target first, so a failed write never leaves half a file in its place.
    juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr || stream->failedToOpen())
        {
            error = "cannot write " + path + ": the folder is missing or not writable";
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            stream.get(), sampleRate, static_cast<unsigned int> (samples.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write " + path + ": unsupported rate or channel count";
            return false;
        }
        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        {
            error = "cannot write " + path + ": writing failed (disk full?)";
            return false;
        }
    }
    if (! temporary.overwriteTargetFileWithTemporary())
    {
        error = "cannot write " + path + ": could not replace the file";
        return false;
    }
    return true;
}

} // namespace kerpow::cli
