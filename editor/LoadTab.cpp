#include "editor/LoadTab.h"

#include "editor/ArtLayout.h"
#include "editor/ComicPalette.h"

namespace kerpow::ui
{

LoadTab::LoadTab (const juce::String& name) : ChannelButton (name)
{
    // A click opens the menu at once; the tab has no state of its own to toggle.
    onClick = [this] {
        if (onMenuRequest)
            onMenuRequest();
    };
}

void LoadTab::setHoldsFile (bool holds)
{
    if (holds == holding)
        return;
    holding = holds;
    repaint();
}

void LoadTab::setDropAimed (bool isAimed)
{
    if (isAimed == aimed)
        return;
    aimed = isAimed;
    repaint();
}

void LoadTab::paintButton (juce::Graphics& g, bool over, bool down)
{
    // Drawn on a grid of the tab's size in art pixels (30 x 48), scaled to the component.
    const auto unit = (float) getWidth() / ArtLayout::cleanLoadTab.width;
    const auto line = 2.6f * unit;
    auto plate =
        getLocalBounds().toFloat().reduced (line, line).withTrimmedRight (1.5f * unit).withTrimmedBottom (2.0f * unit);
    if (down)
        plate = plate.translated (1.0f * unit, 1.5f * unit);
    const auto corner = 6.0f * unit;

    // A hard ink shadow down and right, as the buttons' plates have.
    if (! down)
    {
        g.setColour (palette::ink);
        g.fillRoundedRectangle (plate.translated (1.5f * unit, 2.0f * unit), corner);
    }
    const auto hotNow = holding || isDropAimed();
    auto fill = hotNow ? palette::hot : palette::cream;
    if (over && ! down)
        fill = fill.brighter (0.12f);
    g.setColour (fill);
    g.fillRoundedRectangle (plate, corner);
    // A lighter band down the left edge, the art's highlight on rounded plastic.
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.fillRoundedRectangle (plate.withWidth (plate.getWidth() * 0.3f).reduced (2.0f * unit, 4.0f * unit), 2.0f * unit);
    g.setColour (palette::ink);
    g.drawRoundedRectangle (plate, corner, line);

    // The plus: load something in.
    const auto centre = plate.getCentre();
    const auto arm = 6.5f * unit, width = 3.4f * unit;
    g.setColour (hotNow ? palette::paper : palette::ink);
    g.fillRoundedRectangle (juce::Rectangle<float> (2.0f * arm, width).withCentre (centre), width * 0.4f);
    g.fillRoundedRectangle (juce::Rectangle<float> (width, 2.0f * arm).withCentre (centre), width * 0.4f);

    if (isDropAimed())
    {
        g.setColour (palette::hot.withAlpha (0.8f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f * line), corner + line, 0.5f * line);
    }
}

} // namespace kerpow::ui
