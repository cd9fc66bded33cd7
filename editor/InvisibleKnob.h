#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// A rotary slider that draws nothing: it lies over a knob painted in the
// artwork and answers the mouse only inside the knob's circle.
class InvisibleKnob : public juce::Slider
{
public:
    InvisibleKnob();

    // True within the circle centred in the component whose radius is half its width.
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleKnob)
};

} // namespace kerpow::ui
