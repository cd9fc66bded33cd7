#pragma once

#include "audio/ByteSource.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace kerpow::audio
{

/** What a file's header says about itself, read by a plain walk over its chunks (RIFF, RIFX, RF64,
    AIFF) before any decoder sees it. Each field is empty when the walk did not find it. */
struct HeaderScan
{
    std::optional<std::uint32_t> channels;   // from the fmt or COMM chunk
    std::optional<std::uint32_t> sampleRate; // from the fmt chunk (AIFF's 80-bit rate is left out)
    /** Bytes the data (or SSND sample) chunk declares; RF64 takes its ds64 size, and a size that
        does not fit a signed 64-bit count reads as the largest one. */
    std::optional<std::uint64_t> dataBytes;
    /** For a WAV data chunk declaring 0 bytes (dataBytes then counts the rest of the file): where
        its size field lies and the bytes that field would hold, as far as it can. */
    struct SizeField
    {
        sf_count_t offset = 0;
        std::array<unsigned char, 4> bytes {};
    };
    std::optional<SizeField> unknownDataSize;
    /** A WAV's sample data comes before the fmt chunk that says how to read it. */
    bool dataBeforeFormat = false;
    /** The id (as printable text) of an odd-sized chunk whose pad byte is missing, so that the chunks after it are
        misplaced by one byte for any reader that follows the format; empty when none. */
    std::string unpaddedChunk;
    /** The id (as printable text) of a chunk other than the sample data that declares more bytes
        than the file has left; empty when none. */
    std::string overlongChunk;

    /** Walks the chunks from the start of the source and leaves the source at its start. */
    static HeaderScan of (ByteSource& source);
};

} // namespace kerpow::audio
