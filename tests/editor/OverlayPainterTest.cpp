#include "editor/ArtLayout.h"
#include "editor/ComicArt.h"
#include "editor/ComicPalette.h"
#include "editor/OverlayAreas.h"
#include "editor/DisplayFace.h"
#include "editor/OverlayPainter.h"
#include "tests/editor/ImageProbe.h"
#include "tests/editor/OverlayDriver.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kerpow::ui;
using kerpow::Channel;
using kerpow::ui::test::isNear;
using kerpow::ui::test::makeCanvas;
using kerpow::ui::test::OverlayDriver;

namespace
{
class OverlayPainting : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};

// Renders a drawing made in art pixels into a window onto art space.
template <typename Draw>
juce::Image renderArt (juce::Rectangle<int> artWindow, juce::Colour background, Draw&& draw)
{
    auto image = makeCanvas (artWindow.getWidth(), artWindow.getHeight(), background);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation ((float) -artWindow.getX(), (float) -artWindow.getY()));
    draw (g);
    return image;
}

// What a repaint may leave behind: under the smallest change the overlay reports.
constexpr int staleLevels = 4;

bool isLit (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() > 30;
}
bool isDark (juce::Colour c)
{
    return c.getRed() < 90;
}
} // namespace

TEST_F (OverlayPainting, KnobPointerPointsAtItsAngle)
{
    for (int knob = 0; knob < 3; ++knob)
    {
        const auto& geometry = ArtLayout::knobs[(size_t) knob];
        // The paper tip's centre lies on the pointer axis this far from the knob centre.
        const auto tipDistance = 14.0f + geometry.pointerLength * 0.5f - 12.5f;
        for (auto angle : { -135.0f, -60.0f, 0.0f, 45.0f, 135.0f })
        {
            const juce::Rectangle<int> window ((int) geometry.cx - 100, (int) geometry.cy - 100, 200, 200);
            const auto image = renderArt (window, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
                OverlayPainter::drawKnobPointer (g, knob, angle, 0.0f);
            });

            // Centroid of the paper-coloured tip.
            double sx = 0.0, sy = 0.0;
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (isNear (image.getPixelAt (x, y), palette::paper, 10))
                    {
                        sx += x + 0.5;
                        sy += y + 0.5;
                        ++count;
                    }
            ASSERT_GT (count, 20) << "knob " << knob << " angle " << angle;
            const auto dx = (float) (sx / count) + (float) window.getX() - geometry.cx;
            const auto dy = (float) (sy / count) + (float) window.getY() - geometry.cy;
            EXPECT_NEAR (std::hypot (dx, dy), tipDistance, 1.0f) << "knob " << knob << " angle " << angle;
            EXPECT_NEAR (juce::radiansToDegrees (std::atan2 (dx, -dy)), angle, 2.0f) << "knob " << knob;

            // The body is dark and opaque halfway along the pointer; the opposite side is empty but for shadow.
            const auto along = [&] (float distance) {
                const auto a = juce::degreesToRadians (angle);
                return image.getPixelAt (juce::roundToInt (geometry.cx + distance * std::sin (a)) - window.getX(),
                                         juce::roundToInt (geometry.cy - distance * std::cos (a)) - window.getY());
            };
            EXPECT_EQ (along (14.0f).getAlpha(), 255);
            EXPECT_LT (along (14.0f).getBrightness(), 0.35f);
            EXPECT_LT (along (-30.0f).getAlpha(), 128);
        }
    }
}

TEST_F (OverlayPainting, HighlightRingAppearsWithTheHighlight)
{
    const auto& knob = ArtLayout::knobs[1];
    const juce::Rectangle<int> window ((int) knob.cx - 100, (int) knob.cy - 100, 200, 200);
    const auto ringPoint = juce::Point<int> (100, 100 + (int) (knob.radius + 7.0f)); // straight below the centre
    const auto plain = renderArt (window, juce::Colours::black,
                                  [] (juce::Graphics& g) { OverlayPainter::drawKnobPointer (g, 1, 0.0f, 0.0f); });
    const auto lit = renderArt (window, juce::Colours::black,
                                [] (juce::Graphics& g) { OverlayPainter::drawKnobPointer (g, 1, 0.0f, 1.0f); });
    EXPECT_EQ (plain.getPixelAt (ringPoint.x, ringPoint.y), juce::Colours::black);
    const auto ring = lit.getPixelAt (ringPoint.x, ringPoint.y);
    EXPECT_NEAR (ring.getRed(), 0.4 * 0xff, 12);
    EXPECT_NEAR (ring.getGreen(), 0.4 * 0x5a, 12);
}

