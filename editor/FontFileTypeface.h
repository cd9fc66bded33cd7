#pragma once

#include "editor/CffOutlines.h"
#include "editor/FontFileMetrics.h"

#include <juce_graphics/juce_graphics.h>

namespace kerpow::ui
{

// A typeface drawn from a font file's own tables on every platform: the outlines of its CFF
// charstrings, the advances of its horizontal metrics and the pairs of its kern table, scaled
// to its horizontal header's line box as Linux's FreeType typeface scales them. The platforms'
// own typefaces differ: Windows hands JUCE quadratic approximations of the cubic outlines and
// GDI's integer kerning, so the same text would be shaped and spaced apart by fractions of a pixel.
// Glyphs are read the first time a character is drawn; a character the font does not map is
// drawn as its missing-glyph shape, as FreeType does. Message thread.
class FontFileTypeface : public juce::CustomTypeface
{
public:
    // The typeface of the file's bytes (they need not outlive it), or nullptr when the file has
    // no readable metrics or CFF outlines. Allocates.
    static juce::Typeface::Ptr create (const void* data, std::size_t size, const juce::String& family,
                                       const juce::String& style);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    FontFileTypeface (FontFileMetrics metrics, CffOutlines outlines);

    // The glyph's outline as a path in units of font height, y downwards, or nothing when the
    // glyph cannot be drawn.
    std::optional<juce::Path> outlineOf (std::uint16_t glyph) const;

    FontFileMetrics metrics;
    CffOutlines outlines;
    float scale; // units of font height per design unit
};

} // namespace kerpow::ui
