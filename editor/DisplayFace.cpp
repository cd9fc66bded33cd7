#include "editor/DisplayFace.h"

#include "BinaryData.h"

namespace kerpow::ui
{

namespace
{
// Impact's capitals stand this fraction of its font height; the embedded face is
// sized to the same cap height. The embedded face is measured rather than assumed:
// the platforms take a font's height from different tables of the font file (Bebas
// Neue's Windows metrics span 1.2 of its em, its others 1.0).
constexpr float capHeightRatio = 0.651f;

// The embedded font as a typeface and the font height that sets its capitals at
// capHeightRatio of a unit height.
struct EmbeddedFace
{
    juce::Typeface::Ptr typeface;
    float heightRatio = 1.0f;
};

EmbeddedFace loadEmbeddedFace()
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("BebasNeueBold_otf", size);
    if (data == nullptr || size <= 0)
        return {};
    EmbeddedFace face { juce::Typeface::createSystemTypefaceFor (data, (size_t) size) };
    if (face.typeface == nullptr)
        return {};

    constexpr float probeHeight = 100.0f;
    juce::GlyphArrangement capital;
    capital.addLineOfText (juce::Font (face.typeface).withHeight (probeHeight), "H", 0.0f, 0.0f);
    juce::Path outline;
    capital.createPath (outline);
    const auto capHeight = outline.getBounds().getHeight() / probeHeight;
    if (capHeight <= 0.0f)
        return {};
    face.heightRatio = capHeightRatio / capHeight;
    return face;
}
} // namespace

juce::Font comicFont (float height)
{
    static const bool hasImpact = juce::Font::findAllTypefaceNames().contains ("Impact");
    if (hasImpact)
        return juce::Font ("Impact", height, juce::Font::plain);

    // The artwork's own lettering face, compiled in. Its lowercase letters are
    // small capitals, so "dB" reads as the art's hand lettering does.
    static const auto embedded = loadEmbeddedFace();
    if (embedded.typeface != nullptr)
        return juce::Font (embedded.typeface).withHeight (embedded.heightRatio * height);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 0.9f * height, juce::Font::bold);
}

} // namespace kerpow::ui