TEST_F (OverlayPainting, MeterLightsWholeAndPartialSegments)
{
    const juce::Rectangle<int> window (1040, 570, 420, 240);
    const auto image = renderArt (window, juce::Colours::black,
                                  [] (juce::Graphics& g) { OverlayPainter::drawDisplay (g, 3.5f, 0.0f, 0.0f, {}); });
    const auto at = [&] (float x, float y) {
        return image.getPixelAt ((int) x - window.getX(), (int) y - window.getY());
    };

    for (int i = 0; i < 12; ++i)
    {
        const auto x = ArtLayout::segmentLeft (i) + 9.5f;
        const auto h = ArtLayout::segmentHeight (i);
        const auto low = at (x, ArtLayout::meterBottom - 0.25f * h);
        const auto high = at (x, ArtLayout::meterBottom - 0.75f * h);
        if (i < 3)
        {
            EXPECT_TRUE (isLit (low) && isLit (high)) << "segment " << i << " fully lit";
        }
        else if (i == 3)
        {
            EXPECT_TRUE (isLit (low)) << "segment 3 lit over its lower half";
            EXPECT_TRUE (isDark (high)) << "segment 3 dark over its upper half";
        }
        else
        {
            EXPECT_TRUE (isDark (low) && isDark (high)) << "segment " << i << " shows only its slot";
            EXPECT_TRUE (isNear (low, juce::Colours::black.overlaidWith (juce::Colour (0xb23a0904)), 4)) << i;
        }
        if (i > 3) // lit segments' glow tints their ticks
        {
            EXPECT_TRUE (isNear (at (x, 722.0f), juce::Colour (0xff5a1408), 4)) << "tick " << i;
        }
    }
}

TEST_F (OverlayPainting, PeakMarkSitsOnTopOfItsSegment)
{
    const juce::Rectangle<int> window (1040, 570, 420, 240);
    const auto image = renderArt (window, juce::Colours::black,
                                  [] (juce::Graphics& g) { OverlayPainter::drawDisplay (g, 0.0f, 12.0f, 0.0f, {}); });
    const auto x = (int) (ArtLayout::segmentLeft (11) + 9.5f) - window.getX();
    const auto top = ArtLayout::segmentTop (11);
    const auto mark = image.getPixelAt (x, (int) std::floor (top) - window.getY());
    EXPECT_TRUE (isNear (mark, OverlayPainter::meterColour (1.0f).brighter (0.6f), 40)) << mark.toDisplayString (true);
    EXPECT_TRUE (isDark (image.getPixelAt (x, (int) (top + 10.0f) - window.getY()))) << "the meter itself is empty";
    EXPECT_TRUE (isDark (image.getPixelAt (x, (int) (top - 6.0f) - window.getY())));
}

