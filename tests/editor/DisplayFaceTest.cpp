#include "editor/DisplayFace.h"
#include "tests/editor/ImageProbe.h"

#include <gtest/gtest.h>

using kerpow::ui::drawDisplayText;
using kerpow::ui::test::makeCanvas;

namespace
{
// The rows and columns the text inked.
juce::Rectangle<int> inkOf (const juce::Image& image)
{
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 127)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

juce::Image draw (const juce::Font& font, juce::Rectangle<float> box, juce::Justification justification, bool ours)
{
    auto image = makeCanvas (400, 200);
    juce::Graphics g (image);
    g.setFont (font);
    g.setColour (juce::Colours::black);
    if (ours)
        drawDisplayText (g, "HEAVY", box, justification);
    else
        g.drawText ("HEAVY", box, justification, false);
    return image;
}
} // namespace

// The display face stands where its own design's line box centres it (capitals 700 of its em,
// 750 above the baseline and 250 below): its capitals' middle lies 1/7 of their height above the
// box's middle, on every platform, whatever line box the platform reads; across it lands where
// drawText puts it. Any other face is drawn by drawText itself.
TEST (DisplayFace, PlacesTheDisplayFaceByItsDesignAndOtherFacesAsDrawTextDoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        const char* what;
        juce::Font font;
    } fonts[] = {
        { "display face", kerpow::ui::comicFont (46.0f) },
        { "sans-serif", juce::Font (juce::Font::getDefaultSansSerifFontName(), 40.0f, juce::Font::plain) },
    };
    const juce::Rectangle<float> box (30.0f, 40.5f, 320.0f, 90.0f);
    for (const auto& f : fonts)
        for (const auto justification :
             { juce::Justification::centred, juce::Justification::centredLeft, juce::Justification::centredRight })
        {
            const auto ours = inkOf (draw (f.font, box, justification, true));
            const auto theirs = inkOf (draw (f.font, box, justification, false));
            ASSERT_FALSE (ours.isEmpty()) << f.what;
            EXPECT_EQ (ours.getX(), theirs.getX()) << f.what;
            EXPECT_EQ (ours.getWidth(), theirs.getWidth()) << f.what;
            if (f.font.getTypefacePtr() != kerpow::ui::comicFont (46.0f).getTypefacePtr())
            {
                EXPECT_EQ (ours, theirs) << f.what;
                continue;
            }
            const auto capitals = kerpow::ui::capitalHeight (f.font);
            EXPECT_NEAR (ours.toFloat().getHeight(), capitals, 1.5f) << f.what;
            EXPECT_NEAR (ours.toFloat().getCentreY(), box.getCentreY() - capitals / 7.0f, 1.0f) << f.what;
        }
}
