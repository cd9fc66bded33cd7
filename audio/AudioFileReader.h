#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kerpow::audio
{

/** The samples of a whole audio file, one vector per channel, all the same length (at least one
    frame), as floats in [-1, 1) for integer files and as stored for float files. */
struct AudioFileContents
{
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0; // Hz, within AudioFileLimits
    /** Empty, or one line about a file that was read only in part (a data chunk that ends
        before the length it declares): the samples hold what the file really has. */
    std::string warning;

    int numChannels() const { return (int) channels.size(); }
    std::size_t numFrames() const { return channels.empty() ? 0 : channels[0].size(); }
};

/** Reads WAV (RIFF, RF64, extensible) and AIFF files of integer, float, A-law and mu-law samples
    through libsndfile, behind checks of our own: channel count, rate, encoding, duration, and
    lengths that are never trusted beyond the bytes the file really has, so that memory stays
    bounded by what the file holds. Every refusal is one line saying what is wrong.

    Message thread or any worker: allocates, reads the file, never throws for bad input. */
class AudioFileReader
{
public:
    struct Result
    {
        std::optional<AudioFileContents> contents;
        std::string error; // one line, set when contents is empty
    };

    /** Reads the file at a UTF-8 path; error lines start with "cannot read " and the path. */
    static Result readFile (const std::string& path);

    /** Reads a file held in memory (an embedded resource, a fuzz input); name opens the error lines. */
    static Result readMemory (const void* data, std::size_t size, const std::string& name);
};

} // namespace kerpow::audio
