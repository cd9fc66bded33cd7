/*
 * Loads the button art once and shares it, resizes images with a separable two-pass filter, and
 * paints a channel button in layers. getShared hands out one ComicArt while any holder keeps it,
 * and builds a new one after the last is released. rescaleImage takes per-axis tap lists from
 * makeTaps, sums rows into a float buffer, then sums columns into an ARGB image. drawChannelButton
 * paints rings when on, then the picture, then the hover wash, the last two scaled about the hot
 * area's centre.
 */
#include "editor/ComicArt.h"

#include "editor/ComicPalette.h"

#include "BinaryData.h"

#include <cmath>
#include <vector>

namespace kerpow::ui
{

namespace
{
// Decodes a compiled-in resource; a missing or undecodable one gives a null image.
juce::Image decodeResource (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// One source sample and the share it gives to a destination pixel.
struct Tap
{
    int index;
    float weight;
};

// The source taps of every destination index along one axis, from source length
// n to destination length m.
std::vector<std::vector<Tap>> makeTaps (int n, int m)
{
    std::vector<std::vector<Tap>> taps ((size_t) m);
    const auto r = (double) n / (double) m;
    const auto clampIndex = [n] (long long j) { return (int) juce::jlimit (0LL, (long long) n - 1, j); };

    for (int i = 0; i < m; ++i)
    {
        auto& list = taps[(size_t) i];
        // A ratio of 1 or more shrinks or keeps the size and averages every covered source pixel;
        // below 1 it enlarges and interpolates between two neighbours.
        if (r >= 1.0)
        {
            // Box filter: the destination pixel covers [i r, (i + 1) r) of the source.
            const auto lo = i * r;
            const auto hi = (i + 1) * r;
            const auto first = (long long) std::floor (lo);
            // Taking ceil minus one keeps an exact boundary from adding a pixel of zero width. For
            // n 10 and m 4, r is 2.5, and i 1 covers 2.5 to 5.0. That gives taps 2, 3 and 4
            // weighted 0.2, 0.4 and 0.4, which sum to 1.
            const auto last = (long long) std::ceil (hi) - 1;
            for (auto j = first; j <= last; ++j)
            {
                const auto overlap = std::min ((double) (j + 1), hi) - std::max ((double) j, lo);
                // Drops slivers left by floating-point rounding.
                if (overlap > 1.0e-6)
                    list.push_back ({ clampIndex (j), (float) (overlap / r) });
            }
        }
        else
        {
            // The destination pixel's centre mapped to source pixel-centre coordinates. For n 2
            // and m 4, i 0 gives c -0.25, j -1 and f 0.75. Clamping turns both taps into index 0,
            // so the edge repeats.
            const auto c = (i + 0.5) * r - 0.5;
            const auto j = (long long) std::floor (c);
            const auto f = c - (double) j;
            list.push_back ({ clampIndex (j), (float) (1.0 - f) });
            list.push_back ({ clampIndex (j + 1), (float) f });
        }
    }
    return taps;
}
} // namespace

ComicArt::ComicArt()
    : base (decodeResource ("base_jpg")),
      cleanOn (decodeResource ("clean_on_png")),
      cleanOff (decodeResource ("clean_off_png")),
      heavyOn (decodeResource ("heavy_on_png")),
      heavyOff (decodeResource ("heavy_off_png"))
{}

std::shared_ptr<ComicArt> ComicArt::getShared()
{
    struct Cache
    {
        juce::SpinLock lock;
        std::weak_ptr<ComicArt> art;
    };
    // Holds only a weak reference, so the images are freed once no caller keeps the art.
    static Cache cache;

    // Checking and creating under one lock stops two threads from each building a copy.
    const juce::SpinLock::ScopedLockType hold (cache.lock);
    if (auto live = cache.art.lock())
        return live;

    std::shared_ptr<ComicArt> created (new ComicArt());
    cache.art = created;
    return created;
}

juce::Image rescaleImage (const juce::Image& source, int width, int height)
{
    // Clamped to at least 1, so there are taps and the result image is not empty.
    width = std::max (1, width);
    height = std::max (1, height);

    // A software ARGB copy lets BitmapData read four bytes per pixel from plain memory.
    const auto src = juce::SoftwareImageType().convert (source.convertedToFormat (juce::Image::ARGB));
    const auto srcWidth = src.getWidth();
    const auto srcHeight = src.getHeight();

    const auto columns = makeTaps (srcWidth, width);
    const auto rows = makeTaps (srcHeight, height);

    // Horizontal pass into floats, four channels in memory order.
    std::vector<float> buffer ((size_t) width * (size_t) srcHeight * 4, 0.0f);
    {
        const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < srcHeight; ++y)
        {
            const auto* line = in.getLinePointer (y);
            auto* out = buffer.data() + (size_t) y * (size_t) width * 4;
            for (int x = 0; x < width; ++x, out += 4)
                for (const auto& tap : columns[(size_t) x])
                {
                    const auto* pixel = line + tap.index * in.pixelStride;
                    for (int c = 0; c < 4; ++c)
                        out[c] += (float) pixel[c] * tap.weight;
                }
        }
    }

