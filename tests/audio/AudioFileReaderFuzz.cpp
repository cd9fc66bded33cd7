// Fuzz target: any byte string handed to the audio-file reader is either refused with a one-line
// reason or read into samples that keep the reader's promises; nothing may crash, hang, trip a
// sanitizer or allocate beyond what the input holds.

#include "audio/AudioFileLimits.h"
#include "audio/AudioFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using kerpow::audio::AudioFileLimits;
    const auto result = kerpow::audio::AudioFileReader::readMemory (data, size, "fuzz.wav");
    if (! result.contents)
    {
        if (result.error.empty() || result.error.find ('\n') != std::string::npos)
            std::abort();
        return 0;
    }

    const auto& contents = *result.contents;
    const auto channels = contents.numChannels();
    const auto frames = contents.numFrames();
    if (channels < AudioFileLimits::minChannels || channels > AudioFileLimits::maxChannels
        || ! kerpow::SampleRateRange::contains (contents.sampleRate) || frames == 0
        || frames > (std::size_t) (AudioFileLimits::maxSeconds * contents.sampleRate))
        std::abort();
    // Every sample came from the input: at least one byte of it per sample.
    if (frames * (std::size_t) channels > size)
        std::abort();
    for (const auto& channel : contents.channels)
        if (channel.size() != frames)
            std::abort();
    return 0;
}
