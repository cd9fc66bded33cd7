#include "cli/AudioFiles.h"

#include "audio/AudioFileLimits.h"
#include "audio/AudioFileReader.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <filesystem>

namespace kerpow::cli
{

std::optional<AudioFileData> readAudioFile (const std::string& path, std::string& error)
{
    auto result = audio::AudioFileReader::readFile (path);
    if (! result.contents)
    {
        error = result.error;
        return std::nullopt;
    }

    const auto& contents = *result.contents;
    AudioFileData data;
    data.sampleRate = contents.sampleRate;
    data.warning = contents.warning;
    // The reader's duration cap keeps the frame count well inside int.
    data.samples.setSize (contents.numChannels(), (int) contents.numFrames());
    for (int c = 0; c < contents.numChannels(); ++c)
        data.samples.copyFrom (c, 0, contents.channels[(size_t) c].data(), (int) contents.numFrames());
    return data;
}

bool checkOutputPath (const std::string& path, std::string& error)
{
    std::error_code status;
    if (std::filesystem::is_directory (std::filesystem::u8path (path), status))
    {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    return true;
}

bool writeFloatWav (const std::string& path, const juce::AudioBuffer<float>& samples, double sampleRate,
                    std::string& error)
{
    if (! checkOutputPath (path, error))
        return false;
    // JUCE's writer turns the rate into an int field unchecked.
    if (! SampleRateRange::contains (sampleRate))
    {
        error = "cannot write " + path + ": unsupported rate " + juce::String (sampleRate).toStdString() + " Hz";
        return false;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    // Written beside the target first; removed on the way out unless renamed over the target.
    juce::TemporaryFile temporary (file);
    {
        std::unique_ptr<juce::FileOutputStream> stream (temporary.getFile().createOutputStream());
        if (stream == nullptr || stream->failedToOpen())
        {
            error = "cannot write " + path + ": the folder is missing or not writable";
            return false;
        }
        // Kept to ask whether the last buffered bytes reached the disk: a full disk shows up only there.
        auto* rawStream = stream.get();

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            rawStream, sampleRate, static_cast<unsigned int> (samples.getNumChannels()), 32, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write " + path + ": unsupported rate or channel count";
            return false;
        }
        stream.release(); // the writer owns the stream now

        // flush writes the final header; the stream's own flush then pushes its buffer to the disk.
        // An error is in the stream's status, but a short write (the usual first sign of a full
        // disk) is not: the file's size on disk tells that, once the writer has closed it.
        bool written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()) && writer->flush();
        rawStream->flush();
        written = written && ! rawStream->getStatus().failed();
        const auto expectedBytes = rawStream->getPosition();
        writer.reset();
        written = written && temporary.getFile().getSize() == expectedBytes;
        if (! written)
        {
            error = "cannot write " + path + ": writing failed (disk full?)";
            return false;
        }
    }

    // A rename replaces a file in one step and never a folder (JUCE's replacement would delete
    // an empty folder in the way).
    std::error_code status;
    std::filesystem::rename (std::filesystem::u8path (temporary.getFile().getFullPathName().toStdString()),
                             std::filesystem::u8path (file.getFullPathName().toStdString()), status);
    if (status)
    {
        error = "cannot write " + path + ": could not replace the file (" + status.message() + ")";
        return false;
    }
    return true;
}

} // namespace kerpow::cli
