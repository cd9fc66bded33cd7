#include "editor/FontFileTypeface.h"

#include <utility>

namespace kerpow::ui
{

juce::Typeface::Ptr FontFileTypeface::create (const void* data, std::size_t size, const juce::String& family,
                                              const juce::String& style)
{
    FontFileMetrics metrics (data, size);
    CffOutlines outlines (data, size);
    if (! metrics.isValid() || ! outlines.isValid())
        return nullptr;
    const auto ascent = (float) metrics.getAscender() / (float) metrics.getLineHeight();
    auto* typeface = new FontFileTypeface (std::move (metrics), std::move (outlines));
    typeface->setCharacteristics (family, style, ascent, L' ');
    return typeface;
}

FontFileTypeface::FontFileTypeface (FontFileMetrics fileMetrics, CffOutlines fileOutlines)
    : metrics (std::move (fileMetrics)),
      outlines (std::move (fileOutlines)),
      scale (1.0f / (float) metrics.getLineHeight())
{}

std::optional<juce::Path> FontFileTypeface::outlineOf (std::uint16_t glyph) const
{
    const auto outline = outlines.getOutline (glyph);
    if (! outline)
        return std::nullopt;
    // Each design unit to a float first, then scaled: the same steps as the Linux typeface, so
    // the paths agree with it to the bit.
    const auto scaleY = -scale;
    const auto point = [&] (const GlyphOutline::Point& p) {
        return juce::Point<float> (scale * (float) p.x, scaleY * (float) p.y);
    };
    juce::Path path;
    for (const auto& contour : outline->contours)
    {
        path.startNewSubPath (point (contour.start));
        for (const auto& segment : contour.segments)
        {
            if (segment.curve)
                path.cubicTo (point (segment.control1), point (segment.control2), point (segment.end));
            else
                path.lineTo (point (segment.end));
        }
        path.closeSubPath();
    }
    return path;
}

bool FontFileTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    const auto mapped = metrics.getGlyph ((char32_t) character);
    const auto glyph = mapped.value_or (0);
    const auto path = outlineOf (glyph);
    if (! path)
        return false;
    addGlyph (character, *path, (float) metrics.getGlyphAdvance (glyph) * scale);

    // Kerning in units of font height, divided rather than scaled, as the Linux typeface does. A
    // character the font does not map has none.
    const auto lineHeight = (float) metrics.getLineHeight();
    if (mapped)
        for (const auto& [right, rightGlyph] : metrics.getGlyphs())
            if (const auto kerning = metrics.getGlyphKerning (*mapped, rightGlyph); kerning != 0)
                addKerningPair (character, (juce::juce_wchar) right, (float) kerning / lineHeight);
    return true;
}

} // namespace kerpow::ui
