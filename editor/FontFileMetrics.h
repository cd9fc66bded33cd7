#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kerpow::ui
{

// The horizontal metrics of a font file, read from its own tables: each character's glyph
// (cmap, its Unicode format 4 subtable), each glyph's advance (hhea and hmtx) and the pair kerning of the
// kern table's horizontal format 0 subtables, summed or overridden as their coverage says.
// Values are in the font's design units, exactly as the file stores them, so text laid out from
// them lands alike on every platform whatever the platform's own typeface rounds.
// A buffer that is not a readable font (short, truncated, a table missing or pointing outside
// it) gives an empty reader: isValid() is false and every look-up finds nothing.
// Reading allocates; look-ups do not. Any thread, once read.
class FontFileMetrics
{
public:
    FontFileMetrics() = default;

    // Reads the tables from the bytes of a font file; the bytes need not outlive the reader.
    FontFileMetrics (const void* data, std::size_t size);

    // True when the file's characters, advances and line height were read.
    bool isValid() const noexcept { return lineHeight > 0; }

    // The line box of the horizontal header (ascender minus descender) and the part of it above
    // the baseline, in design units.
    int getLineHeight() const noexcept { return lineHeight; }
    int getAscender() const noexcept { return ascender; }

    // The glyph the font maps the character to, or nothing.
    std::optional<std::uint16_t> getGlyph (char32_t character) const;

    // Every character the font maps, with its glyph.
    const std::unordered_map<char32_t, std::uint16_t>& getGlyphs() const noexcept { return glyphs; }

    // The advance of a glyph; 0 from an empty reader.
    int getGlyphAdvance (std::uint16_t glyph) const noexcept;

    // The advance of the character's glyph, or nothing when the font does not map it.
    std::optional<int> getAdvance (char32_t character) const;

    // The kerning between two characters, 0 when the font has no pair for them.
    int getKerning (char32_t left, char32_t right) const;

    // The kerning between two glyphs, 0 when the font has no pair for them.
    int getGlyphKerning (std::uint16_t left, std::uint16_t right) const;

private:
    int lineHeight = 0, ascender = 0;
    std::unordered_map<char32_t, std::uint16_t> glyphs;
    std::vector<std::uint16_t> advances;            // by glyph; the last one repeats past the end
    std::unordered_map<std::uint32_t, int> kerning; // (left glyph << 16) | right glyph
};

} // namespace kerpow::ui
