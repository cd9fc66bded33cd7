#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// Comic tooltips: a cream speech-bubble plate with a dark edge and bold dark
// lettering, opening away from the nearer edges of the editor. Everything else
// keeps the stock LookAndFeel_V4 drawing.
class ComicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    // Where the tooltip window goes, in parentArea's coordinates: 30 pixels high,
    // left of the mouse in the right half, above it in the lower half; moved below or
    // above the keep-clear area when it would cover it, never under the mouse.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;

    // An area of the tooltips' parent that they never cover (the mouth's words); empty for none.
    void setTooltipKeepClear (juce::Rectangle<int> area) noexcept { keepClear = area; }

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

    // Default sans-serif, bold, 15 pixels.
    static juce::Font tooltipFont();

private:
    juce::Rectangle<int> keepClear;
};

} // namespace kerpow::ui
