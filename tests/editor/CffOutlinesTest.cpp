#include "editor/CffOutlines.h"
#include "editor/FontFileMetrics.h"

#include "tests/editor/EmbeddedFontFile.h"

#include <gtest/gtest.h>

using kerpow::ui::CffOutlines;
using kerpow::ui::FontFileMetrics;
using kerpow::ui::GlyphOutline;
using kerpow::ui::test::directoryEntry;
using kerpow::ui::test::embeddedFontFile;
using kerpow::ui::test::readU32;

namespace
{
struct ExpectedSegment
{
    bool curve;
    std::vector<double> points; // x, y of the controls (a curve's) and the end, in design units
};

void expectContour (const GlyphOutline::Contour& contour, GlyphOutline::Point start,
                    const std::vector<ExpectedSegment>& segments, const char* what)
{
    EXPECT_EQ (contour.start.x, start.x) << what;
    EXPECT_EQ (contour.start.y, start.y) << what;
    ASSERT_EQ (contour.segments.size(), segments.size()) << what;
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        const auto& s = contour.segments[i];
        const auto& e = segments[i];
        ASSERT_EQ (s.curve, e.curve) << what << " segment " << i;
        const std::vector<double> points = s.curve ? std::vector<double> { s.control1.x, s.control1.y, s.control2.x,
                                                                           s.control2.y, s.end.x,      s.end.y }
                                                   : std::vector<double> { s.end.x, s.end.y };
        EXPECT_EQ (points, e.points) << what << " segment " << i;
    }
}
} // namespace

// Outlines in the font's design units as FreeType draws them unhinted: "A" of lines only (a
// counter inside), "O" of curves and lines; the line back to each start is left to the close.
TEST (CffOutlines, DrawsTheDisplayFaceGlyphsAsTheirCharstringsSay)
{
    const auto font = embeddedFontFile();
    const FontFileMetrics metrics (font.data(), font.size());
    const CffOutlines outlines (font.data(), font.size());
    ASSERT_TRUE (outlines.isValid());

    const auto a = outlines.getOutline (metrics.getGlyph (U'A').value_or (0));
    ASSERT_TRUE (a.has_value());
    ASSERT_EQ (a->contours.size(), 2u);
    expectContour (a->contours[0], { 284, 700 },
                   { { false, { 123, 700 } },
                     { false, { 11, 0 } },
                     { false, { 112, 0 } },
                     { false, { 131, 127 } },
                     { false, { 266, 127 } },
                     { false, { 285, 0 } },
                     { false, { 396, 0 } } },
                   "A");
    expectContour (a->contours[1], { 198, 576 }, { { false, { 251, 222 } }, { false, { 145, 222 } } }, "A's counter");

    const auto o = outlines.getOutline (metrics.getGlyph (U'O').value_or (0));
    ASSERT_TRUE (o.has_value());
    ASSERT_EQ (o->contours.size(), 2u);
    expectContour (o->contours[0], { 141, 539 },
                   { { true, { 141, 589, 163, 608, 198, 608 } },
                     { true, { 233, 608, 255, 589, 255, 539 } },
                     { false, { 255, 161 } },
                     { true, { 255, 111, 233, 92, 198, 92 } },
                     { true, { 163, 92, 141, 111, 141, 161 } } },
                   "O's counter");

    const auto space = outlines.getOutline (metrics.getGlyph (U' ').value_or (0));
    ASSERT_TRUE (space.has_value());
    EXPECT_TRUE (space->contours.empty());
    EXPECT_FALSE (outlines.getOutline (100000).has_value()) << "a glyph past the last";
}

// A damaged table never reads outside itself: a table cut short is refused, and bytes overwritten
// anywhere in it (offsets, dictionaries, charstrings, subroutines) give at worst no outline.
TEST (CffOutlines, SurvivesADamagedTable)
{
    const auto font = embeddedFontFile();
    const auto entry = directoryEntry (font, "CFF ");
    ASSERT_NE (entry, 0u);
    const auto offset = readU32 (font, entry + 8), length = readU32 (font, entry + 12);
    ASSERT_LE (offset + length, font.size());

    auto cut = font;
    cut.resize (offset + length / 2);
    EXPECT_FALSE (CffOutlines (cut.data(), cut.size()).isValid());
    EXPECT_FALSE (CffOutlines (font.data(), 100).isValid());
    EXPECT_FALSE (CffOutlines (nullptr, 0).isValid());

    // Call-subroutine, return, large-number and escape bytes, and plain large values, sown over the
    // whole table or over its second half (the charstrings and subroutines) at strides that hit
    // every structure somewhere. Some damaged tables must still be read, so that the damage
    // reaches the charstrings themselves.
    const CffOutlines whole (font.data(), font.size());
    std::size_t drawnWhole = 0;
    for (std::uint32_t glyph = 0; glyph < 500; ++glyph)
        drawnWhole += whole.getOutline (glyph).has_value();
    auto readDespiteDamage = 0;
    for (const unsigned char value : { 0x0a, 0x0b, 0x0c, 0x1d, 0xff, 0x00, 0xf7 })
        for (const std::size_t stride : { 7u, 61u, 613u })
            for (const auto from : { offset, offset + length / 2 })
            {
                auto damaged = font;
                for (auto at = from + (value % stride); at < offset + length; at += stride)
                    damaged[at] = value;
                const CffOutlines outlines (damaged.data(), damaged.size());
                std::size_t drawn = 0;
                for (std::uint32_t glyph = 0; glyph < 500; ++glyph)
                    drawn += outlines.getOutline (glyph).has_value();
                readDespiteDamage += outlines.isValid() && drawn < drawnWhole;
            }
    EXPECT_GT (readDespiteDamage, 10);
}
