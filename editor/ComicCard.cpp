/*
 * Draws the dimmed window with a paper card on it, and the comic buttons placed on such cards, and
 * gives the panel component that holds a card. A Panel keeps its card as an ArtBox in art pixels
 * and turns it into window pixels with one scale, its own width over ArtLayout::width, so
 * getCardBounds, paintCard and the outside-click test all agree only while the panel is as wide as
 * the editor. Closing never removes anything here: close() just calls onClose and leaves the
 * removal to the owner.
 */
#include "editor/ComicCard.h"

#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"
#include "editor/RepaintRegions.h"

namespace kerpow::ui
{

void ComicCard::paint (juce::Graphics& g, juce::Rectangle<float> area, float scale, const juce::String& title)
{
    // This dims the whole context and not just area, so it has to come first: the shadow and the
    // card then paint over the dim.
    g.fillAll (palette::ink.withAlpha (0.72f));

    const auto corner = 18.0f * scale;
    g.setColour (palette::hot);
    // The hot shadow is the same card shifted 14 right and 16 down in art pixels; the paper drawn
    // next covers all of it but a lower-right sliver. At scale 0.5 the shift is 7 by 8 window
    // pixels.
    g.fillRoundedRectangle (area.translated (14.0f * scale, 16.0f * scale), corner);
    g.setColour (palette::paper);
    g.fillRoundedRectangle (area, corner);
    g.setColour (palette::ink);
    g.drawRoundedRectangle (area, corner, 7.0f * scale);

    g.setFont (comicFont (62.0f * scale));
    // The title sits in a 70-art-pixel band that starts 22 art pixels below the card's top edge.
    const auto titleBox = juce::Rectangle<float> (area.getX(), area.getY() + 22.0f * scale, area.getWidth(),
                                                  70.0f * scale);
    drawShadowedDisplayText (g, title, titleBox, palette::ink, palette::hot, { 3.0f * scale, 4.0f * scale },
                             juce::Justification::centred, true);
}

ComicCard::Button::Button (const juce::String& label) : juce::Button (label)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void ComicCard::Button::paintButton (juce::Graphics& g, bool over, bool down)
{
    const auto area = getLocalBounds().toFloat().reduced (3.0f);
    // The corner radius is a quarter of the plate's height, so taller buttons get rounder ends.
    const auto corner = area.getHeight() * 0.25f;
    g.setColour (palette::ink);
    g.fillRoundedRectangle (area.translated (3.0f, 4.0f), corner);
    auto fill = palette::hot;
    // Pressed wins over hover, so a held button stays dark even while the mouse is over it.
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

ComicCard::Panel::Panel (ArtBox cardBox, bool returnCloses) : card (cardBox), closesOnReturn (returnCloses)
{
    setWantsKeyboardFocus (true);
}

float ComicCard::Panel::scale() const noexcept
{
    // For example, a panel half as wide as the art gives 0.5, and a 400-art-pixel card then spans
    // 200 window pixels.
    return (float) getWidth() / ArtLayout::width;
}

juce::Rectangle<int> ComicCard::Panel::getCardBounds() const
{
    return toWindow (card.rect(), scale());
}

void ComicCard::Panel::paintCard (juce::Graphics& g, const juce::String& title) const
{
    const auto s = scale();
    ComicCard::paint (g, card.rect() * s, s, title);
}

void ComicCard::Panel::mouseDown (const juce::MouseEvent& event)
{
    // Only a click outside the card closes the panel; clicks on the card reach its child buttons
    // or do nothing.
    if (! getCardBounds().contains (event.getPosition()))
        close();
}

bool ComicCard::Panel::keyPressed (const juce::KeyPress& key)
{
    // Return counts only when the panel was built with closesOnReturn; any other key returns false
    // so that it is handled elsewhere.
    if (key == juce::KeyPress::escapeKey || (closesOnReturn && key == juce::KeyPress::returnKey))
    {
        close();
        return true;
    }
    return false;
}

void ComicCard::Panel::close()
{
    // With no onClose set, closing does nothing and the panel stays up.
    if (onClose != nullptr)
        onClose();
}

} // namespace kerpow::ui
