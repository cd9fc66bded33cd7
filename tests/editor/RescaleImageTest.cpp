/*
 * Tests rescaleImage on software images converted to ARGB. It checks exact 2x2 averaging at half
 * size, identity copies at full size, and repetition from a one-pixel-wide source. It also checks
 * that a flat colour survives uneven ratios, that sizes below one clamp to one, and that the
 * shared background artwork averages correctly at half size when it is present. A fixture holds a
 * GUI initialiser for each test, and pixel bytes are compared through bytesAt on BitmapData.
 */
#include "editor/ComicArt.h"
#include "tests/editor/ImageProbe.h"

#include <gtest/gtest.h>

using namespace kerpow::ui;
using kerpow::ui::test::bytesAt;

namespace
{
// Random premultiplied ARGB pixels (every colour byte at most the alpha), or
// random opaque RGB pixels.
juce::Image makePattern (int width, int height, juce::Image::PixelFormat format, int seed)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            if (format == juce::Image::ARGB)
            {
                // Each colour channel is drawn from 0 up to the alpha, so no colour byte exceeds
                // its alpha, and an alpha of 0 forces all channels to 0.
                const auto alpha = (juce::uint8) random.nextInt (256);
                data.setPixelColour (x, y,
                                     juce::Colour ((juce::uint8) random.nextInt (alpha + 1),
                                                   (juce::uint8) random.nextInt (alpha + 1),
                                                   (juce::uint8) random.nextInt (alpha + 1), alpha));
            }
            else
            {
                // A random 32-bit colour with its alpha forced to 255, so every RGB pattern pixel
                // is fully opaque.
                data.setPixelColour (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));
            }
        }
    return image;
}

juce::Image asArgb (const juce::Image& image)
{
    // The tests read only ARGB software images, whatever the source format or image type.
    return juce::SoftwareImageType().convert (image.convertedToFormat (juce::Image::ARGB));
}

class RescaleImage : public ::testing::Test
{
protected:
    // Created for each test, so the image code runs with JUCE's GUI support initialised and
    // released afterwards.
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_F (RescaleImage, HalfSizeAveragesEachTwoByTwoBlockExactly)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        // The RGB pattern is converted to ARGB before rescaling, so both passes feed ARGB input;
        // the RGB pass adds a check that opaque input stays opaque.
        const auto source = asArgb (makePattern (16, 12, format, 17));
        const auto result = rescaleImage (source, 8, 6);
        ASSERT_EQ (result.getWidth(), 8);
        ASSERT_EQ (result.getHeight(), 6);
        ASSERT_EQ (result.getFormat(), juce::Image::ARGB);

        const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
        const auto out = asArgb (result);
        const juce::Image::BitmapData outData (out, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const auto a = bytesAt (in, 2 * x, 2 * y), b = bytesAt (in, 2 * x + 1, 2 * y);
                const auto c = bytesAt (in, 2 * x, 2 * y + 1), d = bytesAt (in, 2 * x + 1, 2 * y + 1);
                const auto got = bytesAt (outData, x, y);
                // Each expected byte is the rounded mean of the four source bytes. For example,
                // 10, 11, 11 and 11 sum to 43; 43 / 4 = 10.75, plus 0.5 gives 11.25, which
                // truncates to 11.
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ (got[(size_t) k],
                               (int) ((a[(size_t) k] + b[(size_t) k] + c[(size_t) k] + d[(size_t) k]) / 4.0 + 0.5))
                        << "pixel " << x << "," << y << " byte " << k;
            }
        if (format == juce::Image::RGB)
        {
            EXPECT_EQ (out.getPixelAt (3, 3).getAlpha(), 255) << "an image without alpha stays opaque";
        }
    }
}

TEST_F (RescaleImage, FullSizeCopiesEveryPixel)
{
    const auto source = asArgb (makePattern (37, 23, juce::Image::ARGB, 5));
    const auto result = asArgb (rescaleImage (source, 37, 23));
    ASSERT_EQ (result.getBounds(), source.getBounds());
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ (bytesAt (out, x, y), bytesAt (in, x, y)) << x << "," << y;
}

TEST_F (RescaleImage, OnePixelWideImageRepeatsItsPixel)
{
    const auto source = asArgb (makePattern (1, 5, juce::Image::ARGB, 9));
    // Widening from 1 to 3 columns means every output pixel in a row must equal the single source
    // pixel of that row.
    const auto result = asArgb (rescaleImage (source, 3, 5));
    ASSERT_EQ (result.getWidth(), 3);
    ASSERT_EQ (result.getHeight(), 5);
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (result, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ (bytesAt (out, x, y), bytesAt (in, 0, y)) << x << "," << y;
}

TEST_F (RescaleImage, UnevenRatiosKeepAFlatColourAndSizesBelowOneBecomeOne)
{
    const auto flat = juce::Colour::fromRGBA (200, 120, 40, 255);
    juce::Image source (juce::Image::ARGB, 7, 5, false, juce::SoftwareImageType());
    source.clear (source.getBounds(), flat);

    // The sizes are smaller, larger and mixed against 7 by 5 (20 by 3 widens one axis and shrinks
    // the other), and every result must reproduce the flat colour exactly.
    for (auto [w, h] : { std::pair { 3, 2 }, { 5, 4 }, { 11, 13 }, { 20, 3 } })
    {
        const auto result = rescaleImage (source, w, h);
        ASSERT_EQ (result.getWidth(), w);
        ASSERT_EQ (result.getHeight(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ (result.getPixelAt (x, y), flat) << w << "x" << h << " at " << x << "," << y;
    }

    // A zero width and a negative height both clamp to 1, giving a single pixel of the flat
    // colour.
    const auto tiny = rescaleImage (source, 0, -4);
    EXPECT_EQ (tiny.getWidth(), 1);
    EXPECT_EQ (tiny.getHeight(), 1);
    EXPECT_EQ (tiny.getPixelAt (0, 0), flat);
}

TEST_F (RescaleImage, BackgroundArtworkAtHalfSize)
{
    const auto art = ComicArt::getShared();
    // Skips rather than fails when the shared artwork image is not valid.
    if (! art->base.isValid())
        GTEST_SKIP() << "no background artwork in this build";
    const auto source = asArgb (art->base);
    ASSERT_EQ (source.getWidth(), 1536);
    ASSERT_EQ (source.getHeight(), 1024);

    const auto half = asArgb (rescaleImage (source, 768, 512));
    const juce::Image::BitmapData in (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (half, juce::Image::BitmapData::readOnly);
    // Samples every 7th row and every 5th column instead of all 768 by 512 pixels, and expects the
    // same rounded 2x2 mean as the half-size test.
    for (int y = 0; y < 512; y += 7)
        for (int x = 0; x < 768; x += 5)
        {
            const auto a = bytesAt (in, 2 * x, 2 * y), b = bytesAt (in, 2 * x + 1, 2 * y);
            const auto c = bytesAt (in, 2 * x, 2 * y + 1), d = bytesAt (in, 2 * x + 1, 2 * y + 1);
            const auto got = bytesAt (out, x, y);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ (got[(size_t) k],
                           (int) ((a[(size_t) k] + b[(size_t) k] + c[(size_t) k] + d[(size_t) k]) / 4.0 + 0.5));
        }
}
