#pragma once

#include "editor/ArtLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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

    // A panel as big as the editor with a card on it (card in art pixels): a click outside the
    // card or Escape (and Return, when asked) calls onClose.
    class Panel : public juce::Component
    {
    public:
        Panel (ArtBox card, bool closesOnReturn);

        // Called when the player closes the panel; the owner removes it (not from inside the call).
        std::function<void()> onClose;

        // The card in the panel's own coordinates; outside it is the dimmed editor.
        juce::Rectangle<int> getCardBounds() const;

        void mouseDown (const juce::MouseEvent& event) override;
        bool keyPressed (const juce::KeyPress& key) override;

    protected:
        // Window pixels per art pixel.
        float scale() const noexcept;
        // The darkened editor and the card, titled.
        void paintCard (juce::Graphics& g, const juce::String& title) const;
        void close();

    private:
        const ArtBox card;
        const bool closesOnReturn;
    };
};

} // namespace kerpow::ui
