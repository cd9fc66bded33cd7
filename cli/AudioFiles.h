#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <string>

namespace kerpow::cli
{

/** A whole audio file in memory. */
struct AudioFileData
{
    juce::AudioBuffer<float> samples;   // every channel of the file
    double sampleRate = 0.0;            // Hz
};

/** Reads any file JUCE's basic formats read (WAV, AIFF), every channel, as floats.
    On failure returns nothing and sets error to a one-line reason. */
std::optional<AudioFileData> readAudioFile (const std::string& path, std::string& error);

/** Writes a 32-bit float WAV of the buffer's channels at the given rate, replacing the file.
    Returns false and sets error on failure. */
bool writeFloatWav (const std::string& path, const juce::AudioBuffer<float>& samples,
                    double sampleRate, std::string& error);

} // namespace kerpow::cli
