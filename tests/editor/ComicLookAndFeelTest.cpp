/*
 * Tests the comic look-and-feel's tooltips: where the tip box lands relative to the mouse and the
 * parent area, and what painting it leaves on the pixels. The fixture makes a GUI initialiser, one
 * look-and-feel and a 960 by 640 editor area, which every test shares.
 */
#include "editor/ComicLookAndFeel.h"
#include "editor/ComicPalette.h"
#include "tests/editor/ImageProbe.h"

#include <gtest/gtest.h>

using namespace kerpow::ui;

namespace
{
class ComicTooltips : public ::testing::Test
{
protected:
    // Declared before the look-and-feel so that JUCE's GUI is set up before it is built, since
    // members are built in declaration order.
    juce::ScopedJuceInitialiser_GUI gui;
    ComicLookAndFeel lookAndFeel;
    const juce::Rectangle<int> editor { 0, 0, 960, 640 };
};
} // namespace

TEST_F (ComicTooltips, OpenAwayFromTheNearerEdges)
{
    const juce::String tip ("TONE - darker / brighter");
    // Each case gives a mouse position and which side of it the tip should open on; for example,
    // at (700, 500), past the centre both ways, the right edge lands at 690 and the bottom at 492.
    const struct
    {
        juce::Point<int> mouse;
        bool left, above;
    } cases[] = {
        { { 700, 500 }, true, true },   // lower right
        { { 700, 100 }, true, false },  // upper right
        { { 100, 500 }, false, true },  // lower left
        { { 100, 100 }, false, false }, // upper left
        { { 480, 320 }, false, false }, // the exact centre counts as left and upper
    };
    for (const auto& c : cases)
    {
        const auto bounds = lookAndFeel.getTooltipBounds (tip, c.mouse, editor);
        EXPECT_EQ (bounds.getHeight(), 30);
        EXPECT_GT (bounds.getWidth(), 26 + 50) << "room for the text";
        if (c.left)
        {
            EXPECT_EQ (bounds.getRight(), c.mouse.x - 10);
        }
        else
        {
            EXPECT_EQ (bounds.getX(), c.mouse.x + 22);
        }
        if (c.above)
        {
            EXPECT_EQ (bounds.getBottom(), c.mouse.y - 8);
        }
        else
        {
            EXPECT_EQ (bounds.getY(), c.mouse.y + 8);
        }
    }
}

TEST_F (ComicTooltips, WidthFollowsTheTextAndStaysInsideTheEditor)
{
    const auto shortTip = lookAndFeel.getTooltipBounds ("HI", { 100, 100 }, editor);
    const auto longTip = lookAndFeel.getTooltipBounds ("OUTPUT - volume (double-click: 0 dB)", { 100, 100 }, editor);
    EXPECT_GT (longTip.getWidth(), shortTip.getWidth() + 100);
    EXPECT_EQ (shortTip.getHeight(), longTip.getHeight());

    // Near the top-right corner of a small parent area the tip is pushed inside it.
    const juce::Rectangle<int> parent (50, 40, 300, 200);
    // The mouse is 5 pixels below the parent's top, so only containment and the fixed height are
    // checked.
    const auto squeezed = lookAndFeel.getTooltipBounds ("OUTPUT - volume (double-click: 0 dB)", { 210, 45 }, parent);
    EXPECT_TRUE (parent.contains (squeezed)) << squeezed.toString();
    EXPECT_EQ (squeezed.getHeight(), 30);
}

TEST_F (ComicTooltips, DrawsAnInkEdgedPaperPlate)
{
    auto image = kerpow::ui::test::makeCanvas (200, 30);
    {
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "DRIVE", 200, 30);
    }
    EXPECT_EQ (image.getPixelAt (0, 0), palette::ink);
    EXPECT_EQ (image.getPixelAt (199, 29), palette::ink);
    EXPECT_EQ (image.getPixelAt (1, 15), palette::ink);
    EXPECT_EQ (image.getPixelAt (20, 15), palette::paper);
    EXPECT_EQ (image.getPixelAt (180, 15), palette::paper);

    // The text is ink on the plate, centred.
    int inkInside = 0, left = 200, right = 0;
    // The scan keeps 5 rows and 11 columns in from each side, clear of the border; a tolerance of
    // 40 lets antialiased text pixels count as ink.
    for (int y = 5; y < 25; ++y)
        for (int x = 11; x < 189; ++x)
            if (kerpow::ui::test::isNear (image.getPixelAt (x, y), palette::ink, 40))
            {
                ++inkInside;
                left = std::min (left, x);
                right = std::max (right, x);
            }
    EXPECT_GT (inkInside, 20);
    // The midpoint of the leftmost and rightmost ink must lie within 3 pixels of 100, half the
    // plate's 200-pixel width.
    EXPECT_NEAR ((left + right) / 2.0, 100.0, 3.0);
}
