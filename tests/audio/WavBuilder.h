#pragma once

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kerpow::test
{

using Bytes = std::vector<std::uint8_t>;

/** Byte i of value, least significant first; 0 beyond its eight bytes (hostile sample widths). */
inline std::uint8_t byteOf (std::uint64_t value, int i)
{
    return i < 8 ? (std::uint8_t) (value >> (8 * i)) : 0;
}

inline void putLE (Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (byteOf (value, i));
}

inline void putBE (Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back (byteOf (value, i));
}

/** One chunk of a RIFF file. The declared size defaults to the body's; an odd body gets its pad
    byte unless told otherwise. */
struct Chunk
{
    std::string id;
    Bytes body;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    bool padded = true;
};

/** A chunked file: the form id and size, the type, then the chunks; the form size defaults to the real one. */
inline Bytes chunked (const std::vector<Chunk>& chunks, const char* form, const char* type, bool bigEndian,
                      std::optional<std::uint32_t> formSize)
{
    const auto put = [bigEndian] (Bytes& out, std::uint64_t value) {
        bigEndian ? putBE (out, value, 4) : putLE (out, value, 4);
    };
    Bytes body (type, type + 4);
    for (const auto& chunk : chunks)
    {
        body.insert (body.end(), chunk.id.begin(), chunk.id.end());
        put (body, chunk.declaredSize.value_or ((std::uint32_t) chunk.body.size()));
        body.insert (body.end(), chunk.body.begin(), chunk.body.end());
        if (chunk.padded && chunk.body.size() % 2 == 1)
            body.push_back (0);
    }
    Bytes file (form, form + 4);
    put (file, formSize.value_or ((std::uint32_t) body.size()));
    file.insert (file.end(), body.begin(), body.end());
    return file;
}

/** A RIFF (or RF64) file of the given chunks; the form size defaults to the real one. */
inline Bytes riff (const std::vector<Chunk>& chunks, const char* form = "RIFF",
                   std::optional<std::uint32_t> formSize = std::nullopt)
{
    return chunked (chunks, form, "WAVE", false, formSize);
}

/** An AIFF file of the given chunks. */
inline Bytes aiff (const std::vector<Chunk>& chunks)
{
    return chunked (chunks, "FORM", "AIFF", true, std::nullopt);
}

/** The COMM chunk of 16-bit AIFF at 48 kHz. */
inline Chunk commChunk (std::uint16_t channels, std::uint32_t frames)
{
    Bytes body;
    putBE (body, channels, 2);
    putBE (body, frames, 4);
    putBE (body, 16, 2);
    for (const std::uint8_t b : { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 }) // 48000 as an 80-bit float
        body.push_back (b);
    return { "COMM", body };
}

/** An SSND chunk of 16-bit samples, `offset` bytes of padding before the first one. */
inline Chunk ssndChunk (const std::vector<double>& interleaved, std::uint32_t offset = 0)
{
    Bytes body;
    putBE (body, offset, 4);
    putBE (body, 0, 4); // block size
    body.insert (body.end(), offset, 0);
    for (const auto v : interleaved)
        putBE (body, (std::uint16_t) (std::int16_t) std::clamp (std::round (v * 32768.0), -32768.0, 32767.0), 2);
    return { "SSND", body };
}

constexpr std::uint16_t pcmTag = 1, floatTag = 3, alawTag = 6, mulawTag = 7, extensibleTag = 0xFFFE;

/** The fields of a fmt chunk; block align and byte rate default to what the others imply. */
struct Format
{
    std::uint16_t tag = pcmTag;
    std::uint32_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    std::optional<std::uint16_t> blockAlign = std::nullopt;
    std::optional<std::uint32_t> byteRate = std::nullopt;
    std::uint16_t extensibleSubTag = pcmTag; // the sub-format of an extensible chunk

    std::uint16_t align() const { return blockAlign.value_or ((std::uint16_t) (channels * ((bits + 7u) / 8u))); }
};

inline Chunk fmtChunk (const Format& f)
{
    Bytes body;
    putLE (body, f.tag, 2);
    putLE (body, f.channels, 2);
    putLE (body, f.rate, 4);
    putLE (body, f.byteRate.value_or (f.rate * f.align()), 4);
    putLE (body, f.align(), 2);
    putLE (body, f.bits, 2);
    if (f.tag == extensibleTag)
    {
        putLE (body, 22, 2);                 // extension size
        putLE (body, f.bits, 2);             // valid bits
        putLE (body, 0, 4);                  // channel mask: none given
        putLE (body, f.extensibleSubTag, 2); // sub-format GUID: tag, then the fixed tail
        for (const std::uint8_t b : { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 })
            body.push_back (b);
    }
    return { "fmt ", body };
}

/** Interleaved samples in [-1, 1] encoded as the format stores them (integer, float or double). */
inline Bytes encode (const Format& f, const std::vector<double>& interleaved)
{
    Bytes out;
    const auto tag = f.tag == extensibleTag ? f.extensibleSubTag : f.tag;
    for (const auto v : interleaved)
    {
        if (tag == floatTag && f.bits == 32)
        {
            const auto x = (float) v;
            std::uint32_t raw;
            std::memcpy (&raw, &x, 4);
            putLE (out, raw, 4);
        }
        else if (tag == floatTag)
        {
            std::uint64_t raw;
            std::memcpy (&raw, &v, 8);
            putLE (out, raw, 8);
        }
        else
        {
            const auto bytes = (f.bits + 7) / 8;
            const auto full = std::ldexp (1.0, f.bits - 1);
            auto value = (std::int64_t) std::clamp (std::round (v * full), -full, full - 1.0);
            // Samples narrower than their bytes sit at the top (shifted as unsigned: negative too).
            value = (std::int64_t) ((std::uint64_t) value << (bytes * 8 - f.bits));
            if (bytes == 1)
                value += 128; // 8-bit WAV samples are unsigned
            putLE (out, (std::uint64_t) value, bytes);
        }
    }
    return out;
}

/** A plain WAV of the given format and interleaved samples. */
inline Bytes wav (const Format& f, const std::vector<double>& interleaved)
{
    return riff ({ fmtChunk (f), { "data", encode (f, interleaved) } });
}

/** Frames of a few sine waves, one per channel, interleaved: the same on every call. */
inline std::vector<double> tones (int channels, int frames)
{
    std::vector<double> v;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            v.push_back (0.9 * std::sin (0.05 * (c + 1) * i + c));
    return v;
}

} // namespace kerpow::test
