#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <string>

namespace kerpow::cli
{

/** A whole audio file in memory. */
struct AudioFileData
{
    juce::AudioBuffer<float> samples; // every channel of the file, at least one frame
    double sampleRate = 0.0;          // Hz, within the readable range
    std::string warning;              // one line about a file read only in part, or empty
};

/** Reads a WAV (RIFF, RF64, extensible) or AIFF file, every channel, as floats, through the
    checked audio-file reader. On failure returns nothing and sets error to a one-line reason. */
std::optional<AudioFileData> readAudioFile (const std::string& path, std::string& error);

/** Checks that an output file can go at path: not a folder. Done before any work, so a run that
    could not save its result is refused at once. Returns false and sets error otherwise. */
bool checkOutputPath (const std::string& path, std::string& error);

/** Writes a 32-bit float WAV of the buffer's channels at the given rate, replacing the file. The
    file is written beside the target and renamed over it at the end: a failed write leaves any
    earlier file untouched and nothing half-written. Returns false and sets error on failure. */
bool writeFloatWav (const std::string& path, const juce::AudioBuffer<float>& samples, double sampleRate,
                    std::string& error);

} // namespace kerpow::cli