TEST_F (OverlayPainting, ChannelButtonPressesAboutTheHotAreaCentre)
{
    // Solid pictures make the drawn picture's extent easy to find.
    juce::Image on (juce::Image::ARGB, 206, 100, false, juce::SoftwareImageType());
    on.clear (on.getBounds(), juce::Colours::white);
    juce::Image off (juce::Image::ARGB, 206, 100, false, juce::SoftwareImageType());
    off.clear (off.getBounds(), juce::Colours::blue);

    const auto picture = ArtLayout::cleanPicture.rect();
    const auto hot = ArtLayout::cleanHotArea.rect();
    const juce::Rectangle<int> window (1040, 180, 400, 300);

    const auto extentOf = [&] (const juce::Image& image, juce::Colour colour) {
        juce::Rectangle<int> box;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (isNear (image.getPixelAt (x, y), colour, 2))
                    box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
        return box.toFloat() + window.getPosition().toFloat();
    };

    const auto pressed = renderArt (window, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
        drawChannelButton (g, off, { picture, hot, false, 0.0f, 1.0f, 0.0f, 0.088f });
    });
    const auto drawn = extentOf (pressed, juce::Colours::blue);
    const auto expected = picture.transformedBy (
        juce::AffineTransform::scale (0.955f, 0.955f, hot.getCentreX(), hot.getCentreY()));
    EXPECT_NEAR (drawn.getX(), expected.getX(), 1.0f);
    EXPECT_NEAR (drawn.getRight(), expected.getRight(), 1.0f);
    EXPECT_NEAR (drawn.getY(), expected.getY(), 1.0f);
    EXPECT_NEAR (drawn.getBottom(), expected.getBottom(), 1.0f);

    // Off: no glow around the picture, however high the level.
    const auto offImage = renderArt (window, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
        drawChannelButton (g, off, { picture, hot, false, 0.0f, 0.0f, 0.0f, 0.088f });
    });
    const auto onImage = renderArt (window, juce::Colours::transparentBlack, [&] (juce::Graphics& g) {
        drawChannelButton (g, on, { picture, hot, true, 0.0f, 0.0f, 0.0f, 0.088f });
    });
    // A point left of the picture, on the glow rings' band.
    const auto ringX = (int) hot.getX() - 13 - window.getX();
    const auto ringY = (int) hot.getCentreY() - window.getY();
    EXPECT_EQ (offImage.getPixelAt (ringX, ringY).getAlpha(), 0);
    EXPECT_GT (onImage.getPixelAt (ringX, ringY).getAlpha(), 0);
    EXPECT_EQ (extentOf (onImage, juce::Colours::white), picture)
        << "unpressed, unpopped: the picture at its natural size";
}

TEST_F (OverlayPainting, DisplayUsesTheArtworksLetteringFaceWithoutImpact)
{
    const auto font = comicFont (46.0f);
    if (juce::Font::findAllTypefaceNames().contains ("Impact"))
        GTEST_SKIP() << "Impact is installed here";
    // The same family on every platform: the face is drawn from the file's own tables.
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Bebas Neue");

    // Its capitals stand as tall as Impact's would: about 0.65 of the font height.
    juce::GlyphArrangement line;
    line.addLineOfText (font, "HEAVY", 0.0f, 0.0f);
    juce::Path outline;
    line.createPath (outline);
    EXPECT_NEAR (outline.getBounds().getHeight(), 0.65f * 46.0f, 1.5f);
}

