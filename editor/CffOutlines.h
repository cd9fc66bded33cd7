#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kerpow::ui
{

// A glyph's outline in the font's design units, y upwards: closed contours of lines and cubic
// curves. The segment back to a contour's start is left implicit, as a filled path closes it.
struct GlyphOutline
{
    struct Point
    {
        double x = 0.0, y = 0.0;
    };

    struct Segment
    {
        bool curve = false;
        Point control1, control2; // for a curve only
        Point end;
    };

    struct Contour
    {
        Point start;
        std::vector<Segment> segments;
    };

    std::vector<Contour> contours;
};

// The glyph outlines of a font file's CFF table: its Type 2 charstrings run with their local and
// global subroutines; hints are read past, as the outlines are drawn unhinted. Fonts keyed by CID
// are not read. A table it cannot read gives an empty reader, and a charstring it cannot run no
// outline, never a read outside the table. Reading copies the table; outlines allocate.
// Any thread, once read.
class CffOutlines
{
public:
    CffOutlines() = default;

    // Reads the CFF table of a font file's bytes; the bytes need not outlive the reader.
    CffOutlines (const void* data, std::size_t size);

    bool isValid() const noexcept { return charstrings.count > 0; }

    // The glyph's outline, or nothing for a glyph the table does not have or cannot draw.
    std::optional<GlyphOutline> getOutline (std::uint32_t glyph) const;

    // Where each list of the table lies within it: a count of items, the size of their offsets,
    // and where the offsets and the items' bytes start.
    struct Index
    {
        std::uint32_t count = 0, offsetSize = 0;
        std::size_t offsets = 0, data = 0;
    };

private:
    std::vector<unsigned char> table;
    Index charstrings, globalSubroutines, localSubroutines;
};

} // namespace kerpow::ui
