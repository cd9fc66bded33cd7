#include "editor/FontFileTypeface.h"

#include "tests/editor/EmbeddedFontFile.h"

#include <gtest/gtest.h>

using kerpow::ui::FontFileTypeface;
using kerpow::ui::test::embeddedFontFile;

namespace
{
juce::Typeface::Ptr embeddedTypeface()
{
    const auto font = embeddedFontFile();
    return FontFileTypeface::create (font.data(), font.size(), "Bebas Neue", "Bold");
}

juce::Array<float> offsetsOf (juce::Typeface& typeface, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (text, glyphs, offsets);
    return offsets;
}
} // namespace

// Where the glyphs of the display face start, in units of font height, on every platform: the
// advances and kerning of the file over its line box of 1000 design units ("AV" and "VA" kern by
// -25, "LT" by -50, "EA" not at all).
TEST (FontFileTypeface, SpacesTheDisplayFaceByItsFile)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto typeface = embeddedTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "Bebas Neue");
    EXPECT_FLOAT_EQ (typeface->getAscent(), 0.75f);

    const struct
    {
        const char* text;
        std::vector<float> offsets;
    } lines[] = {
        { "AVA", { 0.0f, 0.382f, 0.759f, 1.166f } },
        { "CLEAN", { 0.0f, 0.386f, 0.725f, 1.093f, 1.5f, 1.927f } },
        { "LT", { 0.0f, 0.289f, 0.645f } },
    };
    for (const auto& line : lines)
    {
        const auto offsets = offsetsOf (*typeface, line.text);
        ASSERT_EQ ((std::size_t) offsets.size(), line.offsets.size()) << line.text;
        for (std::size_t i = 0; i < line.offsets.size(); ++i)
            EXPECT_NEAR (offsets[(int) i], line.offsets[i], 1.0e-6f) << line.text << " glyph " << i;
    }
}

#if JUCE_LINUX
// Linux's typeface reads the same file through FreeType: the two agree to the bit, in every
// glyph's path and in where each glyph of every pair of printable characters starts, so pictures
// drawn with the face stay as they were there.
TEST (FontFileTypeface, AgreesWithFreeTypeToTheBit)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = embeddedFontFile();
    const auto ours = embeddedTypeface();
    const auto freeType = juce::Typeface::createSystemTypefaceFor (font.data(), font.size());
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (freeType, nullptr);
    EXPECT_EQ (ours->getAscent(), freeType->getAscent());

    const auto bytesOf = [] (juce::Typeface& typeface, juce::juce_wchar c) {
        juce::Path path;
        typeface.getOutlineForGlyph ((int) c, path);
        juce::MemoryOutputStream stream;
        path.writePathToStream (stream);
        return stream.getMemoryBlock();
    };
    // Printable ASCII, a few letters beyond it, and one the face lacks (its missing-glyph shape).
    juce::String characters;
    for (juce::juce_wchar c = 32; c < 127; ++c)
        characters += juce::String::charToString (c);
    characters += juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xc3\x9f\xe2\x80\x94\xe4\xb8\x80"));
    for (const auto c : characters)
    {
        EXPECT_EQ (bytesOf (*ours, c), bytesOf (*freeType, c)) << "outline of U+" << juce::String::toHexString ((int) c);
        for (juce::juce_wchar next = 32; next < 127; ++next)
        {
            const auto pair = juce::String::charToString (c) + juce::String::charToString (next);
            ASSERT_EQ (offsetsOf (*ours, pair), offsetsOf (*freeType, pair)) << pair;
        }
    }
}
#endif

// A file whose tables cannot be read gives no typeface: the display face then falls back to
// the platform's own reading of the file.
TEST (FontFileTypeface, RefusesAFileItCannotRead)
{
    const auto font = embeddedFontFile();
    EXPECT_EQ (FontFileTypeface::create (font.data(), font.size() / 2, "Bebas Neue", "Bold"), nullptr);
    EXPECT_EQ (FontFileTypeface::create (nullptr, 0, "Bebas Neue", "Bold"), nullptr);
}