TEST_F (OverlayPainting, DirtyRectanglesCoverEveryChangedPixel)
{
    // A busy stretch: drips and drops at a loud level, a channel switch with its
    // burst and sparks, a knob turning, the mouse moving, hovers and a level that jumps.
    OverlayDriver d (21);
    d.input.level = -10.0f;
    d.input.mouseOver = true;
    d.run (6.0f);

    const auto art = ComicArt::getShared();
    const auto render = [&] {
        auto image = makeCanvas (1536, 1024);
        juce::Graphics g (image);
        OverlayPainter::paint (d.overlay, g, *art);
        return image;
    };

    // Moves below the overlay's repaint thresholds are meant to wait for a later
    // repaint: a pupil moving under 0.05 pixels, or a button's pop easing by under
    // 0.002 (0.2 pixels at the picture's edge), shifts a high-contrast edge by up
    // to about 50 levels. A change that matters moves edges by whole pixels.
    constexpr int changeThreshold = 64;
    auto previous = render();
    auto changedPixels = 0;
    auto uncovered = 0;
    juce::String firstUncovered;
    auto sawDrop = false, sawSplash = false;
    for (int frame = 0; frame < 150; ++frame)
    {
        d.input.mouseX = 200.0f + 6.0f * (float) frame;
        d.input.mouseY = 300.0f + 2.0f * (float) frame;
        d.input.level = frame % 40 < 20 ? -10.0f : -50.0f;
        d.input.channel = frame < 10 ? Channel::heavy : Channel::clean;
        d.input.knobPosition[0] = frame >= 30 && frame < 60 ? 0.5f + 0.01f * (float) (frame - 30)
                                                            : d.input.knobPosition[0];
        d.input.hoveredKnob = frame >= 40 && frame < 80 ? 2 : -1;
        d.input.linkHover = frame >= 70 && frame < 110;
        d.input.cleanHover = frame >= 90 && frame < 120;
        d.input.cleanDown = frame >= 95 && frame < 105;
        d.step();

        for (const auto& p : d.overlay.getParticles())
            sawDrop = sawDrop || p.splashes;
        sawSplash = sawSplash || ! d.overlay.getSplashes().empty();

        juce::RectangleList<int> covered;
        for (const auto& area : d.dirty)
            covered.add (area.getSmallestIntegerContainer().expanded (2));

        const auto current = render();
        const juce::Image::BitmapData before (previous, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData after (current, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1536; ++x)
            {
                const auto* a = before.getPixelPointer (x, y);
                const auto* b = after.getPixelPointer (x, y);
                auto changed = false;
                for (int k = 0; k < 4; ++k)
                    changed = changed || std::abs ((int) a[k] - (int) b[k]) > changeThreshold;
                if (! changed)
                    continue;
                ++changedPixels;
                if (! covered.containsPoint (x, y))
                {
                    if (uncovered++ < 10)
                        firstUncovered << "frame " << frame << " pixel " << x << "," << y << "; ";
                }
            }
        previous = current;
    }
    EXPECT_TRUE (sawDrop);
    EXPECT_TRUE (sawSplash);
    EXPECT_GT (changedPixels, 10000);
    EXPECT_EQ (uncovered, 0) << firstUncovered;
}

TEST_F (OverlayPainting, RepaintingOnlyTheDirtyAreasKeepsTheWholePicture)
{
    // The editor keeps what it painted and repaints only the reported areas, two
    // pixels wider. Through loud playing, a switch to Heavy that shakes the whole
    // window and a slow fade into silence, such a picture must stay the one a full
    // repaint gives: a stale pixel here stays on screen until something repaints it.
    const auto art = ComicArt::getShared();
    ASSERT_TRUE (art->base.isValid());

    OverlayDriver d (31);
    const auto paintScene = [&] (juce::Graphics& g) {
        g.fillAll (juce::Colours::black);
        const auto shakeX = d.overlay.getShakeX();
        const auto shakeY = d.overlay.getShakeY();
        g.drawImage (art->base, { shakeX, shakeY, ArtLayout::width, ArtLayout::height },
                     juce::RectanglePlacement::stretchToFit);
        g.addTransform (juce::AffineTransform::translation (shakeX, shakeY));
        OverlayPainter::paint (d.overlay, g, *art);
    };

    auto kept = makeCanvas (1536, 1024, juce::Colours::black);
    const auto playFor = [&] (float seconds) {
        for (auto i = (int) std::lround (seconds / OverlayDriver::frame); --i >= 0;)
        {
            d.step();
            juce::RectangleList<int> region;
            for (const auto& area : d.dirty)
                region.add (area.getSmallestIntegerContainer().expanded (2));
            if (region.isEmpty())
                continue;
            juce::Graphics g (kept);
            g.reduceClipRegion (region);
            paintScene (g);
        }
    };

    // Every pixel of the kept picture against a full repaint: none may differ by
    // more than the smallest moves the overlay does not report (a pupil under 0.05
    // pixels, a knob under 0.02 degrees, a glow under half a level).
    const auto expectSameAsFullRepaint = [&] (const char* when) {
        auto whole = makeCanvas (1536, 1024, juce::Colours::black);
        {
            juce::Graphics g (whole);
            paintScene (g);
        }
        const juce::Image::BitmapData a (kept, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (whole, juce::Image::BitmapData::readOnly);
        auto stale = 0;
        auto worst = 0;
        juce::Point<int> worstAt;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1536; ++x)
            {
                const auto* p = a.getPixelPointer (x, y);
                const auto* q = b.getPixelPointer (x, y);
                auto diff = 0;
                for (int k = 0; k < 4; ++k)
                    diff = std::max (diff, std::abs ((int) p[k] - (int) q[k]));
                stale += diff > staleLevels ? 1 : 0;
                if (diff > worst)
                {
                    worst = diff;
                    worstAt = { x, y };
                }
            }
        EXPECT_EQ (stale, 0) << when << ": worst " << worst << " levels at " << worstAt.toString();
    };

    d.input.channel = Channel::clean;
    d.input.level = -6.0f;
    playFor (3.0f);
    expectSameAsFullRepaint ("after loud playing");

    d.input.channel = Channel::heavy;
    playFor (1.0f);
    expectSameAsFullRepaint ("after the switch");

    d.input.level = -100.0f;
    playFor (3.5f);
    expectSameAsFullRepaint ("after silence");
}
