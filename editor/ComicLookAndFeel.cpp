#include "editor/ComicLookAndFeel.h"

#include "editor/ComicPalette.h"

#include <cmath>

namespace kerpow::ui
{

juce::Font ComicLookAndFeel::tooltipFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold);
}

juce::Rectangle<int> ComicLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                         juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    juce::GlyphArrangement line;
    line.addLineOfText (tooltipFont(), tipText, 0.0f, 0.0f);
    const auto textWidth = (int) std::ceil (line.getBoundingBox (0, -1, true).getWidth());

    const auto w = textWidth + 26;
    constexpr int h = 30;
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 10
                                                                                : screenPos.x + 22;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 38
                                                                                 : screenPos.y + 8;
    const auto bounds = juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
    if (! bounds.intersects (keepClear))
        return bounds;

    constexpr int gap = 6;
    const auto below = bounds.withY (keepClear.getBottom() + gap);
    if (parentArea.contains (below) && ! below.contains (screenPos))
        return below;
    return bounds.withY (keepClear.getY() - gap - h).constrainedWithin (parentArea);
}

void ComicLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (palette::ink);

    g.setColour (palette::paper);
    g.fillRoundedRectangle (2.5f, 2.5f, std::max (0.0f, (float) width - 5.0f), std::max (0.0f, (float) height - 5.0f), 6.0f);

    g.setColour (palette::ink);
    g.setFont (tooltipFont());
    g.drawText (text, juce::Rectangle<int> (11, 0, std::max (0, width - 22), height), juce::Justification::centred, true);
}

} // namespace kerpow::ui
