#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// A button that draws nothing: it makes an area of the painted artwork
// clickable; the overlay draws its hover and press feedback.
class HotSpot : public juce::Button
{
public:
    explicit HotSpot (const juce::String& name);

    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HotSpot)
};

} // namespace kerpow::ui
