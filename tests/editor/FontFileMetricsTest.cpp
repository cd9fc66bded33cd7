#include "editor/FontFileMetrics.h"

#include "tests/editor/EmbeddedFontFile.h"

#include <gtest/gtest.h>

#include <cstring>

using kerpow::ui::FontFileMetrics;
using kerpow::ui::test::directoryEntry;
using kerpow::ui::test::embeddedFontFile;

// The values Linux's typeface lays the face out with (it reads the same tables), in design units.
TEST (FontFileMetrics, ReadsTheDisplayFaceAdvancesAndKerning)
{
    const auto font = embeddedFontFile();
    ASSERT_FALSE (font.empty());
    const FontFileMetrics metrics (font.data(), font.size());
    ASSERT_TRUE (metrics.isValid());
    EXPECT_EQ (metrics.getLineHeight(), 1000);

    const struct
    {
        char32_t character;
        int advance;
    } advances[] = { { U'A', 407 }, { U'C', 386 }, { U'E', 368 }, { U'H', 427 }, { U'L', 339 },
                     { U'V', 402 }, { U' ', 155 }, { U'.', 186 }, { U'5', 396 } };
    for (const auto& a : advances)
        EXPECT_EQ (metrics.getAdvance (a.character), a.advance) << char (a.character);
    EXPECT_FALSE (metrics.getAdvance (U'\u4e00').has_value()) << "a character the face does not have";

    const struct
    {
        char32_t left, right;
        int kerning;
    } pairs[] = { { U'A', U'V', -25 }, { U'L', U'T', -50 }, { U'T', U'A', -38 },   { U'V', U'A', -25 },
                  { U'E', U'A', 0 },   { U'H', U'E', 0 },   { U'A', U'\u4e00', 0 } };
    for (const auto& p : pairs)
        EXPECT_EQ (metrics.getKerning (p.left, p.right), p.kerning) << char (p.left) << char (p.right);
}

// A buffer that is not a whole font gives an empty reader (the display face then falls back to
// the platform's own reading of the file) and never a read outside the buffer.
TEST (FontFileMetrics, RefusesABufferThatIsNotAWholeFont)
{
    const auto font = embeddedFontFile();
    ASSERT_GT (font.size(), 1000u);
    auto pastTheEnd = font;
    const auto hmtx = directoryEntry (pastTheEnd, "hmtx");
    ASSERT_NE (hmtx, 0u);
    pastTheEnd[hmtx + 8] = 0x7f; // the table's offset far past the end
    auto noCharacters = font;
    std::memcpy (noCharacters.data() + directoryEntry (noCharacters, "cmap"), "cmaq", 4);

    const struct
    {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        { "nothing", {} },
        { "a header alone", { font.begin(), font.begin() + 12 } },
        { "the first half", { font.begin(), font.begin() + long (font.size() / 2) } },
        { "cut inside the character map", { font.begin(), font.begin() + 6000 } },
        { "a table past the end", pastTheEnd },
        { "no character map", noCharacters },
        { "text, not a font", { 'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!' } },
    };
    for (const auto& c : cases)
    {
        const FontFileMetrics metrics (c.bytes.data(), c.bytes.size());
        EXPECT_FALSE (metrics.isValid()) << c.what;
        EXPECT_FALSE (metrics.getAdvance (U'A').has_value()) << c.what;
        EXPECT_EQ (metrics.getKerning (U'A', U'V'), 0) << c.what;
    }
    EXPECT_FALSE (FontFileMetrics (nullptr, 100).isValid());
}
