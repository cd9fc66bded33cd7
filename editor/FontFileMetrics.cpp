/*
 * Reads a font file's hhea, hmtx, cmap and kern tables into line metrics, character-to-glyph
 * mappings, advances and pair kerning. Every read goes through FontBytes, which turns any
 * out-of-range offset into 0 and a failure flag. The constructor keeps its results only when the
 * whole read succeeded and found a positive height, some advances and some characters. Otherwise
 * the members keep their defaults, and the getters give nothing or 0.
 */
#include "editor/FontFileMetrics.h"

#include "editor/FontBytes.h"

#include <algorithm>
#include <utility>

namespace kerpow::ui
{

namespace
{
constexpr std::uint32_t pairKey (std::uint32_t left, std::uint32_t right)
{
    // Glyph ids are 16 bits, so left and right glyphs 3 and 5 give the key 0x00030005.
    return (left << 16) | right;
}

// Unicode subtables: platform 0 (any encoding) or Windows' Unicode BMP encoding.
bool isUnicodeBmp (std::uint32_t platform, std::uint32_t encoding)
{
    return platform == 0 || (platform == 3 && encoding == 1);
}

// The characters of the first Unicode subtable of format 4 (segments of the BMP) and their glyphs.
std::unordered_map<char32_t, std::uint16_t> readCharacters (FontBytes& font)
{
    const auto cmap = font.require ("cmap");
    std::size_t segments = 0;
    // The encoding records start 4 bytes into cmap and take 8 bytes each: platform, encoding, then
    // the subtable's offset from the start of cmap.
    for (std::size_t i = 0, count = font.u16 (cmap.offset + 2); i < count && ! font.failed(); ++i)
    {
        const auto record = cmap.offset + 4 + 8 * i;
        const auto subtable = cmap.offset + font.u32 (record + 4);
        if (isUnicodeBmp (font.u16 (record), font.u16 (record + 2)) && font.u16 (subtable) == 4)
        {
            segments = subtable;
            break;
        }
    }
    std::unordered_map<char32_t, std::uint16_t> glyphs;
    // A value of 0 means no Unicode format 4 subtable was found, and the result is left empty.
    if (segments == 0)
        return glyphs;
    // The header stores twice the segment count. The end codes start at 14, and a 2-byte pad comes
    // before the start codes, followed by the deltas and the range offsets.
    const std::size_t segCount = font.u16 (segments + 6) / 2;
    const auto ends = segments + 14, starts = ends + 2 * segCount + 2;
    const auto deltas = starts + 2 * segCount, rangeOffsets = deltas + 2 * segCount;
    for (std::size_t s = 0; s < segCount && ! font.failed(); ++s)
    {
        const auto start = font.u16 (starts + 2 * s), end = font.u16 (ends + 2 * s);
        const auto delta = font.u16 (deltas + 2 * s);
        const auto rangeOffset = font.u16 (rangeOffsets + 2 * s);
        // Code 0xFFFF is never mapped. The loop also stops as soon as any read fails.
        for (auto c = start; c <= end && c != 0xffff && ! font.failed(); ++c)
        {
            auto glyph = c;
            if (rangeOffset != 0)
            {
                // The offset counts from its own place in the table, into the glyph array.
                glyph = font.u16 (rangeOffsets + 2 * s + rangeOffset + 2 * (c - start));
                // Glyph 0 from the array means the character has no glyph, and the delta is not
                // applied to it.
                if (glyph == 0)
                    continue;
            }
            // The delta is read unsigned but added modulo 65536, so it acts as signed. For
            // example, delta 0xFFFD (that is, -3) takes code 0x41 to glyph 0x3E.
            glyph = (glyph + delta) & 0xffff;
            if (glyph != 0)
                glyphs.emplace (char32_t (c), std::uint16_t (glyph));
        }
    }
    return glyphs;
}

// The advance of each glyph with its own horizontal metric (the glyphs after the last share it).
std::vector<std::uint16_t> readAdvances (FontBytes& font, std::size_t numberOfMetrics)
{
    const auto hmtx = font.require ("hmtx");
    std::vector<std::uint16_t> advances;
    // Each metric is 4 bytes (an advance, then a side bearing), so the table must hold 4 ×
    // numberOfMetrics bytes. Otherwise no advances are read.
    if (font.failed() || numberOfMetrics == 0 || hmtx.length < 4 * numberOfMetrics)
        return advances;
    advances.reserve (numberOfMetrics);
    for (std::size_t glyph = 0; glyph < numberOfMetrics; ++glyph)
        advances.push_back (std::uint16_t (font.u16 (hmtx.offset + 4 * glyph)));
    return advances;
}

// Pair kerning by glyph pair: the horizontal format 0 subtables of a version 0 kern table, each
// adding to or overriding what the ones before gave. A font without a kern table has none.
std::unordered_map<std::uint32_t, int> readKerning (FontBytes& font)
{
    std::unordered_map<std::uint32_t, int> kerning;
    const auto kern = font.find ("kern");
    if (! kern || font.u16 (kern->offset) != 0)
        return kerning;
    const auto kernEnd = kern->offset + kern->length;
    auto at = kern->offset + 4;
    for (std::size_t i = 0, count = font.u16 (kern->offset + 2); i < count && at + 6 <= kernEnd; ++i)
    {
        // Each subtable starts with a version, a length and a coverage word, and its pairs begin
        // 14 bytes in.
        const std::size_t length = font.u16 (at + 2);
        const auto coverage = font.u16 (at + 4);
        // A length no larger than the header holds no pairs, and a length of 0 would never move at
        // forward, so reading stops.
        if (length <= 14)
            break;
        const auto next = std::min (at + length, kernEnd);
        // Format 0 is in the high byte of the coverage word. The low two bits must be "horizontal"
        // without "minimum".
        const auto horizontalFormat0 = (coverage >> 8) == 0 && (coverage & 3) == 1;
        if (horizontalFormat0 && at + 14 <= next)
        {
            // A count the subtable's length cannot hold is cut to what it holds.
            const auto pairs = std::min<std::size_t> (font.u16 (at + 6), (next - at - 14) / 6);
            const auto overrides = (coverage & 8) != 0;
            for (std::size_t p = 0; p < pairs; ++p)
            {
                const auto pair = at + 14 + 6 * p;
                auto& amount = kerning[pairKey (font.u16 (pair), font.u16 (pair + 2))];
                // A new key starts at 0. A non-overriding subtable adds its value, and an
                // overriding one replaces the earlier value.
                amount = font.s16 (pair + 4) + (overrides ? 0 : amount);
            }
        }
        at = next;
    }
    return kerning;
}
} // namespace

FontFileMetrics::FontFileMetrics (const void* data, std::size_t size)
{
    FontBytes font (data, size);
    const auto hhea = font.require ("hhea");
    // The table must be at least 36 bytes so that the number of metrics at offset 34 lies inside
    // it.
    if (font.failed() || hhea.length < 36)
        return;
    // The height is the ascender minus the descender, which is usually negative: 800 - (-200)
    // gives 1000.
    const auto height = font.s16 (hhea.offset + 4) - font.s16 (hhea.offset + 6);
    auto advancesRead = readAdvances (font, font.u16 (hhea.offset + 34));
    auto glyphsRead = readCharacters (font);
    auto kerningRead = readKerning (font);
    if (font.failed() || height <= 0 || advancesRead.empty() || glyphsRead.empty())
        return;
    lineHeight = height;
    ascender = font.s16 (hhea.offset + 4);
    glyphs = std::move (glyphsRead);
    advances = std::move (advancesRead);
    kerning = std::move (kerningRead);
}

std::optional<std::uint16_t> FontFileMetrics::getGlyph (char32_t character) const
{
    const auto found = glyphs.find (character);
    if (found == glyphs.end())
        return std::nullopt;
    return found->second;
}

int FontFileMetrics::getGlyphAdvance (std::uint16_t glyph) const noexcept
{
    if (advances.empty())
        return 0;
    // Glyphs past the last metric share its advance. With 10 metrics, glyph 15 uses the advance of
    // glyph 9.
    return int (advances[std::min<std::size_t> (glyph, advances.size() - 1)]);
}

std::optional<int> FontFileMetrics::getAdvance (char32_t character) const
{
    const auto glyph = getGlyph (character);
    if (! glyph)
        return std::nullopt;
    return getGlyphAdvance (*glyph);
}

int FontFileMetrics::getKerning (char32_t left, char32_t right) const
{
    const auto first = getGlyph (left), second = getGlyph (right);
    // A character without a glyph, or a pair with no entry, gives 0.
    return first && second ? getGlyphKerning (*first, *second) : 0;
}

int FontFileMetrics::getGlyphKerning (std::uint16_t left, std::uint16_t right) const
{
    const auto found = kerning.find (pairKey (left, right));
    return found == kerning.end() ? 0 : found->second;
}

} // namespace kerpow::ui
