/*
 * Carries the editor's comic look for tooltips and popup menus. Tooltip placement measures the
 * text with tooltipFont, the font drawTooltip letters with, so the width it picks fits what gets
 * drawn. Placement picks a side by the mouse's half of the parent, then moves the box away from
 * the keep-clear rectangle that setTooltipKeepClear stores. Menu items fall back to the stock
 * drawing as soon as they carry a separator, submenu, icon, shortcut or text colour, so the comic
 * drawing covers plain text items only.
 */
#include "editor/ComicLookAndFeel.h"

#include "editor/ComicPalette.h"
#include "editor/DisplayFace.h"

#include <cmath>

namespace kerpow::ui
{

juce::Font ComicLookAndFeel::tooltipFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::bold);
}

juce::Rectangle<int> ComicLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                         juce::Rectangle<int> parentArea)
{
    juce::GlyphArrangement line;
    line.addLineOfText (tooltipFont(), tipText, 0.0f, 0.0f);
    // The bounding box includes whitespace, so trailing spaces still widen the tooltip.
    const auto textWidth = (int) std::ceil (line.getBoundingBox (0, -1, true).getWidth());

    // Width is the text plus 26: the 22 pixels drawTooltip insets the text by, and 4 of slack.
    const auto w = textWidth + 26;
    constexpr int h = 30;
    // In the right half the box opens 10 pixels left of the mouse, otherwise 22 to its right. With
    // a parent 800 wide at x 0 and the mouse at 500, 500 is past 400, so x is 500 - w - 10.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 10 : screenPos.x + 22;
    // In the lower half the box sits 38 above the mouse (its 30-pixel height plus 8), otherwise 8
    // below it.
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - 38 : screenPos.y + 8;
    const auto bounds = juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
    // An empty keepClear never intersects anything, so without a keep-clear area this first
    // placement always stands.
    if (! bounds.intersects (keepClear))
        return bounds;

    constexpr int gap = 6;
    // Below the keep-clear area is tried first, but only if it fits wholly inside the parent and
    // would not sit under the mouse; otherwise the box goes 6 pixels above the area, clamped into
    // the parent.
    const auto below = bounds.withY (keepClear.getBottom() + gap);
    if (parentArea.contains (below) && ! below.contains (screenPos))
        return below;
    return bounds.withY (keepClear.getY() - gap - h).constrainedWithin (parentArea);
}

void ComicLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The ink fill is left showing as a dark frame round the paper plate inset 2.5 pixels on each
    // side.
    g.fillAll (palette::ink);

    g.setColour (palette::paper);
    // The max calls keep a window narrower or shorter than 5 pixels from giving the plate a
    // negative size.
    g.fillRoundedRectangle (2.5f, 2.5f, std::max (0.0f, (float) width - 5.0f), std::max (0.0f, (float) height - 5.0f),
                            6.0f);

    g.setColour (palette::ink);
    g.setFont (tooltipFont());
    // The text is inset 11 pixels on each side; the final true makes text too long for the box end
    // in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (11, 0, std::max (0, width - 22), height), juce::Justification::centred, true);
}

juce::Font ComicLookAndFeel::getPopupMenuFont()
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 19.0f, juce::Font::bold);
}

void ComicLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // As in the tooltip, the ink fill shows as the menu's 3-pixel inked edge round the paper.
    g.fillAll (palette::ink);
    g.setColour (palette::paper);
    g.fillRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (3.0f), 5.0f);
}

void ComicLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                   const juce::String& sectionName)
{
    // Headers are indented 12 pixels to line up with the card's edge, and dropped 4 pixels from
    // the top of their row.
    const auto box = area.toFloat().reduced (12.0f, 0.0f).withTrimmedTop (4.0f);
    g.setFont (comicFont (25.0f));
    drawShadowedDisplayText (g, sectionName, box, palette::ink, palette::hot.withAlpha (0.55f), { 1.5f, 2.0f },
                             juce::Justification::centredLeft, true);
}

void ComicLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                          bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                          const juce::String& text, const juce::String& shortcutKeyText,
                                          const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator || hasSubMenu || icon != nullptr || shortcutKeyText.isNotEmpty() || textColour != nullptr)
    {
        // The files menu has none of these; other menus keep the stock drawing of them.
        LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                           shortcutKeyText, icon, textColour);
        return;
    }

    // A disabled item is lettered in 40% ink and never gets the hot plate, even when the mouse is
    // over it.
    auto ink = isActive ? palette::ink : palette::ink.withAlpha (0.4f);
    if (isHighlighted && isActive)
    {
        // The plate gets a hard ink shadow offset 2 by 2.5, and the text turns paper so it reads
        // on the hot fill.
        const auto plate = area.toFloat().reduced (4.0f, 1.5f);
        g.setColour (palette::ink);
        g.fillRoundedRectangle (plate.translated (2.0f, 2.5f), 5.0f);
        g.setColour (palette::hot);
        g.fillRoundedRectangle (plate, 5.0f);
        ink = palette::paper;
    }

    // A ticked item wears a small hot star, the art's mark of the channel that plays.
    const auto mark = area.toFloat().withWidth ((float) area.getHeight()).reduced ((float) area.getHeight() * 0.28f);
    if (isTicked)
    {
        juce::Path star;
        star.addStar (mark.getCentre(), 5, mark.getWidth() * 0.24f, mark.getWidth() * 0.62f);
        // On the hot plate a hot star would vanish, so a highlighted item's star is drawn in paper
        // instead.
        g.setColour (isHighlighted ? palette::paper : palette::hot);
        g.fillPath (star);
        g.setColour (palette::ink);
        g.strokePath (star, juce::PathStrokeType (1.2f));
    }

    g.setColour (ink);
    g.setFont (getPopupMenuFont());
    // The text always starts after that square, ticked or not, so all the items' labels line up.
    const auto textArea = area.withTrimmedLeft (area.getHeight()).withTrimmedRight (12);
    // One line only; the text may squeeze to 85% of its width before it is cut.
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.85f);
}

} // namespace kerpow::ui
