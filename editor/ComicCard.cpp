#include "editor/ComicCard.h"

#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"

namespace kerpow::ui
{

void ComicCard::paint (juce::Graphics& g, juce::Rectangle<float> area, float scale, const juce::String& title)
{
    g.fillAll (palette::ink.withAlpha (0.72f));

    const auto corner = 18.0f * scale;
    g.setColour (palette::hot);
    g.fillRoundedRectangle (area.translated (14.0f * scale, 16.0f * scale), corner);
    g.setColour (palette::paper);
    g.fillRoundedRectangle (area, corner);
    g.setColour (palette::ink);
    g.drawRoundedRectangle (area, corner, 7.0f * scale);

    g.setFont (comicFont (62.0f * scale));
    const auto titleBox = juce::Rectangle<float> (area.getX(), area.getY() + 22.0f * scale, area.getWidth(),
                                                  70.0f * scale);
    g.setColour (palette::hot);
    drawDisplayText (g, title, titleBox.translated (3.0f * scale, 4.0f * scale), juce::Justification::centred, true);
    g.setColour (palette::ink);
    drawDisplayText (g, title, titleBox, juce::Justification::centred, true);
}

ComicCard::Button::Button (const juce::String& label) : juce::Button (label)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ComicCard::Button::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);
    const auto corner = area.getHeight() * 0.25f;
    g.setColour (palette::ink);
    g.fillRoundedRectangle (area.translated (3.0f, 4.0f), corner);
    auto fill = palette::hot;
    if (down)
        fill = fill.darker (0.3f);
    else if (over)
        fill = fill.brighter (0.15f);
    g.setColour (fill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (palette::ink);
    g.drawRoundedRectangle (area, corner, 3.0f);
    g.setColour (palette::paper);
    g.setFont (comicFont (area.getHeight() * 0.62f));
    drawDisplayText (g, getName(), area.reduced (8.0f, 0.0f), juce::Justification::centred, true);
}

} // namespace kerpow::ui
