#pragma once

#include "BinaryData.h"

#include <cstring>
#include <vector>

namespace kerpow::ui::test
{

// The bytes of the compiled-in display face's font file.
inline std::vector<unsigned char> embeddedFontFile()
{
    int size = 0;
    const auto* data = reinterpret_cast<const unsigned char*> (BinaryData::getNamedResource ("BebasNeueBold_otf", size));
    return { data, data + (data == nullptr ? 0 : size) };
}

// Where the font file's table directory records the tagged table (its offset is 8 bytes on,
// its length 12), or 0 when it has none.
inline std::size_t directoryEntry (const std::vector<unsigned char>& font, const char* tag)
{
    const std::size_t count = (std::size_t (font[4]) << 8) | font[5];
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp (font.data() + 12 + 16 * i, tag, 4) == 0)
            return 12 + 16 * i;
    return 0;
}

// A big-endian 32-bit number of the file.
inline std::size_t readU32 (const std::vector<unsigned char>& font, std::size_t at)
{
    return (std::size_t (font[at]) << 24) | (std::size_t (font[at + 1]) << 16) | (std::size_t (font[at + 2]) << 8)
         | font[at + 3];
}

} // namespace kerpow::ui::test
