#pragma once

#include "editor/ComicCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kerpow::ui
{

// A file's whole message on a paper card over the darkened editor, for a refusal the mouth can
// only name briefly. A click outside the card, Escape, Return or the close button calls onClose.
// Message thread.
class FileMessagePanel : public ComicCard::Panel
{
public:
    FileMessagePanel (const juce::String& title, const juce::String& message);

    const juce::String& getTitleText() const noexcept { return title; }
    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::String title, message;
    ComicCard::Button closeButton { "CLOSE" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileMessagePanel)
};

} // namespace kerpow::ui
