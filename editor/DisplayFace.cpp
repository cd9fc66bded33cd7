#include "editor/DisplayFace.h"

#include "BinaryData.h"
#include "editor/FontFileTypeface.h"

namespace kerpow::ui
{

namespace
{
// Impact's capitals stand this fraction of its font height; the embedded face is
// sized to the same cap height. The embedded face is measured rather than assumed:
// should the platform's own reading of the file stand in for it, the platforms take a
// font's height from different tables of the file (Bebas Neue's Windows metrics span
// 1.2 of its em, its others 1.0).
constexpr float capHeightRatio = 0.651f;

// The embedded face's design, in units of its em: capitals 700 high, a line box of 750 above the
// baseline and 250 below as its typographic tables give it. Centred text sits where that line box
// centres it, on every platform, though Windows' own reading of the file takes a taller box (900
// and 300) from another table of it.
constexpr float embeddedCapitals = 700.0f, embeddedAscent = 750.0f, embeddedDescent = 250.0f;

// The embedded font as a typeface and the font height that sets its capitals at
// capHeightRatio of a unit height.
struct EmbeddedFace
{
    juce::Typeface::Ptr typeface;
    float heightRatio = 1.0f;
    float capitalsPerHeight = capHeightRatio; // measured capital height per unit of font height
};

EmbeddedFace loadEmbeddedFace()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("BebasNeueBold_otf", size);
    if (data == nullptr || size <= 0)
        return {};
    // Drawn from the file's own tables, so that it is shaped and spaced alike on every platform;
    // the platform's reading of the file if those cannot be read.
    EmbeddedFace face { FontFileTypeface::create (data, (size_t) size, "Bebas Neue", "Bold") };
    if (face.typeface == nullptr)
        face.typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (face.typeface == nullptr)
        return {};

    constexpr float probeHeight = 100.0f;
    const auto capHeight = capitalHeight (juce::Font (face.typeface).withHeight (probeHeight)) / probeHeight;
    if (capHeight <= 0.0f)
        return {};
    face.heightRatio = capHeightRatio / capHeight;
    face.capitalsPerHeight = capHeight;
    return face;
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

    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, box.getWidth(), useEllipses);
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

void drawShadowedDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                              juce::Colour colour, juce::Colour shadowColour, juce::Point<float> shadowOffset,
                              juce::Justification justification, bool useEllipses)
{
    g.setColour (shadowColour);
    drawDisplayText (g, text, box + shadowOffset, justification, useEllipses);
    g.setColour (colour);
    drawDisplayText (g, text, box, justification, useEllipses);
}

} // namespace kerpow::ui