    // Vertical pass straight into the destination bytes.
    juce::Image result (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    {
        const juce::Image::BitmapData out (result, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
        {
            auto* line = out.getLinePointer (y);
            for (int x = 0; x < width; ++x)
            {
                float sum[4] = {};
                for (const auto& tap : rows[(size_t) y])
                {
                    const auto* value = buffer.data() + ((size_t) tap.index * (size_t) width + (size_t) x) * 4;
                    for (int c = 0; c < 4; ++c)
                        sum[c] += value[c] * tap.weight;
                }
                auto* pixel = line + x * out.pixelStride;
                for (int c = 0; c < 4; ++c)
                    pixel[c] = (juce::uint8) juce::jlimit (0, 255, (int) (sum[c] + 0.5f));
            }
        }
    }

    return juce::NativeImageType().convert (result);
}

namespace
{
// Pop and press scale the picture, and the wash over it, about the hot area's centre.
juce::AffineTransform aboutCentre (juce::Rectangle<float> hotArea, float pop, float press)
{
    // Press 1 with pop 0 gives 0.955, and pop 0.1 with no press gives 1.1.
    const auto scale = (1.0f - press * 0.045f) * (pop + 1.0f);
    return juce::AffineTransform::scale (scale, scale, hotArea.getCentreX(), hotArea.getCentreY());
}
} // namespace

void drawButtonRings (juce::Graphics& g, juce::Rectangle<float> hotArea, float pulse)
{
    for (int k = 1; k <= 4; ++k)
    {
        // The outermost ring spreads 16 with alpha half the pulse; the innermost spreads 4 with
        // alpha twice the pulse, capped at 1.
        const auto spread = 4.0f * (float) (5 - k);
        g.setColour (palette::hot.withAlpha (juce::jlimit (0.0f, 1.0f, (float) k * pulse * 0.5f)));
        g.drawRoundedRectangle (hotArea.expanded (spread + 1.0f), spread + 14.0f, 6.0f);
    }
}

void drawButtonPicture (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> pictureArea,
                        juce::Rectangle<float> hotArea, float pop, float press)
{
    // Resets any opacity left on the context, so the picture draws fully opaque.
    g.setOpacity (1.0f);
    if (picture.isValid())
        g.drawImageTransformed (picture, juce::AffineTransform::translation (pictureArea.getX(), pictureArea.getY())
                                             .followedBy (aboutCentre (hotArea, pop, press)));
}

void drawButtonHover (juce::Graphics& g, juce::Rectangle<float> hotArea, float pop, float press, float hover)
{
    // A hover this faint is skipped rather than drawn invisibly.
    if (hover <= 0.01f)
        return;
    // The hot area is already in art pixels, so the wash takes only the scaling.
    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, hover * 0.1f)));
    juce::Path wash;
    wash.addRoundedRectangle (hotArea.reduced (7.0f), 12.0f);
    g.fillPath (wash, aboutCentre (hotArea, pop, press));
}

void drawChannelButton (juce::Graphics& g, const juce::Image& picture, const ChannelButtonLook& look)
{
    // Rings only while on, drawn first so the picture covers them.
    if (look.isOn)
        drawButtonRings (g, look.hotArea, look.pulse);
    drawButtonPicture (g, picture, look.pictureArea, look.hotArea, look.pop, look.press);
    drawButtonHover (g, look.hotArea, look.pop, look.press, look.hover);
}

} // namespace kerpow::ui
