#pragma once

#include "editor/ComicCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace kerpow::ui
{

// A file's whole message on a paper card over the darkened editor, for a refusal the mouth can
// only name briefly. A click outside the card, Escape, Return or the close button calls onClose.
// Message thread.
class FileMessagePanel : public juce::Component
{
public:
    FileMessagePanel (const juce::String& title, const juce::String& message);

    // Called when the player closes the panel; the owner removes it (not from inside the call).
    std::function<void()> onClose;

    const juce::String& getTitleText() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::Button& getCloseButton() noexcept { return closeButton; }

    // The card in the panel's own coordinates; outside it is the dimmed editor.
    juce::Rectangle<int> getCardBounds() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void close();
    float scale() const noexcept;

    juce::String title, message;
    ComicCard::Button closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMessagePanel)
};

} // namespace kerpow::ui
