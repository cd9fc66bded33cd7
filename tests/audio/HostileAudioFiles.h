/*
 * Builds the shared table of damaged and hostile audio files from the WAV builder helpers. The
 * reader tests and both command-line commands run this table. Each entry is either a refusal,
 * given as a phrase its one-line error must contain, or the interleaved samples the file really
 * holds, with a flag for whether a warning is expected. The entries probe header limits (channels,
 * rates, widths, tags), chunk sizes that overrun or undercount, chunk order, RF64 sizes, AIFF
 * layout, and files that are not audio.
 */
#pragma once

#include "tests/audio/WavBuilder.h"

#include <string>
#include <vector>

namespace kerpow::test
{

/** A damaged or hostile audio file, and what reading it must give: a refusal whose one-line
    reason holds `refusal`, or (refusal empty) the samples `read`, interleaved over `channels`,
    with a warning when the file holds less than it declares. */
struct HostileAudioFile
{
    std::string what;
    Bytes bytes;
    std::string refusal;
    // Left empty for refusals, whose samples are never compared.
    std::vector<double> read = {};
    int channels = 1;
    bool warns = false;
};

// Builds a fresh table on each call, so callers can iterate over it without sharing state.
inline std::vector<HostileAudioFile> hostileAudioFiles()
{
    const auto ten = tones (1, 10);
    const Format mono16;
    // Ten mono 16-bit samples encode to 20 bytes of data.
    const auto tenBytes = encode (mono16, ten);
    const Chunk fmt16 = fmtChunk (mono16);
    const Chunk data16 { "data", tenBytes };

    // Four samples, whatever the channel count claims: the fault is in the header.
    const auto withFormat = [&] (Format f) { return riff ({ fmtChunk (f), { "data", encode (f, tones (1, 4)) } }); };
    const auto withRate = [&] (std::uint32_t rate) {
        auto f = mono16;
        f.rate = rate;
        return withFormat (f);
    };
    // 2881 channels of 2-byte samples make a 5762-byte frame, just over the 5760 in the label.
    auto channels65535 = mono16, channels2881 = mono16, channels0 = mono16, bits65 = mono16, adpcm = mono16;
    channels65535.channels = 65535;
    channels2881.channels = 2881;
    channels0.channels = 0;
    bits65.bits = 65;
    // Block align for 65 bits is 9 bytes. The byte rate is given as 2^31 instead of being derived
    // from the rate, and the expected refusal names the rate, not the width.
    bits65.rate = 0xFFFFFFFF;
    bits65.byteRate = 0x80000000;
    adpcm.tag = 2;
    auto bits65AtGoodRate = bits65;
    bits65AtGoodRate.rate = 48000;
    // Clearing the byte rate lets it be derived again as 48000 × 9 = 432000, leaving only the
    // 65-bit width to refuse.
    bits65AtGoodRate.byteRate = std::nullopt;

    // 30 minutes and one frame at the lowest rate, 8-bit mono: the file really holds them.
    Format longFormat;
    longFormat.rate = 8000;
    longFormat.bits = 8;
    // 8000 × 1800 + 1 = 14,400,001 one-byte frames, one over 30 minutes at 8 kHz; 128 is the zero
    // level of unsigned 8-bit samples.
    const Bytes longData (8000u * 30u * 60u + 1u, 128);

    // RF64: sizes in a ds64 chunk, the 32-bit fields set to all ones.
    const auto rf64 = [&] (std::uint64_t dataSize) {
        Bytes ds64;
        putLE (ds64, 0, 8); // form size (unused by readers)
        putLE (ds64, dataSize, 8);
        putLE (ds64, 10, 8); // frame count
        putLE (ds64, 0, 4);  // no table
        // The data chunk holds the real 20 bytes whatever dataSize claims, so only the ds64 size
        // is wrong.
        return riff ({ { "ds64", ds64 }, fmt16, { "data", tenBytes, 0xFFFFFFFF } }, "RF64", 0xFFFFFFFF);
    };

    auto wav = riff ({ fmt16, data16 });
    // The 12-byte RIFF header plus the fmt id and size field make 20 bytes, so the fmt chunk's 16
    // declared bytes are all missing.
    const Bytes truncatedHeader (wav.begin(), wav.begin() + 20);
    const std::string text = "just some text, not audio at all";

    // Fields are given in order: what, bytes, refusal, read, channels, warns. For example,
    // 200000000 declared bytes of 16-bit mono claim 100000000 frames while 10 are present, so that
    // entry reads ten samples and warns.
    return {
        { "65535 channels", withFormat (channels65535), "65535 channels; 1 to 64 are read" },
        { "2881 channels (a frame over 5760 bytes)", withFormat (channels2881), "2881 channels; 1 to 64 are read" },
        { "no channels", withFormat (channels0), "0 channels; 1 to 64 are read" },
        { "65-bit samples at rate 2^32-1 with byte rate 2^31", withFormat (bits65), "sample rate 4294967295 Hz" },
        { "rate 0", withRate (0), "sample rate 0 Hz; 8000 to 768000 Hz are read" },
        { "rate 1 Hz", withRate (1), "rate 1 Hz" },
        { "rate 7999 Hz", withRate (7999), "rate 7999 Hz" },
        { "rate 768001 Hz", withRate (768001), "rate 768001 Hz" },
        { "rate 2^31-1 Hz", withRate (0x7FFFFFFF), "sample rate 2147483647 Hz; 8000 to 768000 Hz are read" },
        { "rate 4e9 Hz", withRate (4000000000u), "sample rate 4000000000 Hz; 8000 to 768000 Hz are read" },
        { "MS ADPCM", withFormat (adpcm), "ADPCM" },
        { "65-bit samples", withFormat (bits65AtGoodRate), "unimplemented format" },
        { "44 bytes declaring 2 GB of data", riff ({ fmt16, { "data", {}, 0x80000000 } }), "none read" },
        { "10 samples declaring 200 MB of data", riff ({ fmt16, { "data", tenBytes, 200000000 } }), "", ten, 1, true },
        { "no data chunk", riff ({ fmt16 }), "No 'data' chunk" },
        { "an empty data chunk", riff ({ fmt16, { "data", {} } }), "no audio" },
        { "data chunk before the fmt chunk", riff ({ data16, fmt16 }), "comes before the fmt chunk that describes it" },
        { "odd chunk without its pad byte", riff ({ fmt16, { "LIST", { 'a', 'b', 'c' }, std::nullopt, false }, data16 }),
          "'LIST' chunk has an odd size and lacks its pad byte" },
        { "unpadded odd chunk named by a line break",
          riff ({ fmt16, { std::string ("\xff\n\0z", 4), { 1 }, std::nullopt, false }, data16 }),
          "'??"
          "?z' chunk has an odd size" },
        { "smpl chunk declaring 4 GB after the data", riff ({ fmt16, data16, { "smpl", Bytes (36, 0), 0xFFFFFFF0 } }),
          "'smpl' chunk declares more bytes than the file holds" },
        { "bext chunk declaring 2 GB before the data", riff ({ fmt16, { "bext", Bytes (8, 0), 0x80000000 }, data16 }),
          "'bext' chunk declares more bytes than the file holds" },
        { "LIST chunk declaring 1.8 GB, once walked for minutes",
          riff ({ fmt16, { "LIST", Bytes (40, 0xFF), 0x6C660003 }, data16 }),
          "'LIST' chunk declares more bytes than the file holds" },
        { "data chunk declaring 0 bytes, as a recording never closed",
          riff ({ fmt16, { "data", tenBytes, 0 } }, "RIFF", 36), "", ten, 1, true },
        { "an empty data chunk before another chunk",
          riff ({ fmt16, { "data", {} }, { "LIST", { 'I', 'N', 'F', 'O' } } }), "no audio" },
        { "AIFF with its sample data before COMM", aiff ({ ssndChunk (ten), commChunk (1, 10) }), "", ten },
        { "AIFF whose samples start after an offset", aiff ({ commChunk (1, 10), ssndChunk (ten, 6) }), "", ten },
        { "a chunk after the data", riff ({ fmt16, data16, { "LIST", { 'I', 'N', 'F', 'O' } } }), "", ten },
        { "RF64 with a negative data size", rf64 (0xFFFFFFFFFFFFFFFEull), "not a readable WAV" },
        { "over 30 minutes", riff ({ fmtChunk (longFormat), { "data", longData } }), "longer than the 30 minutes" },
        { "header cut short", truncatedHeader, "'fmt ' chunk declares more bytes than the file holds" },
        { "empty file", {}, "not an audio file" },
        { "text", Bytes (text.begin(), text.end()), "not an audio file" },
    };
}

} // namespace kerpow::test
