#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace kerpow::test
{

/** A WAV file in memory, written by JUCE's WAV writer (32 bits gives IEEE float samples). Each
    inner vector is one channel; all must have the same length. */
inline juce::MemoryBlock wavBytes (const std::vector<std::vector<float>>& channels, double sampleRate,
                                   int bitsPerSample = 32)
{
    juce::MemoryBlock bytes;
    const auto numSamples = channels.empty() ? 0 : (int) channels[0].size();

    juce::AudioBuffer<float> buffer ((int) channels.size(), numSamples);
    for (size_t c = 0; c < channels.size(); ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample ((int) c, i, channels[c][(size_t) i]);

    juce::WavAudioFormat wav;
    // The writer owns the stream and flushes it into `bytes` when it is destroyed.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        new juce::MemoryOutputStream (bytes, false), sampleRate, (unsigned int) channels.size(), bitsPerSample, {}, 0));
    if (writer != nullptr && numSamples > 0)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    writer.reset();
    return bytes;
}

/** A mono impulse response of `length` samples with the given (index, value) taps. */
inline std::vector<float> taps (int length, const std::vector<std::pair<int, float>>& values)
{
    std::vector<float> v ((size_t) length, 0.0f);
    for (const auto& [index, value] : values)
        v[(size_t) index] = value;
    return v;
}

} // namespace kerpow::test
