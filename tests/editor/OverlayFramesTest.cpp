#include "editor/ArtLayout.h"
#include "editor/ComicArt.h"
#include "editor/ComicOverlay.h"
#include "editor/OverlayAreas.h"
#include "editor/OverlayPainter.h"
#include "editor/OverlayRenderer.h"
#include "tests/editor/ImageProbe.h"
#include "tests/editor/OverlayDriver.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kerpow::ui;
using kerpow::Channel;
using kerpow::ui::test::makeCanvas;
using kerpow::ui::test::OverlayDriver;

// Frames of the overlay at window sizes as the editor paints them, through the
// renderer's kept pictures, compared with pictures of the same frames painted
// straight from paths and pictures (OverlayPainter, as before the renderer).
// The renderer paints along the whole scene, so its pictures are kept across
// changes of state as in the editor. Run with KERPOW_WRITE_FRAMES=1 to write the
// pictures from the straight painting instead, after a deliberate change of the look.

namespace
{
struct Scene
{
    const char* name;
    int width;
    juce::int64 seed;
    std::function<void (OverlayDriver&)> play;
};

const Scene scenes[] = {
    { "idle-heavy-960", 960, 4, [] (OverlayDriver& d) { d.run (4.0f); } },
    { "loud-hover-960", 960, 8,
      [] (OverlayDriver& d) {
          d.input.level = -8.0f;
          d.input.knobPosition = { 0.2f, 0.7f, 0.9f };
          d.input.mouseOver = true;
          d.input.mouseX = 562.0f;
          d.input.mouseY = 683.0f;
          d.input.hoveredKnob = 1;
          d.input.cleanHover = true;
          d.input.linkHover = true;
          d.run (2.5f);
      } },
    { "switch-clean-960", 960, 15,
      [] (OverlayDriver& d) {
          d.input.level = -12.0f;
          d.run (3.0f);
          d.input.channel = Channel::clean;
          d.run (0.12f);
      } },
    { "pressed-1236", 1236, 16,
      [] (OverlayDriver& d) {
          d.input.channel = Channel::clean;
          d.input.level = -30.0f;
          d.run (2.0f);
          d.input.cleanHover = d.input.cleanDown = true;
          d.input.knobPosition[2] = 0.1f;
          d.input.knobValue[2] = -41.5f;
          d.input.changedKnob = 2;
          d.input.draggedKnob = 2;
          d.run (0.4f);
      } },
    { "switch-heavy-1536", 1536, 23,
      [] (OverlayDriver& d) {
          d.input.channel = Channel::clean;
          d.input.level = -5.0f;
          d.run (5.0f);
          d.input.channel = Channel::heavy;
          d.run (0.2f);
      } },
};

// Kept pictures are blended onto the window in one step where painting straight
// blends each layer in turn, and 8-bit blending rounds differently: a few edge
// pixels of a knob pointer's stacked shadows, body and outline come out up to 7
// levels apart, everything else within 2.
constexpr int fineLevelDifference = 2;
constexpr int maxLevelDifference = 8;
constexpr int maxCoarsePixels = 16;

juce::File framesFolder()
{
    return juce::File (KERPOW_TEST_DATA_DIR).getChildFile ("frames");
}

// The overlay at a window width on an opaque grey canvas (a picture file keeps
// opaque pixels exactly), through the renderer or, without one, straight.
juce::Image paintFrame (const ComicOverlay& overlay, const ComicArt& art, int width, OverlayRenderer* renderer)
{
    const auto scale = (float) width / ArtLayout::width;
    auto image = makeCanvas (width, juce::roundToInt ((float) width / ArtLayout::aspectRatio), juce::Colour (0xff5a5a5a));
    juce::Graphics g (image);
    if (renderer != nullptr)
    {
        renderer->paint (g, overlay, art, scale);
    }
    else
    {
        g.addTransform (juce::AffineTransform::scale (scale));
        OverlayPainter::paint (overlay, g, art);
    }
    return image;
}

// Frames that may differ by the rounding of blending kept pictures (see above).
void expectAlike (const juce::Image& expected, const juce::Image& frame)
{
    const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (frame, juce::Image::BitmapData::readOnly);
    auto worst = 0;
    auto differing = 0;
    juce::Point<int> worstAt;
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
        {
            const auto pa = a.getPixelColour (x, y);
            const auto pb = b.getPixelColour (x, y);
            const auto diff = std::max ({ std::abs (pa.getRed() - pb.getRed()), std::abs (pa.getGreen() - pb.getGreen()),
                                          std::abs (pa.getBlue() - pb.getBlue()),
                                          std::abs (pa.getAlpha() - pb.getAlpha()) });
            if (diff > fineLevelDifference)
                ++differing;
            if (diff > worst)
            {
                worst = diff;
                worstAt = { x, y };
            }
        }
    EXPECT_LE (worst, maxLevelDifference) << "at " << worstAt.toString();
    EXPECT_LE (differing, maxCoarsePixels) << "pixels off by more than " << fineLevelDifference << " levels";
}

class OverlayFrames : public ::testing::TestWithParam<Scene>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

TEST_P (OverlayFrames, LookAsTheyDidBeforeCaching)
{
    const auto& scene = GetParam();
    const auto art = ComicArt::getShared();
    ASSERT_TRUE (art->base.isValid());

    // Every fifth frame goes through the renderer on the way.
    OverlayRenderer renderer;
    OverlayDriver d (scene.seed);
    auto frames = 0;
    d.onStep = [&] {
        if (++frames % 5 == 0)
            paintFrame (d.overlay, *art, scene.width, &renderer);
    };
    scene.play (d);
    const auto file = framesFolder().getChildFile (juce::String (scene.name) + ".png");

    if (juce::SystemStats::getEnvironmentVariable ("KERPOW_WRITE_FRAMES", {}).isNotEmpty())
    {
        const auto frame = paintFrame (d.overlay, *art, scene.width, nullptr);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (frame, stream));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    const auto frame = paintFrame (d.overlay, *art, scene.width, &renderer);
    const auto expected = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
    ASSERT_TRUE (expected.isValid()) << file.getFullPathName();
    ASSERT_EQ (expected.getBounds(), frame.getBounds());

    expectAlike (expected, frame);
}

INSTANTIATE_TEST_SUITE_P (Scenes, OverlayFrames, ::testing::ValuesIn (scenes),
                          [] (const ::testing::TestParamInfo<Scene>& scene) {
                              return juce::String (scene.param.name).replace ("-", "_").toStdString();
                          });

// The standalone's caption pulses while it shows; through the renderer's pictures it looks as
// painted straight, at the dim and bright ends of the pulse and between.
TEST (CaptionFrames, LookAsPaintedStraight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    OverlayRenderer renderer;
    for (const int width : { 960, 1236 })
        for (const auto problem : { AudioProblem::noInput, AudioProblem::inputMuted, AudioProblem::noDevice })
            for (const float pulse : { 0.0f, 0.35f, 1.0f })
            {
                SCOPED_TRACE (juce::String (width) + " " + StatusCaption::caption (problem) + " pulse "
                              + juce::String (pulse));
                const auto scale = (float) width / ArtLayout::width;
                const auto height = juce::roundToInt ((float) width / ArtLayout::aspectRatio);
                auto straight = makeCanvas (width, height, juce::Colour (0xff5a5a5a));
                auto kept = makeCanvas (width, height, juce::Colour (0xff5a5a5a));
                {
                    juce::Graphics g (straight);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    StatusCaption::paint (g, problem, pulse);
                }
                {
                    juce::Graphics g (kept);
                    renderer.paintCaption (g, problem, pulse, scale);
                }
                expectAlike (straight, kept);
            }
}

// Over a scene that leaves its place alone, the caption is one kept picture a step of the pulse with
// the artwork under it: it looks as the caption painted straight over the artwork.
TEST (CaptionFrames, KeptOverTheArtworkLookAsPaintedStraight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto art = ComicArt::getShared();
    ASSERT_TRUE (art->base.isValid());
    OverlayRenderer renderer;
    for (const int width : { 960, 1236 })
    {
        const auto scale = (float) width / ArtLayout::width;
        const auto height = juce::roundToInt ((float) width / ArtLayout::aspectRatio);
        const auto artwork = rescaleImage (art->base, width, height).convertedToFormat (juce::Image::RGB);
        for (const auto problem : { AudioProblem::noInput, AudioProblem::noDevice })
            for (const int step : { 0, 9, StatusCaption::pulseSteps })
            {
                const auto pulse = (float) step / (float) StatusCaption::pulseSteps;
                SCOPED_TRACE (juce::String (width) + " " + StatusCaption::caption (problem) + " pulse "
                              + juce::String (pulse));
                auto straight = makeCanvas (width, height, juce::Colour (0xff5a5a5a));
                auto kept = makeCanvas (width, height, juce::Colour (0xff5a5a5a));
                {
                    juce::Graphics g (straight);
                    g.drawImageAt (artwork, 0, 0);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    StatusCaption::paint (g, problem, pulse);
                }
                {
                    juce::Graphics g (kept);
                    g.drawImageAt (artwork, 0, 0);
                    g.setColour (juce::Colours::black); // the picture must cover its box whole
                    g.fillRect (OverlayRenderer::captionBox (scale));
                    renderer.paintCaptionOverArtwork (g, artwork, problem, pulse, scale);
                }
                expectAlike (straight, kept);
            }
    }
}
