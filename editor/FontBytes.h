#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace kerpow::ui
{

// Big-endian reads from a font file's bytes, for the readers of its tables. A read outside them
// gives 0 and marks the whole reading failed, so a damaged file is refused once at the end rather
// than checked at each step. Does not allocate.
class FontBytes
{
public:
    FontBytes (const void* data, std::size_t length) : bytes (static_cast<const unsigned char*> (data)), size (length)
    {
        if (bytes == nullptr)
            size = 0;
    }

    bool failed() const noexcept { return outside; }

    std::uint32_t u8 (std::size_t at) { return has (at, 1) ? bytes[at] : 0; }

    std::uint32_t u16 (std::size_t at)
    {
        if (! has (at, 2))
            return 0;
        return (std::uint32_t (bytes[at]) << 8) | bytes[at + 1];
    }

    int s16 (std::size_t at) { return int (std::int16_t (std::uint16_t (u16 (at)))); }

    std::uint32_t u32 (std::size_t at) { return (u16 (at) << 16) | u16 (at + 2); }

    // A big-endian unsigned number of 1 to 4 bytes.
    std::uint32_t unsignedOfSize (std::size_t at, std::size_t count)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i)
            value = (value << 8) | u8 (at + i);
        return value;
    }

    // Marks the reading failed for a fault the reader found in what it read.
    void fail() noexcept { outside = true; }

    // The offset and length of the table with the tag, or nothing when the font has none;
    // a table reaching outside the bytes fails the reading.
    struct Table
    {
        std::size_t offset = 0, length = 0;
    };

    std::optional<Table> find (const char* tag)
    {
        for (std::size_t i = 0, count = u16 (4); i < count && has (12 + 16 * i, 16); ++i)
        {
            const auto record = 12 + 16 * i;
            if (std::memcmp (bytes + record, tag, 4) != 0)
                continue;
            const Table found { u32 (record + 8), u32 (record + 12) };
            if (! has (found.offset, found.length))
                return std::nullopt;
            return found;
        }
        return std::nullopt;
    }

    // A table the reading cannot do without: its absence fails the reading.
    Table require (const char* tag)
    {
        const auto found = find (tag);
        outside = outside || ! found;
        return found.value_or (Table {});
    }

private:
    bool has (std::size_t at, std::size_t length)
    {
        // Never past the end, however large the offset a damaged file gives.
        if (at <= size && length <= size - at)
            return true;
        outside = true;
        return false;
    }

    const unsigned char* bytes;
    std::size_t size;
    bool outside = false;
};

} // namespace kerpow::ui
