#include "editor/DisplayFace.h"

#include "BinaryData.h"
#include "editor/FontFileMetrics.h"

#include <cmath>
#include <optional>

namespace kerpow::ui
{

namespace
{
// Impact's capitals stand this fraction of its font height; the embedded face is
// sized to the same cap height. The embedded face is measured rather than assumed:
// the platforms take a font's height from different tables of the font file (Bebas
// Neue's Windows metrics span 1.2 of its em, its others 1.0).
constexpr float capHeightRatio = 0.651f;

// The embedded face's design, in units of its em: capitals 700 high, a line box of 750 above the
// baseline and 250 below as its typographic tables give it. Centred text sits where that line box
// centres it, on every platform, though Windows reads a taller box (900 and 300) from another
// table of the same file.
constexpr float embeddedCapitals = 700.0f, embeddedAscent = 750.0f, embeddedDescent = 250.0f;

// The embedded font as a typeface, the font height that sets its capitals at capHeightRatio of a
// unit height, and its advances and kerning as its file gives them.
struct EmbeddedFace
{
    juce::Typeface::Ptr typeface;
    float heightRatio = 1.0f;
    float capitalsPerHeight = capHeightRatio; // measured capital height per unit of font height
    FontFileMetrics metrics;
    float unitsPerHeight = 0.0f; // design units in one unit of font height, as this platform scales the outlines
};

EmbeddedFace loadEmbeddedFace()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("BebasNeueBold_otf", size);
    if (data == nullptr || size <= 0)
        return {};
    EmbeddedFace face;
    face.typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (face.typeface == nullptr)
        return {};

    constexpr float probeHeight = 100.0f;
    const auto capHeight = capitalHeight (juce::Font (face.typeface).withHeight (probeHeight)) / probeHeight;
    if (capHeight <= 0.0f)
        return {};
    face.heightRatio = capHeightRatio / capHeight;
    face.capitalsPerHeight = capHeight;
    // The platforms scale the outlines by different line boxes of the file (Linux 1000 units to a
    // unit of font height, Windows 1200): the measured capitals say which, to a whole design unit.
    face.metrics = FontFileMetrics (data, (size_t) size);
    face.unitsPerHeight = std::round (embeddedCapitals / capHeight);
    return face;
}

// The glyph numbers of text in the typeface and where each glyph starts, and the line ends, across
// from 0, in pixels: as Font::getGlyphPositions gives them, but from the font file's own advances
// and kerning rather than the platform's. Linux's typeface reads them from the file; Windows' takes
// GDI's integer widths and kerning pairs, which land letters after a kerning pair a fraction of a
// pixel apart. Summed in the order the typeface sums its own widths, so Linux's layout is kept to
// the bit. A character the file does not map keeps the typeface's spacing. Nothing when the reader
// refused the file or the typeface does not give one glyph per character.
struct LinePositions
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
};

std::optional<LinePositions> positionsOf (const juce::Font& font, const juce::String& text, const EmbeddedFace& face)
{
    LinePositions line;
    juce::Array<float> typefaceOffsets;
    font.getTypefacePtr()->getGlyphPositions (text, line.glyphs, typefaceOffsets);
    const auto count = line.glyphs.size();
    if (! face.metrics.isValid() || count != text.length() || typefaceOffsets.size() != count + 1)
        return std::nullopt;

    // In units of font height first, as the typeface keeps its widths, then scaled by the font.
    const auto unit = 1.0f / face.unitsPerHeight;
    const auto scale = font.getHeight() * font.getHorizontalScale();
    const auto extraKerning = font.getExtraKerningFactor();
    line.offsets.add (0.0f);
    auto x = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto c = text[i], next = text[i + 1];
        if (const auto advance = face.metrics.getAdvance ((char32_t) c))
        {
            const auto kerning = next == 0 ? 0 : face.metrics.getKerning ((char32_t) c, (char32_t) next);
            const auto width = (float) *advance * unit;
            x += kerning == 0 ? width : width + (float) kerning / face.unitsPerHeight;
        }
        else
        {
            x += typefaceOffsets[i + 1] - typefaceOffsets[i];
        }
        line.offsets.add ((x + (float) (i + 1) * extraKerning) * scale);
    }
    return line;
}

