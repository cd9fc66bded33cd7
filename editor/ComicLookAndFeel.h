#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// Comic tooltips: a cream speech-bubble plate with a dark edge and bold dark
// lettering, opening away from the nearer edges of the editor. Comic popup menus:
// a paper card with an inked edge, section headers in the display face, the item
// under the mouse on a hot plate, a ticked item marked with a hot star. Everything
// else keeps the stock LookAndFeel_V4 drawing.
class ComicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Where the tooltip window goes, in parentArea's coordinates: 30 pixels high,
    // left of the mouse in the right half, above it in the lower half; moved below or
    // above the keep-clear area when it would cover it, never under the mouse.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    // An area of the tooltips' parent that they never cover (the mouth's words); empty for none.
    void setTooltipKeepClear (juce::Rectangle<int> area) noexcept { keepClear = area; }

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Default sans-serif, bold, 15 pixels.
    static juce::Font tooltipFont();

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override { return 7; }

private:
    juce::Rectangle<int> keepClear;
};

} // namespace kerpow::ui
