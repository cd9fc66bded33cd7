#include "audio/HeaderScan.h"

#include <algorithm>
#include <array>

namespace kerpow::audio
{

namespace
{
std::uint64_t number (const unsigned char* bytes, int count, bool bigEndian)
{
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= (std::uint64_t) bytes[bigEndian ? count - 1 - i : i] << (8 * i);
    return value;
}

bool is (const unsigned char* id, const char* name)
{
    return std::memcmp (id, name, 4) == 0;
}

/** Reads exactly n bytes at offset, or returns false. */
bool readAt (ByteSource& source, sf_count_t offset, unsigned char* destination, sf_count_t n)
{
    return source.seek (offset, SEEK_SET) == offset && source.read (destination, n) == n;
}
/** Four printable characters where a chunk should start. */
bool looksLikeChunkId (ByteSource& source, sf_count_t offset)
{
    std::array<unsigned char, 4> id {};
    return readAt (source, offset, id.data(), 4)
        && std::all_of (id.begin(), id.end(), [] (unsigned char c) { return c >= 0x20 && c < 0x7F; });
}
/** A chunk header where one should start: a printable id and a size the file can hold. */
bool looksLikeChunk (ByteSource& source, sf_count_t offset, bool bigEndian)
{
    std::array<unsigned char, 8> header {};
    if (! looksLikeChunkId (source, offset) || ! readAt (source, offset, header.data(), 8))
        return false;
    return (sf_count_t) number (header.data() + 4, 4, bigEndian) <= source.length() - offset - 8;
}
/** A chunk id for a one-line message: anything but printable text shows as '?'. */
std::string printable (const unsigned char* id)
{
    std::string text;
    for (int i = 0; i < 4; ++i)
        text += id[i] >= 0x20 && id[i] < 0x7F ? (char) id[i] : '?';
    return text;
}
} // namespace

HeaderScan HeaderScan::of (ByteSource& source)
{
    HeaderScan scan;
    std::array<unsigned char, 28> head {};
    if (! readAt (source, 0, head.data(), 12))
    {
        source.seek (0, SEEK_SET);
        return scan;
    }

    const bool aiff = is (head.data(), "FORM");
    const bool bigEndian = aiff || is (head.data(), "RIFX");
    const bool rf64 = is (head.data(), "RF64");
    std::optional<std::uint64_t> ds64DataBytes;

    // A real header has a handful of chunks; the bound keeps a file of tiny chunks quick.
    constexpr int maxChunks = 1024;
    sf_count_t position = 12;
    for (int chunk = 0; chunk < maxChunks && readAt (source, position, head.data(), 8); ++chunk)
    {
        const auto size = number (head.data() + 4, 4, bigEndian);
        const auto body = position + 8;
        std::array<unsigned char, 8> id {};
        std::memcpy (id.data(), head.data(), 4);

        if (rf64 && is (id.data(), "ds64") && readAt (source, body, head.data(), 16))
            ds64DataBytes = number (head.data() + 8, 8, false);
        else if (! aiff && is (id.data(), "fmt ") && readAt (source, body, head.data(), 8))
        {
            scan.channels = (std::uint32_t) number (head.data() + 2, 2, bigEndian);
            scan.sampleRate = (std::uint32_t) number (head.data() + 4, 4, bigEndian);
        }
        else if (aiff && is (id.data(), "COMM") && readAt (source, body, head.data(), 2))
            scan.channels = (std::uint32_t) number (head.data(), 2, true);
        const bool isData = ! scan.dataBytes && (aiff ? is (id.data(), "SSND") : is (id.data(), "data"));
        const auto remaining = (std::uint64_t) std::max<sf_count_t> (0, source.length() - body);
        std::uint64_t span = size;
        if (isData && ! aiff)
        {
            if (rf64 && size == 0xFFFFFFFF && ds64DataBytes)
                span = *ds64DataBytes;
            else if (size == 0 && remaining > 0 && ! looksLikeChunk (source, body, bigEndian))
            {
                // A recording never closed, or one written as a stream, leaves the size at zero:
                // its samples run to the end of the file. An empty data chunk followed by another
                // chunk is just empty.
                span = remaining;
                const auto shown = std::min<std::uint64_t> (remaining, 0xFFFFFFFEu);
                HeaderScan::SizeField field { position + 4, {} };
                for (int i = 0; i < 4; ++i)
                    field.bytes[(std::size_t) (bigEndian ? 3 - i : i)] = (unsigned char) (shown >> (8 * i));
                scan.unknownDataSize = field;
            }
        }
        if (isData && aiff)
        {
            // SSND: its offset and block size fields, then offset bytes before the first sample.
            const auto offset = readAt (source, body, head.data(), 4) ? number (head.data(), 4, true) : 0;
            scan.dataBytes = size >= 8 + offset ? size - 8 - offset : 0;
        }
        else if (isData)
        {
            scan.dataBytes = span;
            // AIFF chunks may come in any order; a WAV reader needs fmt first.
            if (! scan.channels)
                scan.dataBeforeFormat = true;
        }
        else if (span > remaining)
        {
            // Only the sample data may claim more than the file holds (it is read for what is there);
            // any other chunk that does is a lie some decoders walk for a very long time.
            scan.overlongChunk = printable (id.data());
            break;
        }

        position = body + (sf_count_t) std::min<std::uint64_t> (span, (std::uint64_t) source.length())
                 + (sf_count_t) (span & 1u);
        if ((span & 1u) != 0 && ! looksLikeChunkId (source, position) && looksLikeChunkId (source, position - 1))
        {
            scan.unpaddedChunk = printable (id.data());
            break;
        }
    }

    if (scan.dataBytes && *scan.dataBytes > (std::uint64_t) std::numeric_limits<sf_count_t>::max())
        scan.dataBytes = (std::uint64_t) std::numeric_limits<sf_count_t>::max();
    source.seek (0, SEEK_SET);
    return scan;
}

} // namespace kerpow::audio