bool isSpaceCharacter (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c) || c == 0x00a0 || c == 0x2007 || c == 0x202f || c == 0x2060;
}

// The glyphs of one line placed as GlyphArrangement::addCurtailedLineOfText places them (ellipsis
// included), from positionsOf(); the typeface's own layout when there are none.
juce::GlyphArrangement layOutLine (const juce::Font& font, const juce::String& text, float maxWidth,
                                   bool useEllipses, const EmbeddedFace& face)
{
    juce::GlyphArrangement line;
    const auto positions = positionsOf (font, text, face);
    const auto dots = positionsOf (font, "..", face);
    if (! positions || ! dots)
    {
        line.addCurtailedLineOfText (font, text, 0.0f, 0.0f, maxWidth, useEllipses);
        return line;
    }

    const auto& x = positions->offsets;
    const auto count = positions->glyphs.size();
    for (int i = 0; i < count; ++i)
    {
        if (x[i + 1] > maxWidth + 1.0f)
        {
            // Too wide: the last glyphs make way for up to three dots that fit.
            if (useEllipses && count > 3 && line.getNumGlyphs() >= 3)
            {
                const auto dotWidth = dots->offsets[1];
                auto end = line.getNumGlyphs();
                auto dotX = 0.0f;
                while (end > 0)
                {
                    dotX = line.getGlyph (--end).getLeft();
                    line.removeRangeOfGlyphs (end, 1);
                    if (dotX + dotWidth * 3 <= maxWidth)
                        break;
                }
                for (int dot = 0; dot < 3; ++dot)
                {
                    line.addGlyph ({ font, '.', dots->glyphs.getFirst(), dotX, 0.0f, dotWidth, false });
                    dotX += dotWidth;
                    if (dotX > maxWidth)
                        break;
                }
            }
            break;
        }
        const auto c = text[i];
        line.addGlyph ({ font, c, positions->glyphs[i], x[i], 0.0f, x[i + 1] - x[i], isSpaceCharacter (c) });
    }
    return line;
}

const EmbeddedFace& embeddedFace()
{
    static const auto embedded = loadEmbeddedFace();
    return embedded;
}
} // namespace

juce::Font comicFont (float height)
{
    static const bool hasImpact = juce::Font::findAllTypefaceNames().contains ("Impact");
    if (hasImpact)
        return juce::Font ("Impact", height, juce::Font::plain);

    // The artwork's own lettering face, compiled in. Its lowercase letters are
    // small capitals, so "dB" reads as the art's hand lettering does.
    const auto& embedded = embeddedFace();
    if (embedded.typeface != nullptr)
        return juce::Font (embedded.typeface).withHeight (embedded.heightRatio * height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 0.9f * height, juce::Font::bold);
}

float capitalHeight (const juce::Font& font)
{
    juce::GlyphArrangement capital;
    capital.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path outline;
    capital.createPath (outline);
    return outline.getBounds().getHeight();
}

void drawDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                      juce::Justification justification, bool useEllipses)
{
    const auto& font = g.getCurrentFont();
    const auto& embedded = embeddedFace();
    if (embedded.typeface == nullptr || font.getTypefacePtr() != embedded.typeface)
    {
        // A system face: placed by the line box the platform reads, as it always was.
        g.drawText (text, box, justification, useEllipses);
        return;
    }
    if (text.isEmpty() || ! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        return;

    auto glyphs = layOutLine (font, text, box.getWidth(), useEllipses, embedded);
    if (glyphs.getNumGlyphs() == 0)
        return;
    // Across as drawText places it; upright by the face's own line box, scaled from its measured
    // capitals rather than from the ascent and descent the platform reads.
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(),
                          justification);
    const auto capitals = embedded.capitalsPerHeight * font.getHeight();
    const auto lineBox = capitals * (embeddedAscent + embeddedDescent) / embeddedCapitals;
    const auto baseline = box.getCentreY() - 0.5f * lineBox + capitals * embeddedAscent / embeddedCapitals;
    glyphs.moveRangeOfGlyphs (0, -1, 0.0f, baseline - glyphs.getGlyph (0).getBaselineY());
    glyphs.draw (g);
}

} // namespace kerpow::ui
