#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// The paper card the editor's panels show over the darkened window (the licence and credits, a
// file's whole message): its drawing, and the buttons on it. Message thread.
struct ComicCard
{
    // Darkens the whole graphics context, then draws a paper card over area (window pixels) with a
    // hard hot shadow, a thick inked edge and title lettered across its top; scale is window pixels
    // per art pixel.
    static void paint (juce::Graphics& g, juce::Rectangle<float> area, float scale, const juce::String& title);

    // A comic button: hot plate, inked edge, paper lettering; darker while pressed.
    class Button : public juce::Button
    {
    public:
        explicit Button (const juce::String& label);
        void paintButton (juce::Graphics& g, bool over, bool down) override;
    };
};

} // namespace kerpow::ui
